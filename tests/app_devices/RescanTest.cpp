#include "DeviceTestSupport.h"
#include "app/RescanningDeviceType.h"

using namespace kd::test;

namespace
{
// The interfaces on the machine. A fake type made from it knows only what was
// there when it was made, as JUCE's ALSA type knows only its first scan.
struct Machine
{
    std::vector<FakeDeviceInfo> interfaces { { "One Box", 1, 2 } };

    std::unique_ptr<juce::AudioIODeviceType> makeType() const { return std::make_unique<FakeDeviceType> ("Cards", interfaces); }

    std::unique_ptr<RescanningDeviceType> makeRescanningType() const
    {
        return std::make_unique<RescanningDeviceType> (makeType(), [this] { return makeType(); });
    }
};

struct ListenerCount : juce::AudioIODeviceType::Listener
{
    void audioDeviceListChanged() override { ++calls; }
    int calls = 0;
};

// A scan after the first enumerates the interfaces anew; listeners hear of it
// only when the lists changed.
TEST (RescanningDeviceType, LaterScansFindPluggedAndUnpluggedInterfaces)
{
    struct Case
    {
        const char* name;
        std::function<void (Machine&)> change;
        juce::StringArray inputsAfter;
        int notifications;
    };
    const Case cases[] = {
        { "nothing changed", [] (Machine&) {}, { "One Box" }, 0 },
        { "plugged", [] (Machine& m) { m.interfaces.push_back ({ "New Box", 2, 2 }); }, { "One Box", "New Box" }, 1 },
        { "unplugged", [] (Machine& m) { m.interfaces.clear(); }, {}, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Machine machine;
        auto type = machine.makeRescanningType();
        ListenerCount listener;
        type->addListener (&listener);

        type->scanForDevices();
        EXPECT_EQ (type->getTypeName(), "Cards");
        EXPECT_EQ (type->getDeviceNames (true), juce::StringArray ({ "One Box" }));

        c.change (machine);
        EXPECT_EQ (type->getDeviceNames (true), juce::StringArray ({ "One Box" })) << "no scan, no news";
        type->scanForDevices();
        EXPECT_EQ (type->getDeviceNames (true), c.inputsAfter);
        EXPECT_EQ (listener.calls, c.notifications);
        type->removeListener (&listener);
    }
}

struct RescanSelector : ::testing::Test
{
    RescanSelector()
    {
        manager.addAudioDeviceType (machine.makeRescanningType());
        selector = makePageSelector (manager);
        placeAsOnPage (*selector, 500.0f, 437.0f);
    }

    juce::ComboBox& inputCombo() { return *selector->getSettingsPanel()->inputDeviceDropDown; }

    Machine machine;
    juce::AudioDeviceManager manager;
    std::unique_ptr<KDAudioDeviceSelectorComponent> selector;
};

// The one-second refresh leaves the rows alone while nothing changed; an
// interface plugged in later shows once the settings window looks again.
TEST_F (RescanSelector, TimerRefillsNothingAndARescanOffersANewInterface)
{
    ASSERT_EQ (itemTexts (inputCombo()), juce::StringArray ({ "One Box", "<< none >>" }));

    // A mark no refill would keep.
    inputCombo().addItem ("mark", 99);
    selector->timerCallback();
    EXPECT_GT (idOfItem (inputCombo(), "mark"), 0) << "the timer refilled an unchanged list";

    machine.interfaces.push_back ({ "New Box", 2, 2 });
    selector->timerCallback();
    EXPECT_EQ (idOfItem (inputCombo(), "New Box"), 0) << "JUCE's type does not look again by itself";

    selector->rescanDevices();
    pumpMessagesFor (30);
    EXPECT_EQ (itemTexts (inputCombo()), juce::StringArray ({ "One Box", "New Box", "<< none >>" }));
}
} // namespace
