# Start and quit times of the settings files against how much they hold.
if(NOT KD_FUZZ)
    add_executable(bench_settings ${CMAKE_CURRENT_LIST_DIR}/settings/SettingsFilesBench.cpp)
    target_link_libraries(bench_settings PRIVATE kd_app)
    kd_enable_warnings(bench_settings)
endif()
