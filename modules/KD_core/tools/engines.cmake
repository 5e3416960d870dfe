# Audio-side engines of the practice tools (recorder, tuner, metronome); no window code.
target_sources(kd_audio PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/RecordingEngine.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PitchDetector.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TunerAnalyser.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MetronomeEngine.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MetronomeManager.cpp)
