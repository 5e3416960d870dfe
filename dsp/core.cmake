# Module base, bypass mixer, level meter and the chain's modules.
target_sources(kd_audio PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/KalderProcessorModuleBase.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AmpProcessor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CabProcessor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VEXA1Processor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SimpleEQProcessor.cpp)
