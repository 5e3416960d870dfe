# KD_SANITIZERS: AddressSanitizer and UndefinedBehaviorSanitizer on everything,
# JUCE included (GCC or clang). KD_FUZZ (clang only): the same plus libFuzzer's
# coverage, at -O1, for the harnesses in fuzz/.
option(KD_SANITIZERS "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(KD_FUZZ "Build only the audio library and the libFuzzer harnesses (clang)" OFF)

if(KD_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "KD_FUZZ needs clang: CC=clang CXX=clang++ cmake -DKD_FUZZ=ON ...")
    endif()
    set(KD_BUILD_TESTS OFF CACHE BOOL "" FORCE)
    set(KD_BUILD_BENCH OFF CACHE BOOL "" FORCE)
    # (our warning set names a GCC-only option; clang need not hear of it)
    set(kd_sanitize "-fsanitize=address,undefined,fuzzer-no-link -Wno-unknown-warning-option")
    # -O1 with line tables: fast enough to fuzz, readable reports, a short build
    set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
    set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O1 -gline-tables-only -DNDEBUG" CACHE STRING "" FORCE)
    set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O1 -gline-tables-only -DNDEBUG" CACHE STRING "" FORCE)
elseif(KD_SANITIZERS)
    set(kd_sanitize "-fsanitize=address,undefined")
    add_compile_definitions(KD_SANITIZERS=1) # the real-time guard stands aside
    # JUCE opens libX11 with dlopen and closes it at shutdown; the locale data
    # libX11 keeps in its globals for the life of the process then looks leaked
    # to LeakSanitizer. Linked here, the library stays loaded to the end.
    string(APPEND CMAKE_EXE_LINKER_FLAGS " -Wl,--push-state,--no-as-needed -lX11 -Wl,--pop-state")
endif()

if(KD_FUZZ OR KD_SANITIZERS)
    string(APPEND CMAKE_C_FLAGS " ${kd_sanitize} -fno-omit-frame-pointer")
    string(APPEND CMAKE_CXX_FLAGS " ${kd_sanitize} -fno-omit-frame-pointer")
    string(APPEND CMAKE_EXE_LINKER_FLAGS " -fsanitize=address,undefined")
    string(APPEND CMAKE_SHARED_LINKER_FLAGS " -fsanitize=address,undefined")
endif()
