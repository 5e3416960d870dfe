# The practice tools' windows: tuner, metronome and recorder popups, their
# buttons and widgets, and the popup wrapper. A library of its own on top of the
# widget toolkit; kd_audio holds none of it.
add_library(kd_tool_windows STATIC
    ${CMAKE_CURRENT_LIST_DIR}/ExternalOpener.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MetronomeAnimatedIconButton.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MetronomePopupWindow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MetronomeWidgets.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PopupWrapper.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RecordingTempFile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RecordingWindows.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TakeHeader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TakeNames.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TakeRescue.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ToolControls.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TunerWindow.cpp)
target_link_libraries(kd_tool_windows PUBLIC kd_ui)
# the recorder reads its folder and format from the application's settings store
target_link_libraries(kd_tool_windows PRIVATE kd_app)
kd_enable_warnings(kd_tool_windows)
