# Cabinet convolution, saturation stage, simple EQ and the modules' developer editors.
target_sources(kd_audio PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/AlignedChannelBuffer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EqBandDesign.cpp
    ${CMAKE_CURRENT_LIST_DIR}/IRConvolver.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PartitionedConvolver.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VEXACore.cpp)

target_sources(kd_audio PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/IrShapingEq.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ModuleEditors.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SimpleEQComponent.cpp)
