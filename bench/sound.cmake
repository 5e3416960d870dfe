# The sound bench: the amplifier's sound goals measured on the whole processor.
# Its measures and rig are shared with the sound tests (tests/sound).
add_executable(bench_sound
    ${CMAKE_CURRENT_LIST_DIR}/sound/SoundBench.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sound/MusicSection.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sound/KnobTurn.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sound/KnobTurnSection.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sound/KnobMoves.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sound/KnobMovesSection.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sound/LevelsSection.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sound/DcSection.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sound/ControlsSection.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sound/SoundMeasures.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sound/SoundRiffs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sound/SoundRig.cpp)
target_include_directories(bench_sound PRIVATE ${CMAKE_CURRENT_LIST_DIR}/sound)
target_link_libraries(bench_sound PRIVATE kd_audio)
kd_enable_warnings(bench_sound)

# The measurements the amp's level curves are fitted to (fit_level_curves.py).
add_executable(bench_level_curves
    ${CMAKE_CURRENT_LIST_DIR}/sound/LevelCurveData.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sound/SoundMeasures.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sound/SoundRiffs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sound/SoundRig.cpp)
target_include_directories(bench_level_curves PRIVATE ${CMAKE_CURRENT_LIST_DIR}/sound)
target_link_libraries(bench_level_curves PRIVATE kd_audio)
kd_enable_warnings(bench_level_curves)
