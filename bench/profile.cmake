# The performance profile: real-time factors, per-module costs, set-up times.
# bench/profile.sh runs it and adds callgrind's instruction count.
add_executable(bench_profile ${CMAKE_CURRENT_LIST_DIR}/ProfileBench.cpp)
target_link_libraries(bench_profile PRIVATE kd_audio)
kd_enable_warnings(bench_profile)
