# The idle load's floor: an empty window and a silent JACK client (bench/startup.py runs it).
if(NOT KD_FUZZ)
    add_executable(bench_bare_window ${CMAKE_CURRENT_LIST_DIR}/idle/BareWindow.cpp)
    target_link_libraries(bench_bare_window PRIVATE kd_juce)
    kd_enable_warnings(bench_bare_window)
endif()
