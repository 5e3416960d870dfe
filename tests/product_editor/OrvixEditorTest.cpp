// The product editor itself: opening at any stored width, its lifetime and
// display refreshes, where its controls sit and what a press reaches, the
// lamps and meters, its accessibility texts and the burger menu.

#include "OrvixEditorFixture.h"
#include "editor/FaceLogic.h"

#include <thread>

using namespace kd::test;

namespace
{
// Gives the cabinet choice a processor may hold, with the IR folder's a.wav as
// its custom response (deleted afterwards when asked).
void giveCabChoice (OrvixProcessor& processor, int choice, const IrFolder& irs, bool deleteCustomFile, juce::File& copy)
{
    // The copy stands in for the user's file, so deleting it later leaves a.wav in the IR folder
    // as it was. Its path goes back through the reference parameter, because the caller has to
    // remove it at the end of its round.
    copy = irs.folder.getChildFile ("custom_copy.wav");
    irs.file ("a.wav").copyFileTo (copy);
    // The path is set for every choice, not just the custom one, so the custom row has a file
    // behind it even when a built-in cabinet is selected. A failed ASSERT returns from this helper
    // only; the calling test carries on.
    ASSERT_TRUE (processor.setCustomIRPath (copy.getFullPathName()));
    processor.setCabIrValue (choice);
    // Deletion comes last: the processor has already accepted the path, and only the editor,
    // opened afterwards, meets a missing file.
    if (deleteCustomFile)
        copy.deleteFile();
}
} // namespace

//==============================================================================
TEST_F (EditorFixture, OpensWithinItsLimitsForAnyStoredWidthAndCabinetChoice)
{
    IrFolder irs;
    // Stored widths below, inside and above the limits, with a negative one and an absurdly large
    // one. Together with two scales and five cabinet cases this opens 60 editors.
    const int widths[] = { 0, -1, 499, 1000, 5000, 1000000 };
    const struct
    {
        const char* name;
        int choice;
        bool deleted;
    } cabs[] = { { "first cabinet", 0, false }, { "no cabinet", 1, false }, { "custom", 2, false },
                 { "second cabinet", 3, false }, { "custom, file deleted", 2, true } };

    for (const double scale : { 1.0, 2.0 })
        for (const auto width : widths)
            for (const auto& cab : cabs)
            {
                SCOPED_TRACE (juce::String ("scale ") + juce::String (scale) + ", uiWidth " + juce::String (width) + ", " + cab.name);
                // A new processor for each case, so that no width or cabinet choice carries over
                // from the round before. The previous editor is already gone here, which matters
                // because it was built on the processor being replaced.
                processor = std::make_unique<OrvixProcessor>();
                juce::File copy;
                giveCabChoice (*processor, cab.choice, irs, cab.deleted, copy);
                // Must be set before the editor is made, since the test is about what opening does
                // with a stored width.
                processor->uiWidth = width;

                auto& e = openEditor();
                if (scale > 1.0)
                    moveToDisplay (e, 1920, 1080, scale);

                EXPECT_GE (e.getWidth(), kd::face::minWidth);
                EXPECT_LE (e.getWidth(), kd::face::maxWidth);
                // The height is cut to a whole pixel, not rounded, just as the fixture's
                // openEditorAt computes it.
                EXPECT_EQ (e.getHeight(), (int) ((float) e.getWidth() * kd::face::aspectRatio));
                EXPECT_EQ (e.hiDpi, scale > 1.0);
                // The corrected width is written back, so a stored 0 or 1000000 does not outlive
                // the first opening.
                EXPECT_EQ (processor->uiWidth, e.getWidth());

                // Button, menu item and list agree with the processor.
                EXPECT_EQ (e.cabMenuButton.shownChoice, cab.choice);
                EXPECT_EQ (processor->cabIrValue.load(), cab.choice);
                // Choice 2, the custom response, has no case of its own: it takes the default
                // branch, where the menu's load item is the one to be ticked.
                juce::Button* expectedItem = nullptr;
                switch (cab.choice)
                {
                    case 0: expectedItem = e.cabDropDownMenu.firstCabItem.get(); break;
                    case 1: expectedItem = &e.cabDropDownMenu.noCabItem; break;
                    case 3: expectedItem = e.cabDropDownMenu.secondCabItem.get(); break;
                    default: expectedItem = &e.cabDropDownMenu.loadIrItem; break;
                }
                // Comparing each item's state with "is it the expected one" checks both
                // directions: the right item is ticked and the others are not.
                for (auto* item : e.cabDropDownMenu.items())
                    EXPECT_EQ (item->getToggleState(), item == expectedItem) << item->getName();

                // This follows the file on disk and not the selection, so it is also true while
                // the first cabinet or no cabinet is chosen.
                EXPECT_EQ (e.customIrFileExists, ! cab.deleted);
                EXPECT_EQ (e.customIrItem.isEnabled(), ! cab.deleted) << "a deleted file's row is disabled";
                if (cab.choice == 2 && ! cab.deleted)
                {
                    // Ids of the custom files begin at 4, in the order of customIrFileNames: a
                    // file at index 1 has id 5. A name missing from the list would give index -1
                    // and so an expected id of 3, which belongs to no custom file.
                    EXPECT_EQ (e.irList.getSelectedId(), 4 + e.customIrFileNames.indexOf ("custom_copy.wav"));
                }

                // The editor has to go before the next round replaces its processor. Deleting the
                // copy again in the deleted case does no harm.
                editor.reset();
                copy.deleteFile();
            }
}

TEST_F (EditorFixture, DeletedWithCallsPendingLeavesNothingBehind)
{
    IrFolder irs;
    juce::File copy;
    giveCabChoice (*processor, 2, irs, false, copy);
    auto& e = openEditor();

    e.customIrItem.refreshHook();                // posts the list's reopening
    setParameter (*processor, "Bypass", 0.0f);   // posts the fade from the listener
    setParameter (*processor, "Bypass", 1.0f);
    editor.reset();                              // the news check is still scheduled

    // Long enough for the posted calls and the scheduled check to come due after the editor is
    // gone. A callback still holding a plain pointer to it would touch freed memory here.
    pumpMessagesFor (700);
    setParameter (*processor, "Bypass", 0.0f); // no listener left
    processor->onSetStateUpdate();            // the processor's hook no longer reaches the editor
    pumpMessagesFor (50);
    // There is no value to compare: the test passes by getting this far, and a leftover callback
    // would show as a crash or a memory checker's report.
    SUCCEED();
}

TEST_F (EditorFixture, DisplayRefreshesDriveTheFaceAndTheMetersWithoutTimersOfTheirOwn)
{
    // The reference stays valid throughout, as the processor owns the timer and outlives the
    // editor. Whether this timer runs shows who does the periodic work: the processor alone, or
    // the editor's frames.
    auto& timer = processor->getChannelConfigTimer();
    ASSERT_TRUE (timer.isTimerRunning()) << "no editor: the processor follows its configuration on its own";

    // Without a window no refresh comes: the editor's timer stands in at 60 Hz.
    // Made as the host makes it, so that the processor knows it is open.
    kd::registerProductEditor();
    // The call hands over ownership of a plain pointer, and the cast yields null if the factory
    // made some other kind of editor, which the assertion below catches.
    editor.reset (dynamic_cast<OrvixEditor*> (processor->createEditorIfNeeded()));
    // The factory is static, shared by all processors. It is cleared before the first assertion
    // that could leave the test early, so that it cannot leak into the tests that follow.
    OrvixProcessor::setEditorFactory (nullptr);
    ASSERT_NE (editor, nullptr);
    auto& e = *editor;
    e.setVisible (true);
    pumpMessagesFor (100);
    // Whole-number division: at 60 Hz the interval is 16 ms.
    EXPECT_EQ (e.getTimerInterval(), 1000 / e.standInRateHz);
    EXPECT_FALSE (timer.isTimerRunning()) << "the editor's frames do the processor's work";

    // On the desktop the window's refreshes drive the frames; the editor's
    // timer only watches and the processor's stays stopped.
    e.addToDesktop (0);
    // The change of interval is the visible sign that a refresh has arrived: the timer goes from
    // standing in to merely watching. The wait ends as soon as that happens; the large number is
    // only the limit for a slow machine.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return e.getTimerInterval() == 1000 / e.watchRateHz; }, 30000))
        << "the display's refreshes never reached the editor";
    EXPECT_FALSE (timer.isTimerRunning());

    // The meters still follow the sound at every refresh.
    processor->inputMeter.prepare ({ 48000.0, 64, 2 });
    // Matches what the meter was prepared for: 2 channels of 64 samples. The constant 0.5 lies
    // well above the 0.1 the test waits for.
    juce::AudioBuffer<float> loud (2, 64);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (loud.getWritePointer (ch), 0.5f, 64);
    // One block and then silence, so the level must first rise and then fall back on its own.
    processor->inputMeter.process (juce::dsp::AudioBlock<const float> (loud));
    const auto& state = processor->getGuiState();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return (float) state.getProperty (kd::ids::inputPeakL) > 0.1f; }, 30000));
    // Only meaningful after the wait above has seen the level rise; otherwise a property still at
    // 0 would pass at once.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return (float) state.getProperty (kd::ids::inputPeakL) == 0.0f; }, 5000)) << "the level falls to 0";

    // Hidden (minimised alike) the refreshes do nothing; the watching timer
    // still does the frames' work at its own rate, so the meters follow the
    // sound and the processor's timer stays stopped.
    e.setVisible (false);
    // The editor finds out about being hidden while messages run, not inside setVisible, hence the
    // wait.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return e.faceHidden; }, 30000)) << "the editor never noticed it was hidden";
    EXPECT_EQ (e.getTimerInterval(), 1000 / e.watchRateHz);
    // The level had fallen to 0 before the window was hidden, so a value above 0.1 can only come
    // from this second block.
    processor->inputMeter.process (juce::dsp::AudioBlock<const float> (loud));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return (float) state.getProperty (kd::ids::inputPeakL) > 0.1f; }, 30000))
        << "the meters stopped while the window was hidden";
    EXPECT_FALSE (timer.isTimerRunning());
    e.setVisible (true);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! e.faceHidden; }, 30000));

    // Off the desktop the timer stands in again; closed, the processor's timer is back.
    e.removeFromDesktop();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return e.getTimerInterval() == 1000 / e.standInRateHz; }, 30000));
    editor.reset();
    // Checked without running any messages in between: the editor's destruction itself has to
    // bring the processor's timer back. The interval expected below is 1000 / 30, cut to 33 ms.
    EXPECT_TRUE (timer.isTimerRunning());
    EXPECT_EQ (timer.getTimerInterval(), 1000 / 30) << "no editor: the configuration rate";
}

TEST_F (EditorFixture, StateRestoredOffTheMessageThreadRefreshesTheCabinetOnIt)
{
    auto& e = openEditor();
    // Written straight into the atomic, so the editor can learn of the new choice only through the
    // onSetStateUpdate hook.
    processor->cabIrValue.store (1);
    std::thread other ([this] { processor->onSetStateUpdate(); });
    // After the join the hook has returned, yet this thread has run no messages since. The button
    // must therefore still show 0, whatever the thread timing; the change arrives once messages
    // are pumped.
    other.join();
    EXPECT_EQ (e.cabMenuButton.shownChoice, 0) << "nothing touched from the other thread";
    pumpMessagesUntil ([&] { return e.cabMenuButton.shownChoice == 1; }, 30000);
    EXPECT_EQ (e.cabMenuButton.shownChoice, 1);

    processor->cabIrValue.store (3);
    processor->onSetStateUpdate(); // on the message thread: at once
    EXPECT_EQ (e.cabMenuButton.shownChoice, 3);
}

//==============================================================================
TEST_F (EditorFixture, ControlsSitOnTheirDesignRectanglesAtEveryWidth)
{
    // 2430 is the width the design rectangles are drawn at, where the horizontal scale is 1; the
    // others shrink or enlarge them.
    for (const int width : { 500, 1000, 2430, 5000 })
    {
        SCOPED_TRACE (width);
        auto& e = openEditorAt (width);
        ASSERT_EQ (e.getWidth(), width);
        const auto W = (float) e.getWidth(), H = (float) e.getHeight();
        // Two scales, because the height is cut to a whole pixel and its ratio can differ slightly
        // from that of the width.
        const auto sx = W / 2430.0f, sy = H / 1733.0f;
        auto design = [&] (const kd::face::DesignRect& r) { return floatRule (r.x * sx, r.y * sy, r.w * sx, r.h * sy); };

        // The lower rows are shares of the face's size. The cab button is centred on 0.905 W and
        // 0.965 H; with H = 1733 it is about 82 high and 88 wide. A fader's track is 0.92 * 0.179
        // W, and its box starts 4% of that before the track and is 108% of it long: with W = 2430,
        // about 400 for the track, 16 before it and 432 in all.
        const struct
        {
            const char* name;
            juce::Component* component;
            juce::Rectangle<int> expected;
        } rows[] = {
            { "power switch", e.powerButton.get(), design (kd::face::powerSwitch) },
            { "channel lamp", e.channelLamp.get(), design (kd::face::channelLampScale1) },
            { "pedal lamp", e.pedalLamp.get(), design (kd::face::pedalLamp) },
            { "pedal switch", e.switch1.get(), design (kd::face::switch1) },
            { "LED band", &e.backgroundLed, design (kd::face::ledBand) },
            { "gain knob", &e.gainKnob, design (kd::face::gainKnob) },
            { "background", &e.background, { 0, 0, e.getWidth(), e.getHeight() } },
            { "cab button", &e.cabMenuButton, floatRule (0.905f * W - 0.5f * 1.076f * 0.0473f * H, 0.965f * H - 0.5f * 0.0473f * H,
                                                         1.076f * 0.0473f * H, 0.0473f * H) },
            { "menu button", &e.menuButton, floatRule (0.957f * W - 0.5f * 1.0732f * 0.053f * H, 0.965f * H - 0.5f * 0.053f * H,
                                                       1.0732f * 0.053f * H, 0.053f * H) },
            { "input fader", &e.inputFader, floatRule (0.075f * W - 0.04f * 0.92f * 0.179f * W, 0.97f * H - 0.36f * 0.035f * H,
                                                       1.08f * 0.92f * 0.179f * W, 0.035f * H) },
            { "output fader", &e.outputFader, floatRule (0.328f * W - 0.04f * 0.92f * 0.179f * W, 0.97f * H - 0.36f * 0.035f * H,
                                                         1.08f * 0.92f * 0.179f * W, 0.035f * H) },
            { "input meter (mono)", &e.inputMeterL, floatRule (0.075f * W, 0.97f * H - 0.365f * 0.0032f * H, 0.179f * W, 0.0032f * H) },
        };
        for (const auto& row : rows)
        {
            SCOPED_TRACE (row.name);
            ASSERT_NE (row.component, nullptr);
            EXPECT_EQ (row.component->getBounds(), row.expected);
        }
        EXPECT_EQ (e.irList.getBounds(), e.cabMenuButton.getBounds()) << "the list lies on the cab button";
        // Without this the next openEditorAt would build its editor while the old one is still
        // alive, since the assignment deletes the old one only after the new one exists.
        editor.reset();
    }
}

TEST_F (EditorFixture, HighDensityDisplayDrawsTheSourcePicturesAndMovesTheChannelLamp)
{
    auto& e = openEditorAt (1000);
    EXPECT_FALSE (e.hiDpi);
    EXPECT_TRUE (e.background.shouldDrawResampled());

    // The open editor is moved, not made anew, so this checks that it reacts to a change of
    // display, and further down that it finds its way back.
    moveToDisplay (e, 3840, 2160, 2.0);
    ASSERT_TRUE (e.hiDpi);
    EXPECT_FALSE (e.background.shouldDrawResampled()) << "paint scales the source pictures";
    // Read again after the move, so the expected place follows whatever size the editor has now.
    const auto s = (float) e.getWidth() / 2430.0f, sy = (float) e.getHeight() / 1733.0f;
    const auto& r = kd::face::channelLampHiDpi;
    EXPECT_EQ (e.channelLamp->getBounds(), floatRule (r.x * s, r.y * sy, r.w * s, r.h * sy));

    moveToDisplay (e, 1920, 1080, 1.0);
    EXPECT_FALSE (e.hiDpi);
    EXPECT_TRUE (e.background.shouldDrawResampled());
    EXPECT_EQ (e.background.resampledImages.size(), 1);
    ASSERT_NE (e.background.resampledImages[0], nullptr);
    EXPECT_EQ (e.background.resampledImages[0]->getWidth(), e.getWidth()) << "copies at the editor's scale";
}

TEST_F (EditorFixture, ProcessorOpensTheFaceOnceTheEditorIsRegistered)
{
    // With no factory set, the processor falls back to JUCE's generic editor.
    OrvixProcessor::setEditorFactory (nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> generic (processor->createEditor());
    EXPECT_NE (dynamic_cast<juce::GenericAudioProcessorEditor*> (generic.get()), nullptr);
    generic.reset();

    kd::registerProductEditor();
    std::unique_ptr<juce::AudioProcessorEditor> face (processor->createEditor());
    EXPECT_NE (dynamic_cast<OrvixEditor*> (face.get()), nullptr);
    face.reset();
    // Puts the static factory back to none, so later tests do not depend on this one having run.
    OrvixProcessor::setEditorFactory (nullptr);
}

TEST_F (EditorFixture, PressesAcrossEveryControlReachThatControl)
{
    for (const int width : { 500, 1000, 2430 })
    {
        SCOPED_TRACE (width);
        auto& e = openEditorAt (width);
        // Target gives the box to press in, expected the component that must receive the press.
        // They differ for the cab button, which is covered by its list. The knob's inset of 0.35
        // keeps the presses within the middle 30% of its box.
        const struct
        {
            const char* name;
            juce::Component* target;
            juce::Component* expected;
            float inset; // share of the box kept away from its edge
        } rows[] = {
            { "power switch", e.powerButton.get(), e.powerButton.get(), 0.2f },
            { "pedal switch", e.switch1.get(), e.switch1.get(), 0.2f },
            { "gain knob", &e.gainKnob, &e.gainKnob, 0.35f },
            { "input fader", &e.inputFader, &e.inputFader, 0.2f },
            { "output fader", &e.outputFader, &e.outputFader, 0.2f },
            { "cab button (its list lies on it)", &e.cabMenuButton, &e.irList, 0.2f },
            { "menu button", &e.menuButton, &e.menuButton, 0.2f },
        };
        for (const auto& row : rows)
        {
            SCOPED_TRACE (row.name);
            const auto box = row.target->getBounds().toFloat();
            // Nine points, three by three: with an inset of 0.2 they lie at 20%, 50% and 80% of
            // the width and of the height.
            for (const auto fx : { row.inset, 0.5f, 1.0f - row.inset })
                for (const auto fy : { row.inset, 0.5f, 1.0f - row.inset })
                {
                    const juce::Point<int> p ((int) (box.getX() + fx * box.getWidth()), (int) (box.getY() + fy * box.getHeight()));
                    auto* hit = e.getComponentAt (p);
                    // A hit on a child of the control counts too, as a control may be built from
                    // inner components that take the press.
                    EXPECT_TRUE (hit == row.expected || (hit != nullptr && row.expected->isParentOf (hit)))
                        << "at " << p.toString() << " found " << (hit != nullptr ? hit->getName() : juce::String ("nothing"));
                }
        }
        editor.reset();
    }
}

TEST_F (EditorFixture, ListStaysBehindTheVeilAndPopups)
{
    auto& e = openEditor();
    const auto listIndex = e.getIndexOfChildComponent (&e.irList);
    // A higher child index is drawn and hit in front, so the list must come directly after the
    // button it covers.
    EXPECT_EQ (listIndex, e.getIndexOfChildComponent (&e.cabMenuButton) + 1);
    // The casts give the braced list one common element type; the three members have different
    // classes.
    for (juce::Component* above : { static_cast<juce::Component*> (&e.veil), static_cast<juce::Component*> (&e.irErrorPopup),
                                    static_cast<juce::Component*> (&e.unsupportedFilePopup) })
        EXPECT_GT (e.getIndexOfChildComponent (above), listIndex) << above->getName();

    e.showIrErrorPopup ("File too long");
    const auto centre = e.irList.getBounds().getCentre();
    EXPECT_NE (e.getComponentAt (centre), &e.irList) << "the veil takes the press";
}

TEST_F (EditorFixture, StereoInputShowsTheSecondMeterAndMovesTheFirst)
{
    auto& e = openEditorAt (1000);
    auto& state = processor->getGuiState();
    // Remembered from the mono layout, to show that the meter moves up for stereo and returns to
    // the same pixel afterwards.
    const auto monoY = e.inputMeterL.getY();
    EXPECT_FALSE (e.inputMeterR.isVisible());

    // The second meter needs both: two input channels and the mono mode switched off. The editor
    // reacts to the property change directly, so no messages are pumped before the checks.
    state.setProperty (kd::ids::numInputChannels, 2, nullptr);
    state.setProperty (kd::ids::monoInputMode, false, nullptr);
    EXPECT_TRUE (e.inputStereo);
    EXPECT_TRUE (e.inputMeterR.isVisible());
    const auto H = (float) e.getHeight(), A = 0.0032f * H, M = 0.97f * H;
    // On a face 1000 pixels high A is 3.2 and M is 970: the first meter starts at 966 and the
    // second at 971, one either side of the middle line.
    EXPECT_EQ (e.inputMeterL.getY(), (int) std::floor (M - 1.195f * A));
    EXPECT_LT (e.inputMeterL.getY(), monoY);
    EXPECT_EQ (e.inputMeterR.getY(), (int) std::floor (M + 0.53f * A));

    state.setProperty (kd::ids::monoInputMode, true, nullptr);
    EXPECT_FALSE (e.inputMeterR.isVisible());
    EXPECT_EQ (e.inputMeterL.getY(), monoY);
}

//==============================================================================
TEST_F (EditorFixture, PowerFadesTheLampsAndReversesMidFade)
{
    // Despite its name, the Bypass parameter is 1 for power on and 0 for power off. Setting it
    // before the editor opens makes the lamps start dark, with no fade under way.
    setParameter (*processor, "Bypass", 0.0f);
    auto& e = openEditor();
    EXPECT_FLOAT_EQ (e.channelLamp->getAlpha(), 0.0f);
    EXPECT_FLOAT_EQ (e.backgroundLed.getAlpha(), 0.0f);

    setParameter (*processor, "Bypass", 1.0f);
    pumpMessagesUntil ([&] { return e.lampFade.fading; }, 30000);
    // The counts below start from the beginning of the fade. One extra timer tick would shift the
    // lamp by 1/32, about 0.03, which is more than the tolerance.
    e.stopTimer(); // ticks are driven by hand from here
    ASSERT_TRUE (e.lampFade.fading);

    // The lamp waits 5 ticks and then gains 1/32 per tick, so after 23 ticks it is at 18/32. The
    // LED band follows 2 * ticks / 47 - 1, held at 0 while negative: at 23 ticks that is just
    // below 0, at 30 it is about 0.28.
    const struct
    {
        int ticks;
        float lamp, led;
    } table[] = { { 5, 0.0f, 0.0f }, { 6, 1.0f / 32.0f, 0.0f }, { 23, 18.0f / 32.0f, 0.0f }, { 30, 25.0f / 32.0f, 2.0f * 30 / 47 - 1 } };
    // Carried across the rows, because their tick counts are totals from the start of the fade: 5
    // ticks are run, then 1, 17 and 7 more.
    int done = 0;
    for (const auto& row : table)
    {
        for (; done < row.ticks; ++done)
            e.tick();
        SCOPED_TRACE (row.ticks);
        // JUCE keeps a component's alpha in 8 bits, so the value read back can be slightly off the
        // exact fraction.
        EXPECT_NEAR (e.channelLamp->getAlpha(), row.lamp, 0.01f);
        EXPECT_NEAR (e.backgroundLed.getAlpha(), row.led, 0.01f);
    }

    // Power off now: both go back down from where they are, without a new delay.
    const auto stepBefore = e.lampFade.step;
    setParameter (*processor, "Bypass", 0.0f);
    // The timer is stopped, so waiting for the change of direction does not move the fade; the
    // next tick is the first one downwards.
    pumpMessagesUntil ([&] { return ! e.lampFade.fadeUp; }, 30000);
    e.tick();
    EXPECT_EQ (e.lampFade.step, stepBefore - 1);
    // More ticks than the 30 that raised the lamps, so the fade reaches its end and must stay at 0
    // beyond it.
    for (int i = 0; i < 60; ++i)
        e.tick();
    EXPECT_FLOAT_EQ (e.channelLamp->getAlpha(), 0.0f);
    EXPECT_FLOAT_EQ (e.backgroundLed.getAlpha(), 0.0f);
    EXPECT_FALSE (e.pedalLamp->isOn) << "no pedal lamp without power";
}

TEST_F (EditorFixture, ChannelLampShowsTheChannelThatPlays)
{
    auto& e = openEditor();
    // Both sides of each limit: a gain of exactly 3 already belongs to the second channel and
    // exactly 6 to the third.
    const struct
    {
        float gain;
        int frame;
    } cases[] = { { 2.99f, 0 }, { 3.0f, 1 }, { 5.99f, 1 }, { 6.0f, 2 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.gain);
        setParameter (*processor, "Amp-Gain", c.gain);
        pumpMessagesFor (10);
        EXPECT_EQ (e.channelLamp->frameIndex, c.frame);
        // Compared with the value the processor really holds, so lamp and sound agree even if the
        // parameter adjusted the gain it was given.
        EXPECT_EQ (e.channelLamp->frameIndex, kd::face::channelForGain (processor->apvts.getRawParameterValue ("Amp-Gain")->load()));
    }
}

TEST_F (EditorFixture, PeaksDriveTheMetersWithClipAndHold)
{
    auto& e = openEditor();
    auto& state = processor->getGuiState();
    // The GUI state is the only link between peaks and meters here: setting a property stands for
    // a display refresh and updates the meter at once.
    state.setProperty (kd::ids::inputPeakL, 0.5f, nullptr);
    state.setProperty (kd::ids::outputPeakL, 1.0f, nullptr);
    EXPECT_FLOAT_EQ (e.inputMeterL.level, 0.5f);
    EXPECT_FLOAT_EQ (e.outputMeterL.level, 1.0f);
    EXPECT_TRUE (e.outputMeterL.clip);
    EXPECT_FALSE (e.inputMeterL.clip);

    // The peak drops by 0.8, but the meter shows only a step of 0.05 down, from 1 to 0.95, and the
    // clip mark outlasts the peak that set it.
    state.setProperty (kd::ids::outputPeakL, 0.2f, nullptr);
    EXPECT_FLOAT_EQ (e.outputMeterL.level, 0.95f);
    EXPECT_TRUE (e.outputMeterL.clip) << "held";
    EXPECT_EQ (e.outputMeterL.clipHold, 58);
}

//==============================================================================
TEST_F (EditorFixture, AccessibilityTextsFocusOrderAndParameterIndices)
{
    auto& e = openEditor();
    const auto& texts = *e.orvixTooltipTexts;
    // The rows refer into the editor's own texts, so they hold only while it is open. The cab
    // button and the list lying on it share one set of texts.
    const struct
    {
        const char* control;
        juce::Component* component;
        const TooltipRow& row;
    } rows[] = {
        { "pedal switch", e.switch1.get(), texts.pedal },     { "menu button", &e.menuButton, texts.menu },
        { "gain knob", &e.gainKnob, texts.gain },             { "power switch", e.powerButton.get(), texts.power },
        { "cab button", &e.cabMenuButton, texts.cabMenu },    { "IR list", &e.irList, texts.cabMenu },
        { "input fader", &e.inputFader, texts.inputLevel },   { "output fader", &e.outputFader, texts.outputLevel },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.control);
        EXPECT_EQ (r.component->getName(), r.row.name);
        EXPECT_EQ (r.component->getDescription(), r.row.description);
        EXPECT_EQ (r.component->getHelpText(), r.row.helpText);
    }

    const struct
    {
        juce::Component* component;
        int order;
    } focus[] = { { &e.gainKnob, 1 },
                  { e.powerButton.get(), 2 },
                  { e.switch1.get(), 3 },
                  { &e.inputFader, 5 },
                  { &e.outputFader, 6 },
                  { &e.recorderControls.startRecordingButton, 7 },
                  { &e.recorderControls.recordingFolderButton, 8 },
                  { &e.metronomeControls.metronomeButton, 9 },
                  { &e.tunerControls.tunerButton, 10 },
                  { &e.irList, 11 },
                  { &e.menuButton, 12 } };
    // This order is what keyboard and screen-reader users step through; a new control needs a free
    // number here as well as in the editor.
    for (const auto& f : focus)
        EXPECT_EQ (f.component->getExplicitFocusOrder(), f.order) << f.component->getName();
    EXPECT_EQ (e.switch2, nullptr) << "no second switch, so no order 4";

    // Indices are looked up by id, so reordering the parameters does not break the test. The id
    // must exist, as the result is used without a null check. -1 is the answer for a control that
    // reports no parameter.
    auto indexOf = [this] (const char* id) { return processor->apvts.getParameter (id)->getParameterIndex(); };
    const struct
    {
        const char* name;
        juce::Component* component;
        int index;
    } parameters[] = {
        { "gain knob", &e.gainKnob, indexOf ("Amp-Gain") },           { "input fader", &e.inputFader, indexOf ("Input-Volume") },
        { "output fader", &e.outputFader, indexOf ("Output-Volume") }, { "power switch", e.powerButton.get(), indexOf ("Bypass") },
        { "pedal switch", e.switch1.get(), -1 },                      { "menu button", &e.menuButton, -1 },
    };
    for (const auto& p : parameters)
        EXPECT_EQ (e.getControlParameterIndex (*p.component), p.index) << p.name;
}

TEST_F (EditorFixture, PressOnTheBareFaceClosesTheBurgerMenu)
{
    auto& e = openEditorAt (1000);
    e.showBurgerMenu();
    ASSERT_TRUE (e.burgerMenu.isVisible());
    const juce::Point<float> bare (0.05f * (float) e.getWidth(), 0.5f * (float) e.getHeight());
    // Makes sure the spot really is bare: if a control were ever moved there, the test would stop
    // here instead of pressing the wrong thing.
    ASSERT_EQ (e.getComponentAt (bare.roundToInt()), &e.background);
    // The event is handed directly to the editor's handler, without a window. Its position is
    // relative to the background, which fills the face from 0, 0, so it is the same in both.
    e.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), bare, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                   &e.background, &e.background, juce::Time::getCurrentTime(), bare, juce::Time::getCurrentTime(), 1,
                                   false));
    EXPECT_FALSE (e.burgerMenu.isVisible());
}

// A press anywhere in the program closes the open menu: on another control of
// the face, or in another of the program's windows.
TEST_F (EditorFixture, PressOnAControlOrAnotherWindowClosesTheBurgerMenu)
{
    auto& e = openEditorAt (1000);
    DesktopHost host (e.getWidth(), e.getHeight());
    DesktopHost otherWindow (200, 100);
    // The host only shows the editor; the fixture keeps owning it.
    host.root().addAndMakeVisible (e);
    // At 0, 0 the editor's coordinates are also the window's, so the knob's centre can be used as
    // the place to click.
    e.setTopLeftPosition (0, 0);

    const struct
    {
        const char* name;
        DesktopHost* window;
        juce::Point<float> where;
    } presses[] = {
        { "gain knob", &host, e.gainKnob.getBounds().getCentre().toFloat() },
        { "other window", &otherWindow, { 100.0f, 50.0f } },
    };
    for (const auto& p : presses)
    {
        SCOPED_TRACE (p.name);
        e.showBurgerMenu();
        ASSERT_TRUE (e.burgerMenu.isVisible());
        p.window->click (p.where);
        EXPECT_FALSE (e.burgerMenu.isVisible());
        // Time moves on and the pointer leaves the window, so the next round's press starts from a
        // clean state.
        p.window->advanceClock (1000);
        p.window->leave();
    }

    // Closed, the menu stays closed whatever is pressed.
    host.click (e.gainKnob.getBounds().getCentre().toFloat());
    EXPECT_FALSE (e.burgerMenu.isVisible());
    host.leave();
    // The editor outlives both windows, which end with this test while TearDown deletes it later,
    // so it is taken out while its parent still exists.
    host.root().removeChildComponent (&e);
}
