// The floor of the application's idle load: one empty window of the face's
// size and a JACK client playing silence, nothing else of ours. JUCE's peer
// keeps a timer at the display's refresh rate (100 Hz on a display that reports
// none) for as long as a window exists, and the JACK client wakes once a
// period, so this is what any window-showing JUCE program on the same audio
// set-up costs. bench/startup.py measures it as it measures the application:
//
//     bench/startup.py --runs 3 build/bench/bench_bare_window
//
// (JUCE's JACK client takes the application's client name and the window
// carries the application's title, so the benches and drivers find both.)

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
struct Silence final : juce::AudioIODeviceCallback
{
    // JACK's process thread: clears the outputs and nothing else.
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        for (int channel = 0; channel < numOutputs; ++channel)
            if (outputs[channel] != nullptr)
                juce::FloatVectorOperations::clear (outputs[channel], numSamples);
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}
};

struct BareWindow final : juce::DocumentWindow
{
    BareWindow() : juce::DocumentWindow ("Orvix - ZEV T_Amber 100", juce::Colours::black, juce::DocumentWindow::closeButton, false)
    {
        // Sized before it goes on the desktop, so the window is mapped at its size.
        setContentOwned (new juce::Component(), false);
        setUsingNativeTitleBar (true);
        setContentComponentSize (1000, 713); // the face's default size
        centreWithSize (getWidth(), getHeight());
    }

    void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }
};

struct BareWindowApp final : juce::JUCEApplication
{
    const juce::String getApplicationName() override { return "Bare window"; }
    const juce::String getApplicationVersion() override { return "1.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        devices.setCurrentAudioDeviceType ("JACK", true);
        if (auto error = devices.initialiseWithDefaultDevices (2, 2); error.isNotEmpty())
            juce::Logger::writeToLog ("no audio device: " + error);
        devices.addAudioCallback (&silence);
        window = std::make_unique<BareWindow>();
        window->setVisible (true);
        window->addToDesktop();
    }

    void shutdown() override
    {
        window = nullptr;
        devices.removeAudioCallback (&silence);
        devices.closeAudioDevice();
    }

    void systemRequestedQuit() override { quit(); }

    juce::AudioDeviceManager devices;
    Silence silence;
    std::unique_ptr<BareWindow> window;
};
} // namespace

START_JUCE_APPLICATION (BareWindowApp)
