# Compiles the JUCE modules once into one static library that every target links.
add_library(kd_juce STATIC)

# The fuzz build opens no audio device.
set(kd_juce_device_modules juce::juce_audio_devices juce::juce_audio_utils)
if(KD_FUZZ)
    set(kd_juce_device_modules)
endif()

target_link_libraries(kd_juce
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
        juce::juce_audio_basics
        ${kd_juce_device_modules}
        juce::juce_audio_formats
        juce::juce_audio_processors
        juce::juce_dsp
    PUBLIC
        juce::juce_recommended_config_flags
        PkgConfig::KD_CODECS
        PkgConfig::KD_FFTW)

# Every translation unit must see the same module configuration.
target_compile_definitions(kd_juce
    PUBLIC
        JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
        JUCE_STANDALONE_APPLICATION=1
        JUCE_USE_CURL=0
        JUCE_WEB_BROWSER=0
        JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
        JUCE_JACK=1
        JUCE_JACK_CLIENT_NAME="Orvix"
        JUCE_ALSA=1
        JUCE_USE_OGGVORBIS=1
        JUCE_USE_FLAC=1
        JUCE_USE_MP3AUDIOFORMAT=0
        JUCE_MODAL_LOOPS_PERMITTED=0
        # JUCE's own FFT: its FFTW path plans unaligned in-place real transforms,
        # which FFTW runs with a scratch buffer taken from the heap on every call.
        # The cabinet convolution calls FFTW itself, on aligned out-of-place plans.
        JUCE_DSP_USE_STATIC_FFTW=0
        JUCE_DSP_USE_SHARED_FFTW=0
        JUCE_PLUGINHOST_VST=0
        JUCE_PLUGINHOST_VST3=0
        JUCE_PLUGINHOST_AU=0
        JUCE_PLUGINHOST_LADSPA=0
        JUCE_PLUGINHOST_LV2=0
        JUCE_PLUGINHOST_ARA=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
    INTERFACE
        $<TARGET_PROPERTY:kd_juce,COMPILE_DEFINITIONS>)

target_include_directories(kd_juce SYSTEM INTERFACE $<TARGET_PROPERTY:kd_juce,INCLUDE_DIRECTORIES>)

find_package(Threads REQUIRED)
target_link_libraries(kd_juce PUBLIC Threads::Threads ${CMAKE_DL_LIBS} rt)

set_target_properties(kd_juce PROPERTIES POSITION_INDEPENDENT_CODE ON)
