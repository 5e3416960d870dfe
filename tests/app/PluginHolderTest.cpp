#include "app/KalderStandalonePluginHolder.h"
#include "app/UserNotices.h"
#include "common/MessageLoop.h"
#include "processor/OrvixProcessorBase.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
juce::RangedAudioParameter* findPower (juce::AudioProcessor& processor)
{
    for (auto* p : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::RangedAudioParameter*> (p); withId != nullptr && withId->getParameterID() == "Bypass")
            return withId;

    return nullptr;
}

struct Holder : ::testing::Test
{
    juce::PropertySet settings;
    juce::TemporaryFile folderName;
    juce::File folder = folderName.getFile();

    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    std::unique_ptr<juce::KalderStandalonePluginHolder> makeHolder()
    {
        auto holder = std::make_unique<juce::KalderStandalonePluginHolder> (&settings, false);
        EXPECT_NE (holder->processor, nullptr);
        EXPECT_NE (findPower (*holder->processor), nullptr);
        return holder;
    }

    static void setPower (juce::KalderStandalonePluginHolder& holder, bool on)
    {
        findPower (*holder.processor)->setValueNotifyingHost (on ? 1.0f : 0.0f);
    }

    static bool powerIsOn (juce::KalderStandalonePluginHolder& holder)
    {
        return findPower (*holder.processor)->getValue() > 0.5f;
    }
};

TEST_F (Holder, CreatesAStandaloneProcessorWithAFeedbackRisk)
{
    const auto holder = makeHolder();

    EXPECT_EQ (holder->processor->wrapperType, juce::AudioProcessor::wrapperType_Standalone);
    EXPECT_EQ (juce::PluginHostType::getPluginLoadedAs(), juce::AudioProcessor::wrapperType_Standalone);
    EXPECT_TRUE (holder->processorHasPotentialFeedbackLoop);
}

TEST_F (Holder, FilterStateCarriesTheProcessorStateToTheNextStart)
{
    {
        const auto holder = makeHolder();
        setPower (*holder, false);
        holder->savePluginState();
        EXPECT_TRUE (settings.containsKey ("filterState"));
    }

    const auto next = makeHolder();
    EXPECT_FALSE (powerIsOn (*next));
}

// The close button saved the state, SIGTERM and Ctrl-C did not: the holder now
// saves it on every orderly end.
TEST_F (Holder, DestructionSavesStateAndInputMuteChoice)
{
    {
        const auto holder = makeHolder();
        setPower (*holder, false);
        holder->shouldMuteInput = false;
    }

    EXPECT_TRUE (settings.containsKey ("filterState"));
    EXPECT_TRUE (settings.containsKey ("shouldMuteInput"));
    EXPECT_FALSE (settings.getBoolValue ("shouldMuteInput", true));

    const auto next = makeHolder();
    EXPECT_FALSE (powerIsOn (*next));
}

TEST_F (Holder, InputMuteChoiceIsRestoredAndDefaultsToMuted)
{
    {
        const auto holder = makeHolder();
        EXPECT_TRUE ((bool) holder->shouldMuteInput.getValue());
    }

    settings.setValue ("shouldMuteInput", false);
    const auto holder = makeHolder();
    EXPECT_FALSE ((bool) holder->shouldMuteInput.getValue());
}

TEST_F (Holder, UndecodableFilterStateKeepsTheInitialState)
{
    settings.setValue ("filterState", "not base64 at all");
    const auto holder = makeHolder();
    EXPECT_TRUE (powerIsOn (*holder));
}

TEST_F (Holder, StateFileSavedAndLoadedRestoresTheSameState)
{
    const auto holder = makeHolder();
    const auto file = folder.getChildFile ("riff.state");

    setPower (*holder, false);
    ASSERT_TRUE (holder->saveStateToFile (file).wasOk());

    juce::MemoryBlock expected;
    holder->processor->getStateInformation (expected);
    juce::MemoryBlock written;
    ASSERT_TRUE (file.loadFileAsData (written));
    EXPECT_EQ (written, expected);

    setPower (*holder, true);
    ASSERT_TRUE (holder->loadStateFromFile (file).wasOk());
    EXPECT_FALSE (powerIsOn (*holder));
}

TEST_F (Holder, SavingIntoAnUnwritablePlaceIsReported)
{
    const auto holder = makeHolder();
    const auto occupied = folder.getChildFile ("a-folder");
    ASSERT_TRUE (occupied.getChildFile ("inside.txt").create());

    const auto saved = holder->saveStateToFile (occupied);
    EXPECT_TRUE (saved.failed());
    EXPECT_TRUE (saved.getErrorMessage().startsWith ("Couldn't write to the specified file!")) << saved.getErrorMessage();
    EXPECT_TRUE (saved.getErrorMessage().contains ("Is a directory")) << "the system's reason follows: " << saved.getErrorMessage();
    EXPECT_TRUE (occupied.getChildFile ("inside.txt").existsAsFile());
}

// Loading used to read any file whole and hand it over; files that are too large or
// hold no state of this processor are now refused and change nothing.
TEST_F (Holder, LoadingRefusesFilesThatAreNotAState)
{
    const auto holder = makeHolder();
    setPower (*holder, false);

    juce::MemoryBlock foreign;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("SomeOtherPlugin"), foreign);

    juce::MemoryBlock random;
    juce::Random rng (1234);
    for (auto i = 0; i < 4096; ++i)
        random.append (&i, 1);

    struct Case
    {
        const char* name;
        std::function<juce::File()> make;
    };
    const Case cases[] {
        { "missing file", [&] { return folder.getChildFile ("nothing-here.state"); } },
        { "empty file", [&] { auto f = folder.getChildFile ("empty.state"); f.create(); return f; } },
        { "text file", [&] { auto f = folder.getChildFile ("notes.txt"); f.replaceWithText ("hello"); return f; } },
        { "random bytes", [&] { auto f = folder.getChildFile ("noise.bin"); f.replaceWithData (random.getData(), random.getSize()); return f; } },
        { "another plug-in's state", [&] { auto f = folder.getChildFile ("other.state"); f.replaceWithData (foreign.getData(), foreign.getSize()); return f; } },
        { "a folder", [&] { auto f = folder.getChildFile ("dir.state"); f.createDirectory(); return f; } },
        { "over the size limit", [&]
          {
              auto f = folder.getChildFile ("huge.state");
              f.create();
              EXPECT_EQ (truncate (f.getFullPathName().toRawUTF8(), juce::KalderStandalonePluginHolder::maxStateFileBytes + 1), 0);
              return f;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = holder->loadStateFromFile (c.make());
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().isNotEmpty());
        EXPECT_FALSE (powerIsOn (*holder));
    }
}

//==============================================================================
// The user's data: a stored state the processor refuses or takes in part, what
// "Load a saved state" answers, and the properties file written soon after a
// change, not only at quit.
namespace
{
// A state of the product processor with its power off and a custom response; edit
// changes its document before it is wrapped again.
juce::MemoryBlock makeState (const juce::File& folder, const std::function<void (juce::XmlElement&)>& edit = {})
{
    const auto ir = folder.getChildFile ("ir.wav");
    {
        juce::WavAudioFormat wav;
        auto* stream = ir.createOutputStream().release();
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream, 48000.0, 1, 32, {}, 0));
        juce::AudioBuffer<float> samples (1, 300);
        for (auto i = 0; i < 300; ++i)
            samples.setSample (0, i, std::exp (-0.01f * (float) i) * ((i % 2) != 0 ? 0.5f : -0.5f));
        writer->writeFromAudioSampleBuffer (samples, 0, 300);
    }

    juce::PropertySet scratch;
    juce::KalderStandalonePluginHolder maker (&scratch, false);
    auto& processor = dynamic_cast<OrvixProcessorBase&> (*maker.processor);
    EXPECT_TRUE (processor.setCustomIRPath (ir.getFullPathName()));
    Holder::setPower (maker, false);

    juce::MemoryBlock block;
    processor.getStateInformation (block);

    if (! edit)
        return block;

    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    edit (*xml);
    juce::MemoryBlock edited;
    juce::AudioProcessor::copyXmlToBinary (*xml, edited);
    return edited;
}

juce::MemoryBlock noiseBlock()
{
    juce::MemoryBlock noise (3000);
    juce::Random (7).fillBitsRandomly (noise.getData(), noise.getSize());
    return noise;
}

juce::PropertiesFile::Options testOptions (const juce::File& folder)
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Orvix test";
    options.filenameSuffix = ".settings";
    options.folderName = folder.getFullPathName();
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1; // only the holder writes: that is what is tested
    return options;
}

juce::StringArray keptCopies (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*.unreadable*"))
        names.add (f.getFileName());
    return names;
}
} // namespace

// A stored state that the processor refuses, or takes without its damaged
// impulse response, is kept beside the properties file as it was, and the
// user is told; a good one leaves no trace.
TEST_F (Holder, StoredStateThatIsNotTakenWholeIsKeptAsideAndTold)
{
    struct Case { const char* name; juce::String stored; bool kept; bool powerOn; };
    const Case cases[] = {
        { "good state", makeState (folder).toBase64Encoding(), false, false },
        { "random bytes", noiseBlock().toBase64Encoding(), true, true },
        { "not base-64", "not base64 at all", true, true },
        { "another program's document", [] { juce::MemoryBlock b; juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("SomeOtherPlugin"), b); return b.toBase64Encoding(); }(),
          true, true },
        { "damaged impulse response", makeState (folder, [] (juce::XmlElement& x) { x.setAttribute ("customIrWavData", "-5.abc"); }).toBase64Encoding(),
          true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto sub = folder.getChildFile (juce::String (c.name).replaceCharacter (' ', '_'));
        auto& notices = kd::UserNotices::getInstance();
        notices.clear();

        auto file = std::make_unique<juce::PropertiesFile> (testOptions (sub));
        file->setValue ("filterState", c.stored);
        ASSERT_TRUE (file->save());

        {
            juce::KalderStandalonePluginHolder holder (file.get(), false);
            EXPECT_EQ (powerIsOn (holder), c.powerOn);
            EXPECT_EQ (notices.isPending (kd::notice::refusedState), c.kept);
        }

        const auto copies = keptCopies (sub);
        ASSERT_EQ (copies.size(), c.kept ? 1 : 0) << copies.joinIntoString (", ");

        if (c.kept)
        {
            // The copy holds the user's state exactly as it was stored.
            juce::PropertiesFile kept (sub.getChildFile (copies[0]), testOptions (sub));
            EXPECT_EQ (kept.getValue ("filterState"), c.stored);
            EXPECT_TRUE (notices.getPending().front().text.contains (copies[0]));
        }
    }
}

// Settings that are not a file cannot keep a copy: the refused state then stays
// where it is and no save writes over it.
TEST_F (Holder, RefusedStateWithNowhereToKeepACopyIsNeverWrittenOver)
{
    kd::UserNotices::getInstance().clear();
    settings.setValue ("filterState", noiseBlock().toBase64Encoding());
    const auto stored = settings.getValue ("filterState");

    {
        const auto holder = makeHolder();
        EXPECT_TRUE (holder->isStoredStateProtected());
        setPower (*holder, false);
        holder->savePluginState();
        EXPECT_TRUE (holder->saveSettingsNow());
    }

    EXPECT_EQ (settings.getValue ("filterState"), stored);
    EXPECT_TRUE (kd::UserNotices::getInstance().isPending (kd::notice::refusedState));
}

// "Load a saved state" says what became of the file: refused with the
// processor's reason, loaded in part with what was left out, and older states
// taken as start-up takes them.
TEST_F (Holder, LoadingAStateSaysWhatBecameOfIt)
{
    juce::XmlElement legacy ("AnyOldName");
    legacy.setAttribute ("uiWidth", 1100);
    auto* power = legacy.createNewChildElement ("PARAM");
    power->setAttribute ("id", "Bypass");
    power->setAttribute ("value", 0.0);
    juce::MemoryBlock legacyBlock;
    juce::AudioProcessor::copyXmlToBinary (legacy, legacyBlock);

    struct Case { const char* name; juce::MemoryBlock block; bool ok; bool partLeftOut; bool powerOnAfter; };
    const Case cases[] = {
        { "whole state", makeState (folder), true, false, false },
        { "legacy state", legacyBlock, true, false, false },
        { "damaged impulse response", makeState (folder, [] (juce::XmlElement& x) { x.setAttribute ("customIrSampleRate", -1.0); }), true, true, false },
        { "another program's root", makeState (folder, [] (juce::XmlElement& x) { x.setTagName ("OtherState"); }), false, false, true },
        { "random bytes", noiseBlock(), false, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto holder = makeHolder();
        setPower (*holder, true);
        const auto file = folder.getChildFile ("loaded.state");
        ASSERT_TRUE (file.replaceWithData (c.block.getData(), c.block.getSize()));

        juce::String partLeftOut;
        const auto result = holder->loadStateFromFile (file, &partLeftOut);

        EXPECT_EQ (result.wasOk(), c.ok) << result.getErrorMessage();
        EXPECT_EQ (result.getErrorMessage().isNotEmpty(), ! c.ok);
        EXPECT_EQ (partLeftOut.isNotEmpty(), c.partLeftOut) << partLeftOut;
        EXPECT_EQ (powerIsOn (*holder), c.powerOnAfter);
    }
}

// Nothing depends on a clean quit: a change reaches the properties file on disk
// a few seconds later, while the holder still runs.
TEST_F (Holder, ChangesReachThePropertiesFileSoonAfterwards)
{
    juce::PropertiesFile file (testOptions (folder));
    const auto holder = std::make_unique<juce::KalderStandalonePluginHolder> (&file, false);
    setPower (*holder, true);
    kd::test::pumpMessagesFor (2 * juce::KalderStandalonePluginHolder::autosaveDelayMs);

    setPower (*holder, false);
    holder->shouldMuteInput = false;

    juce::MemoryBlock expected;
    holder->processor->getStateInformation (expected);

    auto onDisk = [&]
    {
        juce::PropertiesFile reader (file.getFile(), testOptions (folder));
        return reader.getValue ("filterState") == expected.toBase64Encoding() && reader.getValue ("shouldMuteInput") == "0";
    };

    EXPECT_TRUE (kd::test::pumpMessagesUntil (onDisk, 20000));
    EXPECT_FALSE (file.needsToBeSaved());
}

// A properties file that cannot be written is said once, not at every save,
// and said again after a write has succeeded in between.
TEST_F (Holder, FailedWriteOfTheSettingsIsShownOnce)
{
    auto& notices = kd::UserNotices::getInstance();
    notices.clear();

    juce::PropertiesFile file (testOptions (folder));
    const auto holder = std::make_unique<juce::KalderStandalonePluginHolder> (&file, false);

    // A non-empty folder in the file's place: no write can succeed, whoever runs the test.
    ASSERT_TRUE (file.getFile().getChildFile ("occupied").create());

    setPower (*holder, false);
    EXPECT_FALSE (holder->saveSettingsNow());
    ASSERT_TRUE (notices.isPending (kd::notice::settingsNotSaved));
    // With the file and the system's reason, not a guess ("The disk may be full").
    juce::String told;
    for (const auto& n : notices.getPending())
        if (n.topic == kd::notice::settingsNotSaved)
            told = n.text;
    EXPECT_TRUE (told.startsWith ("Your settings could not be saved")) << told;
    EXPECT_TRUE (told.contains (file.getFile().getFullPathName().quoted() + " could not be written: Is a directory.")) << told;
    notices.clear();

    setPower (*holder, true);
    EXPECT_FALSE (holder->saveSettingsNow());
    EXPECT_FALSE (notices.hasPending());

    ASSERT_TRUE (file.getFile().deleteRecursively());
    EXPECT_TRUE (holder->saveSettingsNow());

    ASSERT_TRUE (file.getFile().deleteFile() && file.getFile().getChildFile ("occupied").create());
    setPower (*holder, false);
    EXPECT_FALSE (holder->saveSettingsNow());
    EXPECT_TRUE (notices.isPending (kd::notice::settingsNotSaved));
}

TEST_F (Holder, LastStateFileFallsBackToDocumentsWhenUnsetOrNotAPath)
{
    const auto holder = makeHolder();
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    EXPECT_EQ (holder->getLastFile(), documents);
    settings.setValue ("lastStateFile", "relative/path.state");
    EXPECT_EQ (holder->getLastFile(), documents);
    settings.setValue ("lastStateFile", "/tmp/some.state");
    EXPECT_EQ (holder->getLastFile(), juce::File ("/tmp/some.state"));
}
} // namespace

namespace
{
// A device that never runs by itself: the test drives the holder's callbacks.
struct FakeDevice : juce::AudioIODevice
{
    FakeDevice() : AudioIODevice ("fake", "fake") {}

    juce::StringArray getOutputChannelNames() override { return { "1", "2" }; }
    juce::StringArray getInputChannelNames() override { return { "1" }; }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { blockSize }; }
    int getDefaultBufferSize() override { return blockSize; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return blockSize; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 1; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    static constexpr int blockSize = 256;
};

// Feeds a steady 0.5 input through the holder (as the device would) for long
// enough to pass the processor's latency, and returns the loudest output sample.
float loudestOutput (juce::KalderStandalonePluginHolder& holder, int numBlocks)
{
    std::vector<float> in (FakeDevice::blockSize, 0.5f), left (FakeDevice::blockSize), right (FakeDevice::blockSize);
    const float* ins[] { in.data() };
    float* outs[] { left.data(), right.data() };
    auto loudest = 0.0f;

    for (auto block = 0; block < numBlocks; ++block)
    {
        holder.audioDeviceIOCallbackWithContext (ins, 1, outs, 2, FakeDevice::blockSize, {});
        loudest = std::max ({ loudest, juce::FloatVectorOperations::findMaximum (left.data(), FakeDevice::blockSize),
                              -juce::FloatVectorOperations::findMinimum (left.data(), FakeDevice::blockSize) });
    }

    return loudest;
}

TEST_F (Holder, FeedbackProtectionSilencesTheInputUntilTurnedOff)
{
    const auto holder = makeHolder();
    holder->deviceManager.closeAudioDevice(); // only this test drives the callbacks
    setPower (*holder, false);                // the dry signal, delayed by the latency

    FakeDevice device;
    holder->audioDeviceAboutToStart (&device);
    const auto numBlocks = holder->processor->getLatencySamples() / FakeDevice::blockSize + 40;

    ASSERT_TRUE ((bool) holder->shouldMuteInput.getValue());
    // Let the power switch's fade to the dry path finish first: until then the
    // amp's own output at silence is still part of the mix.
    loudestOutput (*holder, numBlocks);
    EXPECT_LT (loudestOutput (*holder, numBlocks), 1.0e-4f);

    holder->shouldMuteInput = false;
    ASSERT_TRUE (kd::test::pumpMessagesUntil ([&] { return ! holder->muteInput.load(); }, 5000));
    EXPECT_GT (loudestOutput (*holder, numBlocks), 0.25f);

    holder->audioDeviceStopped();
}

// A device announcing a buffer size of 0 with more inputs than outputs: JUCE's
// player sizes its scratch for the surplus inputs from that 0.
TEST_F (Holder, ADeviceThatAnnouncesNoBufferSizeGetsSilence)
{
    struct NoSizeDevice : FakeDevice
    {
        juce::StringArray getInputChannelNames() override { return { "1", "2", "3" }; }
        juce::StringArray getOutputChannelNames() override { return { "1" }; }
        int getCurrentBufferSizeSamples() override { return 0; }
        juce::BigInteger getActiveOutputChannels() const override { return 1; }
        juce::BigInteger getActiveInputChannels() const override { return 7; }
    };

    const auto holder = makeHolder();
    holder->deviceManager.closeAudioDevice(); // only this test drives the callbacks
    holder->shouldMuteInput = false;
    ASSERT_TRUE (kd::test::pumpMessagesUntil ([&] { return ! holder->muteInput.load(); }, 5000));

    NoSizeDevice device;
    holder->audioDeviceAboutToStart (&device);

    constexpr int numSamples = 480;
    std::vector<float> in (numSamples, 0.5f), out (numSamples);
    const float* ins[] { in.data(), in.data(), in.data() };
    float* outs[] { out.data() };

    for (auto block = 0; block < 20; ++block)
    {
        std::fill (out.begin(), out.end(), 0.7f);
        holder->audioDeviceIOCallbackWithContext (ins, 3, outs, 1, numSamples, {});
        ASSERT_EQ (juce::FloatVectorOperations::findMinAndMax (out.data(), numSamples), juce::Range<float> (0.0f, 0.0f)) << "block " << block;
    }

    holder->audioDeviceStopped();
}
} // namespace
