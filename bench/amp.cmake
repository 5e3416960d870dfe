# Neural amp: one LSTM step per model size and kernel, the amp DSP's real-time
# factor per host rate and quality, and the cost of preparing it.
add_executable(bench_amp ${CMAKE_CURRENT_LIST_DIR}/AmpBench.cpp)
target_link_libraries(bench_amp PRIVATE kd_audio)
kd_enable_warnings(bench_amp)

# The whole processor at "High" and "Normal" (once the product processor is part of the build).
if(EXISTS ${PROJECT_SOURCE_DIR}/processor/OrvixProcessor.h)
    add_executable(bench_amp_processor ${CMAKE_CURRENT_LIST_DIR}/AmpProcessorChainBench.cpp)
    target_link_libraries(bench_amp_processor PRIVATE kd_audio)
    kd_enable_warnings(bench_amp_processor)
endif()
