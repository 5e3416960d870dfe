# Rescaling the face's artwork once per layout, at three editor widths.
if(TARGET kd_ui)
    add_executable(bench_ui ${CMAKE_CURRENT_LIST_DIR}/ui/ResamplingBench.cpp)
    target_link_libraries(bench_ui PRIVATE kd_ui)
    kd_enable_warnings(bench_ui)
endif()
