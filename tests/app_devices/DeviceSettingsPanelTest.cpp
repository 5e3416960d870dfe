#include "DeviceTestSupport.h"

using namespace kd::test;

namespace
{
constexpr float pageW = 500.0f, pageH = 437.0f;

// A selector on the page layout inside a window, over a fake device manager.
struct PanelOnScreen : ::testing::Test
{
    // Declared first and so destroyed last: the selector works on this manager and must not
    // outlive it.
    FakeDevices devices;
    std::unique_ptr<DesktopHost> host;
    PageStandIn page;
    std::unique_ptr<KDAudioDeviceSelectorComponent> selector;

    // Can be called again in one test: the old window and selector are replaced, and the page
    // moves to the new window. The maximum is fixed when a selector is built, so a new one needs a
    // new selector.
    void show (int maxInputs = 2)
    {
        host = std::make_unique<DesktopHost> ((int) pageW, (int) pageH);
        page.setBounds (0, 0, (int) pageW, (int) pageH);
        host->root().addAndMakeVisible (page);
        selector = makePageSelector (devices.manager, maxInputs);
        page.addAndMakeVisible (*selector);
        // For this 500 x 437 page, b is 15, so the selector starts at 25.5 + 26.22 = 51.72 and is
        // 437 - 25.5 - 39.33 = 372.17 high.
        placeAsOnPage (*selector, pageW, pageH);
        settle();
    }

    void TearDown() override
    {
        // The selector goes first, while its page, window and device manager still exist.
        selector.reset();
        host.reset();
        // Alert windows left by a test close here.
        while (auto* modal = juce::Component::getCurrentlyModalComponent())
            modal->exitModalState (0);
        // Leaving the modal state just marks a window as finished. Its callbacks and deletion come
        // through the message loop, which has to run before the next test.
        pumpMessagesFor (20);
    }

    static void settle() { pumpMessagesFor (30); }

    // Fetch the panel afresh after anything that may rebuild it. Its lists and combos can also be
    // replaced or become null when the device changes, so keep no pointers to them across such a
    // step.
    Panel& panel()
    {
        auto* p = selector->getSettingsPanel();
        EXPECT_NE (p, nullptr);
        return *p;
    }

    // Clicks row `row` of the list: on its tick box, or on its name.
    void clickRow (ChannelList& list, int row, bool ctrl, bool onTick, bool doubleClick = false)
    {
        // A row scrolled out of view has its position outside the visible list, where a click
        // would miss it. Row 7 of eight depends on this.
        list.scrollToEnsureRowIsOnscreen (row);
        settle();
        const auto area = list.getRowPosition (row, true);
        // The tick box spans 0.25 to 1.0 of the row height from the left, so 0.6 falls inside it:
        // for a row 22 high, x is 13.2 and the box runs from 5.5 to 22. The name is hit at 0.6 of
        // the row's width.
        const auto x = onTick ? (float) list.getRowHeight() * 0.6f : (float) area.getWidth() * 0.6f;
        const auto inList = area.toFloat().getTopLeft() + juce::Point<float> (x, (float) area.getHeight() / 2.0f);
        const auto p = host->root().getLocalPoint (&list, inList);
        const auto mods = ctrl ? juce::ModifierKeys (juce::ModifierKeys::ctrlModifier) : juce::ModifierKeys();

        if (doubleClick)
        {
            // Moves the clock on so that an earlier click cannot join this gesture. The two
            // presses below then share one time and count as a double click.
            host->advanceClock (1000);
            host->move (p, mods);
            host->press (p, mods);
            host->release (p, mods);
            host->press (p, mods);
            host->release (p, mods);
            // Keeps the next click from being taken as a continuation of this double click.
            host->advanceClock (1000);
        }
        else
        {
            host->click (p, mods);
        }
        host->leave();
        settle();
    }
};

//==============================================================================
TEST (DeviceTexts, ItemTextsOfRatesSizesAndPairs)
{
    struct SizeCase
    {
        int samples;
        double rate;
        const char* text;
    };
    // The time is samples / rate in milliseconds, rounded to one decimal: 256 / 44100 is 5.805 ms
    // and 64 / 96000 is 0.667 ms.
    const SizeCase sizes[] = {
        { 256, 44100.0, "256 samples (5.8 ms)" },
        { 256, 0.0, "256 samples (5.3 ms)" },     // no reported rate: 48 kHz
        { 64, 96000.0, "64 samples (0.7 ms)" },
        { 2048, 48000.0, "2048 samples (42.7 ms)" },
    };
    for (const auto& c : sizes)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (Panel::getBufferSizeText (c.samples, c.rate), c.text);
    }

    EXPECT_EQ (Panel::getSampleRateText (44100), "44100 Hz");
    EXPECT_EQ (Panel::getNoDeviceString(), "<< none >>");

    struct PairCase
    {
        const char* first;
        const char* second;
        const char* pair;
    };
    // The second name loses the words it shares with the first. "input 11" and "input 12" agree up
    // to "input 1", but cutting there would give "input 11 + 2". Two equal names still keep their
    // last word, and an empty first name leaves the second whole.
    const PairCase pairs[] = {
        { "Input 1", "Input 2", "Input 1 + 2" },
        { "input 11", "input 12", "input 11 + 12" }, // cut at words only
        { "Left", "Right", "Left + Right" },
        { "Mic L ", "mic R", "Mic L + R" },          // prefix compared without case
        { "Out 3", "Out 3", "Out 3 + 3" },
        { "", "Line", " + Line" },
    };
    for (const auto& c : pairs)
    {
        SCOPED_TRACE (c.pair);
        EXPECT_EQ (ChannelList::getNameForChannelPair (c.first, c.second), c.pair);
    }
}

TEST (DeviceTexts, MeterDrawsTheCubeRootOfTheLevel)
{
    // 0.1 cubed is 0.001 and 0.5 cubed is 0.125. The tolerance allows for float rounding, while
    // zero must come out exact.
    EXPECT_NEAR (SimpleDeviceManagerInputLevelMeter::displayValue (0.001f), 0.1f, 1.0e-6f);
    EXPECT_NEAR (SimpleDeviceManagerInputLevelMeter::displayValue (0.125f), 0.5f, 1.0e-6f);
    EXPECT_EQ (SimpleDeviceManagerInputLevelMeter::displayValue (0.0f), 0.0f);
    // NaN has to become a plain zero, because it has no place on a scale of bars.
    EXPECT_EQ (SimpleDeviceManagerInputLevelMeter::displayValue (std::nanf ("")), 0.0f);
}

TEST_F (PanelOnScreen, RateAndSizeCombosListWhatTheDeviceOffers)
{
    FakeDeviceInfo odd ("Odd Rates", 2, 2);
    odd.rates = { 44100.0, 48000.0 };
    odd.bufferSizes = { 256, 1024 };
    odd.reportsItsRate = false;
    // Plugged in before opening, since the manager finds an interface by its name.
    devices.type->plug (odd);
    ASSERT_EQ (devices.open ("Odd Rates", "Odd Rates", { 0 }), "");
    show();

    auto& rates = *panel().sampleRateDropDown;
    ASSERT_EQ (rates.getNumItems(), 2);
    EXPECT_EQ (rates.getItemText (0), "44100 Hz");
    // The item id is the rate in Hz itself, and for sizes the number of samples, so a selected id
    // can be read directly as the value.
    EXPECT_EQ (rates.getItemId (0), 44100);
    EXPECT_EQ (rates.getItemText (1), "48000 Hz");
    EXPECT_EQ (rates.getItemId (1), 48000);

    // The device does not report its rate: sizes count at 48 kHz.
    auto& sizes = *panel().bufferSizeDropDown;
    // At 44.1 kHz these would read 5.8 and 23.2 ms, so the texts show which rate was used.
    EXPECT_EQ (itemTexts (sizes), juce::StringArray ({ "256 samples (5.3 ms)", "1024 samples (21.3 ms)" }));
}

TEST_F (PanelOnScreen, RateAndSizeChoicesReachTheDevice)
{
    ASSERT_EQ (devices.open ("Eight In", "Eight In", { 0 }), "");
    show();
    EXPECT_EQ (panel().sampleRateDropDown->getText(), "44100 Hz");

    choose (*panel().sampleRateDropDown, "48000 Hz");
    // The combo notifies synchronously, so the device has already changed here. The panel's own
    // texts still need the messages handled by settle().
    EXPECT_EQ (devices.type->liveDevice->getCurrentSampleRate(), 48000.0);
    settle();
    // Sizes are listed at the new rate.
    EXPECT_EQ (panel().bufferSizeDropDown->getText(), "256 samples (5.3 ms)");

    // The item is found by its text, which depends on the rate: before the list was refreshed it
    // read 11.6 ms. The settle() above is therefore needed.
    choose (*panel().bufferSizeDropDown, "512 samples (10.7 ms)");
    EXPECT_EQ (devices.type->liveDevice->getCurrentBufferSizeSamples(), 512);
    settle();
    EXPECT_EQ (panel().bufferSizeDropDown->getSelectedId(), 512);
    EXPECT_EQ (devices.activeInputs(), std::vector<int> ({ 0 }));
    // A failed change would have put up an alert window.
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
}

//==============================================================================
struct Click
{
    // Rows count from 0. The defaults give a plain single click on the tick box, so { 4, true } is
    // a Ctrl-click on row 4's box and { 3, false, false } a click on row 3's name.
    int row;
    bool ctrl = false;
    bool onTick = true;
    bool doubleClick = false;
};

TEST_F (PanelOnScreen, ClickSequencesGiveTheActiveInputs)
{
    struct Case
    {
        const char* name;
        std::vector<int> start;
        std::vector<Click> clicks;
        std::vector<int> expected;
    };
    // First case, with at most two inputs: { 0 } becomes { 2 }, then { 2, 4 }, then { 4, 6 }.
    // Expected channels are in ascending order because they are read from a bit set, which keeps
    // no click order. In these cases the input dropped as the oldest is also the lowest one.
    const Case cases[] = {
        { "click moves, Ctrl adds, a third Ctrl-click drops the oldest", { 0 }, { { 2 }, { 4, true }, { 6, true } }, { 4, 6 } },
        { "clicking the only active input turns it off", { 0 }, { { 0 } }, {} },
        { "Ctrl-clicks stop at the maximum of two", { 0 }, { { 1, true }, { 2, true }, { 3, true } }, { 2, 3 } },
        { "Ctrl-click on an active input turns it off", { 2, 4 }, { { 2, true } }, { 4 } },
        { "a plain click leaves one input even when several were on", { 1, 3, 6 }, { { 5 } }, { 5 } },
        { "Ctrl-click brings too many inputs down to the maximum", { 0, 1, 2, 3 }, { { 5, true } }, { 3, 5 } },
        { "a click on the name only selects the row", { 0 }, { { 3, false, false } }, { 0 } },
        { "a double click on the name moves the input", { 0 }, { { 5, false, false, true } }, { 5 } },
        { "the last row can be reached", { 0 }, { { 7 } }, { 7 } },
    };

    ASSERT_EQ (devices.open ("Eight In", "Eight In", { 0 }), "");
    show();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Sets the start state through the manager, which may hold more inputs than the panel's
        // maximum of two. Some cases begin with three or four, and the limit takes effect on the
        // click.
        ASSERT_EQ (devices.open ("Eight In", "Eight In", c.start), "");
        settle();
        ASSERT_NE (panel().inputChanList, nullptr);
        ASSERT_EQ (panel().inputChanList->getNumRows(), 8);

        for (const auto& click : c.clicks)
            clickRow (*panel().inputChanList, click.row, click.ctrl, click.onTick, click.doubleClick);

        EXPECT_EQ (devices.activeInputs(), c.expected);
    }
}

// The maximum is the caller's: Ctrl-clicks reach it and never pass it.
TEST_F (PanelOnScreen, CtrlClicksReachTheCallersMaximum)
{
    for (const auto maximum : { 1, 2, 3, 8 })
    {
        SCOPED_TRACE (maximum);
        ASSERT_EQ (devices.open ("Eight In", "Eight In", { 0 }), "");
        show (maximum);

        for (int row = 1; row < 8; ++row)
        {
            // Ctrl-click without the mouse. With a maximum of 3 the count runs 2, 3, 3 and stays
            // there; with 1 it stays at 1 and the input moves to the new row.
            panel().inputChanList->flipEnablement (row, true);
            EXPECT_EQ ((int) devices.activeInputs().size(), juce::jmin (row + 1, maximum));
        }
        // At the limit an older input has to give way, not the one just clicked.
        EXPECT_EQ (devices.activeInputs().back(), 7);

        // A plain click on an inactive input leaves just that one.
        if (maximum < 8)
        {
            // With a maximum of 8 all rows are on by now, so there is no inactive row 0 to click.
            clickRow (*panel().inputChanList, 0, false, true);
            EXPECT_EQ (devices.activeInputs(), std::vector<int> ({ 0 }));
        }
    }
}

TEST_F (PanelOnScreen, ListTicksFollowTheDeviceManager)
{
    ASSERT_EQ (devices.open ("Eight In", "Eight In", { 1, 4 }), "");
    show();
    auto& list = *panel().inputChanList;

    // Tick box of row 1 (ticked) and of row 2 (not): the ticked one is filled.
    list.scrollToEnsureRowIsOnscreen (1);
    settle();
    // The image is of the list itself, so row positions relative to the list serve as pixel
    // positions.
    const auto image = renderComponent (list);
    const auto tickCentre = [&] (int row)
    {
        const auto area = list.getRowPosition (row, true);
        const auto t = 0.75f * (float) area.getHeight();
        // The box is t wide and ends one row height from the left. For a row 22 high, t is 16.5
        // and the centre lies at 22 - 8.25 = 13.75, cut to 13.
        return juce::Point<int> ((int) ((float) list.getRowHeight() - t / 2.0f), area.getCentreY());
    };
    const auto filled = image.getPixelAt (tickCentre (1).x, tickCentre (1).y);
    const auto empty = image.getPixelAt (tickCentre (2).x, tickCentre (2).y);
    // A margin rather than exact colours: the test asks that a tick can be told from an empty box,
    // not how it is painted.
    EXPECT_GT (filled.getBrightness(), empty.getBrightness() + 0.2f);
}

//==============================================================================
TEST_F (PanelOnScreen, InputDeviceChangeKeepsChannelsItHasAndFallsBackOtherwise)
{
    struct Case
    {
        const char* name;
        const char* fromDevice; // "" for no input device
        std::vector<int> fromInputs;
        const char* toDevice;
        std::vector<int> expected;
    };
    // The old selection is cut to the channels the new device has, and the first input is used if
    // nothing is left. With two inputs, { 1, 5 } becomes { 1 }, while { 5 } becomes empty and so {
    // 0 }.
    const Case cases[] = {
        { "channel 2 exists on the new device", "Eight In", { 1 }, "Two In", { 1 } },
        { "channel 6 does not: the first input", "Eight In", { 5 }, "Two In", { 0 } },
        { "the existing part of the selection stays", "Eight In", { 1, 5 }, "Two In", { 1 } },
        { "one-input device", "Two In", { 1 }, "One In", { 0 } },
        { "from no input device", "", {}, "Two In", { 0 } },
        { "to a larger device", "Two In", { 1 }, "Eight In", { 1 } },
    };

    ASSERT_EQ (devices.open ("Eight In", "Eight In", { 0 }), "");
    show();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The output stays on "Eight In" throughout, so the input side changes alone and may be on
        // another interface than the output.
        ASSERT_EQ (devices.open (c.fromDevice, "Eight In", c.fromInputs), "");
        settle();
        ASSERT_NE (panel().inputDeviceDropDown, nullptr);

        choose (*panel().inputDeviceDropDown, c.toDevice);
        settle();

        EXPECT_EQ (devices.manager.getAudioDeviceSetup().inputDeviceName, c.toDevice);
        EXPECT_EQ (devices.activeInputs(), c.expected);
        // The setup is what was asked for, and this is what the device really opened. Both have to
        // agree.
        EXPECT_EQ (channelsOf (devices.type->liveDevice->getActiveInputChannels()), c.expected);
        EXPECT_EQ (panel().inputDeviceDropDown->getText(), c.toDevice);
    }
}

TEST_F (PanelOnScreen, OutputDeviceChangeResetsOutputsAndKeepsInputs)
{
    // The second output is not what a reset gives, so keeping it by mistake would show.
    const std::vector<int> secondOutputOnly { 1 };
    ASSERT_EQ (devices.open ("Eight In", "Eight In", { 3 }, &secondOutputOnly), "");
    show();
    EXPECT_EQ (devices.activeOutputs(), secondOutputOnly);

    choose (*panel().outputDeviceDropDown, "One In");
    settle();

    EXPECT_EQ (devices.manager.getAudioDeviceSetup().outputDeviceName, "One In");
    EXPECT_EQ (devices.activeOutputs(), std::vector<int> ({ 0 }));
    EXPECT_EQ (devices.activeInputs(), std::vector<int> ({ 3 }));
    // Four rows mean that the new device does have output 1. It is off because outputs are reset,
    // not because the channel is missing, unlike the inputs above, which are kept.
    EXPECT_EQ (panel().outputChanList->getNumRows(), 4);
}

TEST_F (PanelOnScreen, FailedOpenShowsTheDeviceErrorAndTheCombosShowWhatIsOpen)
{
    ASSERT_EQ (devices.open ("Eight In", "Eight In", { 0 }), "");
    show();

    // This interface refuses to open. The manager has let go of the old device by then, so the
    // failure leaves nothing open rather than the previous choice.
    choose (*panel().outputDeviceDropDown, "Busy Box");
    ASSERT_TRUE (pumpMessagesUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }, 30000));

    auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Error when trying to open audio device!");
    EXPECT_TRUE (alert->getDescription().contains ("The interface is in use by another program"));

    // Nothing is open now, and the panel says so.
    EXPECT_EQ (devices.manager.getCurrentAudioDevice(), nullptr);
    // The manager's state changes at once, but the panel drops its channel list later, when it
    // handles the change.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return panel().inputChanList == nullptr; }, 30000));
    // -1 is the id of the "<< none >>" item. 0 would mean that no item is selected at all.
    EXPECT_EQ (panel().outputDeviceDropDown->getSelectedId(), -1);
    EXPECT_EQ (panel().inputDeviceDropDown->getSelectedId(), -1);
    EXPECT_EQ (panel().sampleRateDropDown, nullptr);
    EXPECT_FALSE (panel().testButton->isVisible());

    alert->exitModalState (0);
}

TEST_F (PanelOnScreen, UnpluggedInterfaceLeavesOnlyTheTwoDeviceCombos)
{
    // Leaves "Eight In" as the sole interface, so that unplugging it gives the manager nothing to
    // fall back on.
    devices.type->unplug ("Two In");
    devices.type->unplug ("One In");
    devices.type->unplug ("Busy Box");
    ASSERT_EQ (devices.open ("Eight In", "Eight In", { 0 }), "");
    show();
    ASSERT_NE (panel().inputChanList, nullptr);
    ASSERT_NE (panel().bufferSizeDropDown, nullptr);

    devices.type->unplug ("Eight In");

    const auto gone = [&]
    {
        auto& p = panel();
        return p.inputChanList == nullptr && p.outputChanList == nullptr && p.sampleRateDropDown == nullptr
            && p.bufferSizeDropDown == nullptr && p.inputChanLabel == nullptr && p.sampleRateLabel == nullptr;
    };
    // One polling interval plus some slack: the panel has to notice by its next tick.
    EXPECT_TRUE (pumpMessagesUntil (gone, KDDeviceSelector::refreshIntervalMs + 100));
    EXPECT_EQ (panel().inputDeviceDropDown->getText(), "<< none >>");
    EXPECT_EQ (panel().outputDeviceDropDown->getText(), "<< none >>");
    EXPECT_EQ (itemTexts (*panel().inputDeviceDropDown), juce::StringArray ({ "<< none >>" }));
    EXPECT_TRUE (panel().inputDeviceLabel->isVisible());
    EXPECT_FALSE (panel().testButton->isVisible());
    EXPECT_FALSE (panel().inputLevelMeter->isVisible());

    // Plugged in again, it is offered (not opened) within a tick.
    devices.type->plug ({ "Eight In", 8, 2 });
    // idOfItem gives 0 for a missing item and -1 for "<< none >>", so a positive id means that the
    // interface is listed.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return idOfItem (*panel().inputDeviceDropDown, "Eight In") > 0; },
                                    KDDeviceSelector::refreshIntervalMs + 100));
}

// The panel polls for device changes and its meter reads the input level (and
// keeps the device manager measuring it on the audio thread) only while they
// can be seen: the settings window exists, hidden, for the whole session.
TEST_F (PanelOnScreen, HiddenPanelPollsAndMetersNothing)
{
    ASSERT_EQ (devices.open ("Eight In", "Eight In", { 0 }), "");
    show();
    auto* meter = panel().inputLevelMeter.get();
    ASSERT_NE (meter, nullptr);

    const auto levelReaders = [&]
    {
        // The manager's own reference and this local pointer are taken off, so what remains is the
        // number of other readers: 1 while the meter holds the getter, 0 once it has let go.
        auto getter = devices.manager.getInputLevelGetter();
        return getter != nullptr ? getter->getReferenceCount() - 2 : -1; // less the manager's own and this one
    };

    const struct
    {
        const char* step;
        bool pageVisible;
    } steps[] = { { "shown", true }, { "page hidden", false }, { "shown again", true } };
    for (const auto& st : steps)
    {
        SCOPED_TRACE (st.step);
        // Hiding the page leaves the visible flags of the selector and the meter set. They have to
        // react to a parent being hidden, not just to their own flag.
        page.setVisible (st.pageVisible);
        settle();
        EXPECT_EQ (selector->isTimerRunning(), st.pageVisible);
        EXPECT_EQ (meter->isTimerRunning(), st.pageVisible);
        EXPECT_EQ (levelReaders(), st.pageVisible ? 1 : 0);
    }
}

// The list's names are read on change messages; a click can come first.
TEST_F (PanelOnScreen, ChannelListIgnoresRowsTheDeviceDoesNotHave)
{
    ASSERT_EQ (devices.open ("Eight In", "Eight In", { 0 }), "");
    show();
    auto* list = panel().inputChanList.get();
    ASSERT_EQ (list->getNumRows(), 8);

    // The device changes under the panel; no message has been handled yet.
    ASSERT_EQ (devices.open ("Two In", "Two In", { 0 }), "");
    // The list still has the old eight rows because no messages have run since the device changed.
    // Do not pump messages before or inside the loop below, or the stale state under test is lost.
    ASSERT_EQ (list->getNumRows(), 8);

    struct Case
    {
        const char* name;
        int row;
    };
    const Case cases[] = {
        { "a row the old device had", 6 },
        { "the first row past the new device", 2 },
        { "past the list", 8 },
        { "no row (Return with nothing selected)", -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Tries the plain click, the Ctrl-click and the Return key, since any of them can arrive
        // with an outdated row. Input 0 must stay on after all three.
        list->flipEnablement (c.row, false);
        list->flipEnablement (c.row, true);
        list->returnKeyPressed (c.row);
        EXPECT_EQ (devices.activeInputs(), std::vector<int> ({ 0 }));
    }

    // A row the new device has still works.
    list->flipEnablement (1, false);
    // The check goes by the device's channels, not by the age of the list: row 1 is below the new
    // count of two, so the input moves there.
    EXPECT_EQ (devices.activeInputs(), std::vector<int> ({ 1 }));
}
} // namespace
