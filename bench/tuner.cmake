# The tuner bench: plucked notes of its own through the tuner's feed, detector
# and display rule at every common device rate. Its notes and rig are shared with
# the tuner's table tests (tests/tools).
add_executable(bench_tuner
    ${CMAKE_CURRENT_LIST_DIR}/tuner/TunerBench.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tuner/TunerNotes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tuner/TunerRig.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tuner/TunerSoundfont.cpp)
target_include_directories(bench_tuner PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tuner)
target_link_libraries(bench_tuner PRIVATE kd_audio)
kd_enable_warnings(bench_tuner)
