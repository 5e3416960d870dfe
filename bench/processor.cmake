# Whole-processor render speed: the floor the sound modules add to.
add_executable(bench_processor ${CMAKE_CURRENT_LIST_DIR}/ProcessorBench.cpp)
target_link_libraries(bench_processor PRIVATE kd_audio)
kd_enable_warnings(bench_processor)
