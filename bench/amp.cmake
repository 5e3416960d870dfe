# Neural amp: one LSTM step per model size and kernel (and against a
# compile-time Eigen LSTM where Eigen is installed), the amp DSP's real-time
# factor per host rate and quality, and the cost of preparing it.
add_executable(bench_amp ${CMAKE_CURRENT_LIST_DIR}/AmpBench.cpp ${CMAKE_CURRENT_LIST_DIR}/EigenLstmAnchor.cpp)
target_link_libraries(bench_amp PRIVATE kd_audio)
kd_enable_warnings(bench_amp)

# The yardstick is built for x86-64-v3 in its own file; without Eigen (Debian's
# libeigen3-dev) it is a stub and the bench says so.
find_package(Eigen3 3.3 QUIET NO_MODULE)
if(TARGET Eigen3::Eigen AND CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
    target_link_libraries(bench_amp PRIVATE Eigen3::Eigen)
    set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/EigenLstmAnchor.cpp TARGET_DIRECTORY bench_amp
        PROPERTIES COMPILE_OPTIONS "-march=x86-64-v3" COMPILE_DEFINITIONS "KD_BENCH_HAVE_EIGEN=1")
else()
    message(STATUS "Eigen not found: bench_amp runs without its Eigen LSTM yardstick")
endif()

# The whole processor at "High" and "Normal" (once the product processor is part of the build).
if(EXISTS ${PROJECT_SOURCE_DIR}/processor/OrvixProcessor.h)
    add_executable(bench_amp_processor ${CMAKE_CURRENT_LIST_DIR}/AmpProcessorChainBench.cpp)
    target_link_libraries(bench_amp_processor PRIVATE kd_audio)
    kd_enable_warnings(bench_amp_processor)
endif()
