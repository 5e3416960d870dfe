# Practice tools: pitch detection per tuner window, metronome render per block.
add_executable(bench_tools ${CMAKE_CURRENT_LIST_DIR}/ToolsBench.cpp)
target_link_libraries(bench_tools PRIVATE kd_audio)
kd_enable_warnings(bench_tools)
