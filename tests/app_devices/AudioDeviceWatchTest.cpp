// An audio device that stops by itself (the JACK server shut down, an
// interface lost, a driver error) is reported to the user and opened again
// once it can be, without changing the set-up the user chose.

#include "DeviceTestSupport.h"
#include "app/AudioDeviceWatch.h"
#include "app/UserNotices.h"
#include "common/JackDummyServer.h"

#include <atomic>

using namespace kd::test;

namespace
{
struct BlockCounter : juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        for (int ch = 0; ch < numOutputs; ++ch)
            if (outputs[ch] != nullptr)
                juce::FloatVectorOperations::clear (outputs[ch], numSamples);
        ++blocks;
    }
    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}
    std::atomic<int> blocks { 0 };
};

juce::String storedOutputName (juce::AudioDeviceManager& manager)
{
    const auto xml = manager.createStateXml();
    return xml != nullptr ? xml->getStringAttribute ("audioOutputDeviceName") : juce::String();
}
} // namespace

TEST (AudioDeviceWatch, ADeviceThatStopsIsReportedAndOpenedAgainWhenItCanBe)
{
    auto& notices = kd::UserNotices::getInstance();
    notices.clear();

    juce::AudioDeviceManager manager;
    auto* type = new FakeDeviceType ("Cards", standardInterfaces());
    manager.addAudioDeviceType (std::unique_ptr<juce::AudioIODeviceType> (type));
    manager.setCurrentAudioDeviceType ("Cards", true);
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.inputDeviceName = setup.outputDeviceName = "Two In";
    ASSERT_EQ (manager.setAudioDeviceSetup (setup, true), "");

    kd::AudioDeviceWatch watch (manager, false);
    watch.check();
    EXPECT_FALSE (watch.isDeviceLost());
    EXPECT_FALSE (notices.hasPending());

    // The driver loses the interface and closes the device behind the manager's back.
    type->setOpenError ("Two In", "No such device");
    manager.getCurrentAudioDevice()->close();

    watch.check();
    EXPECT_TRUE (watch.isDeviceLost());
    ASSERT_TRUE (notices.isPending (kd::notice::audioDeviceStopped));
    EXPECT_TRUE (notices.getPending().front().text.contains ("\"Two In\" (Cards) stopped")) << notices.getPending().front().text;

    // Tries again at each check while the interface cannot open.
    for (int i = 0; i < 3; ++i)
    {
        watch.check();
        EXPECT_TRUE (watch.isDeviceLost());
    }

    type->setOpenError ("Two In", {});
    watch.check();
    EXPECT_FALSE (watch.isDeviceLost());
    auto* device = manager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getName(), "Two In");
    EXPECT_TRUE (device->isOpen() && device->isPlaying());
    EXPECT_FALSE (notices.isPending (kd::notice::audioDeviceStopped)) << "the news is no longer true";
    EXPECT_EQ (storedOutputName (manager), "Two In");

    // A device the user closes is theirs to close: nothing is said or reopened.
    manager.closeAudioDevice();
    watch.check();
    watch.check();
    EXPECT_FALSE (watch.isDeviceLost());
    EXPECT_EQ (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_FALSE (notices.hasPending());
}

// No device at all at start (no JACK server, no sound card, an interface that
// will not open): the window says so with the device manager's reason and the
// way to Settings; once a device plays the news goes.
TEST (AudioDeviceWatch, NoDeviceAtStartIsToldUntilOnePlays)
{
    struct Case
    {
        const char* name;
        std::vector<FakeDeviceInfo> interfaces;
        juce::String chosen;  // the interface the set-up names; empty: the type's default
        bool told;
        juce::String reason;  // in the notice
    };
    const auto broken = standardInterfaces().back();
    const Case cases[] = {
        { "no interface at all", {}, {}, true, "no JACK server runs and no sound card answered" },
        { "the only interface will not open", { broken }, broken.name, true, broken.openError },
        { "an interface plays", standardInterfaces(), "Two In", false, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& notices = kd::UserNotices::getInstance();
        notices.clear();

        juce::AudioDeviceManager manager;
        auto* type = new FakeDeviceType ("Cards", c.interfaces);
        manager.addAudioDeviceType (std::unique_ptr<juce::AudioIODeviceType> (type));
        manager.setCurrentAudioDeviceType ("Cards", true);
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        setup.inputDeviceName = setup.outputDeviceName = c.chosen;
        const auto error = c.chosen.isNotEmpty() ? manager.setAudioDeviceSetup (setup, true) : juce::String();

        kd::AudioDeviceWatch watch (manager, false);
        watch.reportStart (error);

        ASSERT_EQ (notices.isPending (kd::notice::audioDeviceMissing), c.told);
        if (! c.told)
            continue;

        const auto text = notices.getPending().front().text;
        EXPECT_TRUE (text.contains (c.reason)) << text;
        EXPECT_TRUE (text.contains ("Settings")) << text;

        // Checks while nothing plays keep the news; a device chosen that plays takes it back.
        watch.check();
        EXPECT_TRUE (notices.isPending (kd::notice::audioDeviceMissing));
        type->plug (FakeDeviceInfo ("Plugged Later", 2, 2));
        setup.inputDeviceName = setup.outputDeviceName = "Plugged Later";
        ASSERT_EQ (manager.setAudioDeviceSetup (setup, true), "");
        watch.check();
        EXPECT_FALSE (notices.isPending (kd::notice::audioDeviceMissing));
        EXPECT_FALSE (watch.isDeviceLost());
    }
    kd::UserNotices::getInstance().clear();
}

// The same through a real JACK server: it goes away under the open device and
// comes back with the same name; the program's blocks flow again.
TEST (AudioDeviceWatch, AJackServerThatRestartsIsJoinedAgain)
{
    if (! programExists ("jackd") || ! programExists ("jack_lsp"))
        GTEST_SKIP() << "jackd is not installed";

    const auto serverName = "kd_watch_" + juce::String (getpid());
    setenv ("JACK_DEFAULT_SERVER", serverName.toRawUTF8(), 1);
    setenv ("JACK_NO_START_SERVER", "1", 1);
    auto& notices = kd::UserNotices::getInstance();
    notices.clear();

    auto server = std::make_unique<JackDummyServer> (serverName, 2);
    ASSERT_TRUE (server->waitUntilReady (20000)) << "the JACK server did not come up";

    {
        juce::AudioDeviceManager manager;
        BlockCounter counter;
        manager.initialise (1, 2, nullptr, false);
        manager.setCurrentAudioDeviceType ("JACK", true);
        ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
        manager.addAudioCallback (&counter);
        kd::AudioDeviceWatch watch (manager, false);

        const auto flows = [&]
        {
            const int before = counter.blocks.load();
            return pumpMessagesUntil ([&] { return counter.blocks.load() > before + 3; }, 10000);
        };
        ASSERT_TRUE (flows());

        server.reset(); // the server shuts down
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! manager.getCurrentAudioDevice()->isPlaying(); }, 10000));
        watch.check();
        EXPECT_TRUE (watch.isDeviceLost());
        EXPECT_TRUE (notices.isPending (kd::notice::audioDeviceStopped));
        watch.check(); // no server: still lost
        EXPECT_TRUE (watch.isDeviceLost());

        server = std::make_unique<JackDummyServer> (serverName, 2);
        ASSERT_TRUE (server->waitUntilReady (20000)) << "the JACK server did not come back";
        watch.check();
        EXPECT_FALSE (watch.isDeviceLost());
        EXPECT_FALSE (notices.isPending (kd::notice::audioDeviceStopped));
        EXPECT_TRUE (flows()) << "no blocks from the server that came back";

        manager.removeAudioCallback (&counter);
    }
    unsetenv ("JACK_DEFAULT_SERVER");
    notices.clear();
}
