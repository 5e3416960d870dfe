#pragma once

#include "common/MessageLoop.h"
#include "modules/KD_core/editor/KalderEditorBase.h"
#include "identifiers/Identifiers.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <optional>

namespace kd::test
{
// A processor on the framework's processor base with only what the editor
// framework reads: the "Gate" parameters and, optionally, "DSP-Quality".
class FrameworkTestProcessor : public KalderProcessorBase
{
public:
    // The comma expression sets the wrapper type before the base constructor runs, because
    // AudioProcessor reads it during construction. The base is handed parameters before that
    // member is built, so its constructor may keep the reference but must not use it.
    explicit FrameworkTestProcessor (bool withDspQuality = true, bool withGateEnable = true, bool standalone = true,
                                     bool withGateThreshold = true)
        : KalderProcessorBase ((setNextWrapperType (standalone), parameters)),
          parameters (*this, nullptr, "PARAMS", makeLayout (withDspQuality, withGateEnable, withGateThreshold))
    {
        // Cleared once construction is done, so the next processor does not inherit this one's
        // wrapper type.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    }

    // The wrapper type the next processor reads at construction, as the
    // standalone holder sets it.
    static void setNextWrapperType (bool standalone)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (standalone ? juce::AudioProcessor::wrapperType_Standalone
                                                                 : juce::AudioProcessor::wrapperType_VST3);
    }

    // A false flag leaves the parameter out altogether, so looking up its ID gives null.
    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout (bool withDspQuality, bool withGateEnable,
                                                                           bool withGateThreshold)
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        // With two choices, normalised 0.0 selects "Normal" and 1.0 selects "High", which is the
        // default at index 1.
        if (withDspQuality)
            layout.add (std::make_unique<juce::AudioParameterChoice> (kd::ids::dspQuality, "DSP Quality",
                                                                      juce::StringArray { "Normal", "High" }, 1));
        if (withGateEnable)
            layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "Gate-Enable", 1 }, "Gate Enable", true));
        if (withGateThreshold)
            layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "Gate-Threshold", 1 }, "Gate Threshold",
                                                                     juce::NormalisableRange<float> (-127.0f, 20.0f, 0.5f), -60.0f));
        return layout;
    }

    void prepareToPlay (double, int) override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    // Destroyed before the base class part, so the base destructor must not touch it.
    juce::AudioProcessorValueTreeState parameters;
};

// The smallest product editor: counts the hooks the framework calls.
class FrameworkTestEditor : public KalderEditorBase
{
public:
    explicit FrameworkTestEditor (FrameworkTestProcessor& p, bool hasGate = true, bool showQuality = true,
                                  std::optional<kd::EditorDisplayInfo> display = kd::EditorDisplayInfo { { 0, 0, 1920, 1080 }, 1.0 })
        : KalderEditorBase (p, p.parameters, hasGate, showQuality)
    {
        // Reads fakeDisplay at every call, so a display changed by a test is seen at the next
        // query.
        displayQuery = [this] (juce::Rectangle<int>) { return fakeDisplay; };
        fakeDisplay = display;
        aspectRatio = 0.713f;
        // Comes last so that it finds the fake display and the aspect ratio in place. Called from
        // this constructor's body, virtual hooks reach the overrides below.
        initEditor();
    }

    void popupVisibilityChanged (bool shown) override { ++(shown ? veilShownCalls : veilHiddenCalls); }
    void setHiDpiMode (bool isHiDpi) override
    {
        ++hiDpiModeCalls;
        lastHiDpiMode = isHiDpi;
    }
    void resampleImages() override { ++resampleCalls; }
    void layoutComponents() override { ++layoutCalls; }
    void setNotificationDotsVisible (bool visible) override
    {
        ++dotCalls;
        dotsVisible = visible;
    }

    std::optional<kd::EditorDisplayInfo> fakeDisplay;
    int veilShownCalls = 0, veilHiddenCalls = 0;
    int hiDpiModeCalls = 0, resampleCalls = 0, layoutCalls = 0, dotCalls = 0;
    bool lastHiDpiMode = false, dotsVisible = false;
};

// Collects every log line while alive.
struct LogCapture : juce::Logger
{
    // The current logger is global and the destructor sets it to none, so captures must not be
    // nested.
    LogCapture() { juce::Logger::setCurrentLogger (this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override
    {
        // Log lines can arrive from other threads while a test is counting.
        const juce::ScopedLock sl (lock);
        lines.add (message);
    }

    int count (const juce::String& fragment) const
    {
        const juce::ScopedLock sl (lock);
        int n = 0;
        // Counts matching lines, not matches: a line holding the fragment twice adds one.
        for (const auto& l : lines)
            n += l.contains (fragment) ? 1 : 0;
        return n;
    }

    juce::CriticalSection lock;
    juce::StringArray lines;
};
} // namespace kd::test
