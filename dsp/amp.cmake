# The neural amplifier: 96 kHz resampler, LSTM engines and their model loader,
# the amp DSP and the amp module.
target_sources(kd_audio PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/LstmModelLoader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LstmKernelPortable.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LstmTrial.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Resampler.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AmpChannelMix.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UnidialAmpDSP.cpp)

# The wide kernels are built for AVX2/FMA and for AVX-512 on their own and
# chosen at run time when the CPU has the instructions; every other file keeps
# the baseline instruction set.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|i[3-6]86")
    target_sources(kd_audio PRIVATE ${CMAKE_CURRENT_LIST_DIR}/LstmKernelAvx2.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/LstmKernelAvx512.cpp)
    set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/LstmKernelAvx2.cpp TARGET_DIRECTORY kd_audio
        PROPERTIES COMPILE_OPTIONS "-mavx2;-mfma;-ffp-contract=fast")
    set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/LstmKernelAvx512.cpp TARGET_DIRECTORY kd_audio
        PROPERTIES COMPILE_OPTIONS "-mavx2;-mfma;-mavx512f;-ffp-contract=fast")
endif()
