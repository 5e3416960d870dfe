/*
 * Points HOME at a throwaway folder before the fixtures build a recorder object, and puts the old
 * value back afterwards. Two fixtures build on that base: one gives a RecordingTempFile a ready
 * scratch file for tests of the save alone, the other joins an engine to the controls and collects
 * what they report. Both hand over a reader of the shared settings field instead of its value, so
 * a test may change the settings between two steps. Clicks and state changes travel through JUCE's
 * message loop, which the helpers pump while they wait.
 */
#pragma once

// The recorder tests' fixtures: a private HOME for each case, the save of a
// scratch take, and the whole recorder (engine, controls and popups) on a
// plain component.

#include "modules/KD_core/tools/ExternalOpener.h"
#include "modules/KD_core/tools/ToolControls.h"

#include "common/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <optional>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace recordertest
{
// A private HOME for each case, so the scratch file, the product folder and the
// documents folder are the test's own.
struct TemporaryHome : ::testing::Test
{
    // The Uuid keeps test processes running side by side out of each other's folders. Only the
    // path is chosen here; SetUp makes the folder.
    juce::File home = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tools_ui_home_" + juce::Uuid().toString());
    // Read while the fixture is constructed, so it holds the value from before SetUp changes HOME.
    juce::String previousHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    RecordingSettings settings;

    void SetUp() override
    {
        home.createDirectory();
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        ::setenv ("HOME", previousHome.toRawUTF8(), 1);
        home.deleteRecursively();
    }

    juce::File defaultFolder() const { return home.getChildFile ("Documents/Kalder Digital/_Riff ideas"); }

    // The lambda holds this and copies the settings at each call, so it must not be called once
    // the fixture is gone.
    std::function<RecordingSettings()> settingsReader()
    {
        return [this] { return settings; };
    }

    // A mono 16-bit take of numSamples at rate into file.
    static void writeTake (const juce::File& file, double rate, int numSamples)
    {
        file.getParentDirectory().createDirectory();
        // A JUCE file output stream starts at the end of an existing file, so without this a
        // second take would be appended to the first.
        file.deleteFile();
        juce::WavAudioFormat wav;
        // The release hands the stream to the writer, which owns it from then on and completes the
        // WAV header when it is destroyed at the end of this function.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate, 1, 16, {}, 0));
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_NE (writer, nullptr);
        juce::AudioBuffer<float> buffer (1, numSamples);
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (0, i, 0.5f * std::sin (0.05f * (float) i));
        writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
    }

    static juce::StringArray namesIn (const juce::File& folder)
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles))
            names.add (entry.getFile().getFileName());
        // Directory order is not defined, so both listings are sorted, case-sensitively, to
        // compare with a fixed array.
        names.sort (false);
        return names;
    }

    // Unlike namesIn this counts hidden entries too, so a leftover temporary file with a leading
    // dot shows up.
    static juce::StringArray allEntriesIn (const juce::File& folder)
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());
        names.sort (false);
        return names;
    }
};

struct Saving : TemporaryHome
{
    std::unique_ptr<RecordingTempFile> temp;

    void SetUp() override
    {
        // HOME must already point at the private folder when RecordingTempFile is constructed.
        TemporaryHome::SetUp();
        temp = std::make_unique<RecordingTempFile>();
        temp->readSettings = settingsReader();
        writeTake (temp->tempFile, 48000.0, 4800);
    }
};

struct Workflow : TemporaryHome
{
    juce::Component editor;
    std::unique_ptr<RecordingEngine> engine;
    std::unique_ptr<RecorderControls> controls;
    juce::StringArray messages;
    juce::StringArray notices; // what the window's board of notices was given
    juce::StringArray stopped; // takes that stopped because they could not be written
    int opened = 0, closed = 0;

    void SetUp() override
    {
        TemporaryHome::SetUp();
        editor.setBounds (0, 0, 1000, 700);
        engine = std::make_unique<RecordingEngine>();
        engine->setSampleRate (48000.0);
        makeControls();
    }

    void TearDown() override
    {
        // The controls hold a raw pointer to the engine, so they go first.
        controls.reset();
        engine.reset();
        TemporaryHome::TearDown();
    }

    void makeControls() { makeControlsWith ({}); }

    // The hooks and the settings reader are in place before addTo and setEngine, so whatever those
    // set off already finds them. A test can call this again after resetting the controls to play
    // a second program start.
    void makeControlsWith (std::function<void (kd::TakeRescue&)> adjustRescue)
    {
        controls = std::make_unique<RecorderControls>();
        controls->recordingTempFile.readSettings = settingsReader();
        controls->recordingTempFile.adjustRescue = std::move (adjustRescue);
        controls->showMessage = [this] (const juce::String& m) { messages.add (m); };
        controls->showNotice = [this] (const juce::String& m) { notices.add (m); };
        controls->showTakeStopped = [this] (const juce::String& m) { stopped.add (m); };
        controls->onPopupOpened = [this] { ++opened; };
        controls->onPopupClosed = [this] { ++closed; };
        // JUCE counts months from 0, so 10 is November and the suggested name starts with
        // riff_2024_11_18.
        controls->recordingPopup.clock = [] { return juce::Time (2024, 10, 18, 15, 45, 0, 0, true); };
        controls->addTo (editor);
        controls->setEngine (engine.get());
        auto& p = controls->recordingPopup;
        p.setFloatBounds (200.0f, 100.0f, 600.0f, 400.0f);
        controls->confirmDeletePopup.setFloatBounds (250.0f, 150.0f, 500.0f, 300.0f);
    }

    // The default feeds 4 x 512 = 2048 samples, about 43 ms at 48 kHz, with no pause between
    // blocks.
    void feedAudio (int blocks = 4)
    {
        juce::AudioBuffer<float> block (1, 512);
        for (int i = 0; i < 512; ++i)
            block.setSample (0, i, 0.25f * std::sin (0.01f * (float) i));
        for (int b = 0; b < blocks; ++b)
            engine->write (block.getArrayOfReadPointers(), 512);
    }

    void pressR() { EXPECT_TRUE (controls->keyPressed (juce::KeyPress ('r'))); }

    bool waitFor (RecorderControls::State s)
    {
        return kd::test::pumpMessagesUntil ([&] { return controls->getState() == s; }, 30000);
    }

    // triggerClick only posts the click, so the loop has to run before a test can look at its
    // effect. A disabled button ignores it.
    void click (juce::Button& button)
    {
        button.triggerClick();
        kd::test::pumpMessagesFor (30);
    }
};
} // namespace recordertest
