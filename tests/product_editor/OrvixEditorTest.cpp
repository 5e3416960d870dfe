#include "EditorTestHelpers.h"
#include "common/StandaloneProcessor.h"
#include "editor/FaceLogic.h"
#include "modules/KD_core/tools/ExternalOpener.h"

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace kd::test;

namespace
{
// A processor and its editor as the host makes them (plug-in wrapper: no
// standalone window to look for).
struct EditorFixture : ::testing::Test
{
    void SetUp() override
    {
        tolerateXErrors();
        processor = std::make_unique<OrvixProcessor>();
    }

    void TearDown() override
    {
        editor.reset();
        pumpMessagesFor (20);
        processor.reset();
    }

    OrvixEditor& openEditor()
    {
        editor = std::make_unique<OrvixEditor> (*processor);
        editor->setVisible (true); // as the host window shows it; hit tests need it
        return *editor;
    }

    // The editor on a display large enough for any width, at that width.
    OrvixEditor& openEditorAt (int width, double scale = 1.0)
    {
        processor->uiWidth = width;
        auto& e = openEditor();
        moveToDisplay (e, 8000, 6000, scale);
        e.setSize (width, (int) ((float) width * e.aspectRatio));
        return e;
    }

    std::unique_ptr<OrvixProcessor> processor;
    std::unique_ptr<OrvixEditor> editor;
};

// Gives the cabinet choice a processor may hold, with the IR folder's a.wav as
// its custom response (deleted afterwards when asked).
void giveCabChoice (OrvixProcessor& processor, int choice, const IrFolder& irs, bool deleteCustomFile, juce::File& copy)
{
    copy = irs.folder.getChildFile ("custom_copy.wav");
    irs.file ("a.wav").copyFileTo (copy);
    ASSERT_TRUE (processor.setCustomIRPath (copy.getFullPathName()));
    processor.setCabIrValue (choice);
    if (deleteCustomFile)
        copy.deleteFile();
}
} // namespace

//==============================================================================
TEST_F (EditorFixture, OpensWithinItsLimitsForAnyStoredWidthAndCabinetChoice)
{
    IrFolder irs;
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
                processor = std::make_unique<OrvixProcessor>();
                juce::File copy;
                giveCabChoice (*processor, cab.choice, irs, cab.deleted, copy);
                processor->uiWidth = width;

                auto& e = openEditor();
                if (scale > 1.0)
                    moveToDisplay (e, 1920, 1080, scale);

                EXPECT_GE (e.getWidth(), kd::face::minWidth);
                EXPECT_LE (e.getWidth(), kd::face::maxWidth);
                EXPECT_EQ (e.getHeight(), (int) ((float) e.getWidth() * kd::face::aspectRatio));
                EXPECT_EQ (e.hiDpi, scale > 1.0);
                EXPECT_EQ (processor->uiWidth, e.getWidth());

                // Button, menu item and list agree with the processor.
                EXPECT_EQ (e.cabMenuButton.shownChoice, cab.choice);
                EXPECT_EQ (processor->cabIrValue.load(), cab.choice);
                juce::Button* expectedItem = nullptr;
                switch (cab.choice)
                {
                    case 0: expectedItem = e.cabDropDownMenu.firstCabItem.get(); break;
                    case 1: expectedItem = &e.cabDropDownMenu.noCabItem; break;
                    case 3: expectedItem = e.cabDropDownMenu.secondCabItem.get(); break;
                    default: expectedItem = &e.cabDropDownMenu.loadIrItem; break;
                }
                for (auto* item : e.cabDropDownMenu.items())
                    EXPECT_EQ (item->getToggleState(), item == expectedItem) << item->getName();

                EXPECT_EQ (e.customIrFileExists, ! cab.deleted);
                EXPECT_EQ (e.customIrItem.isEnabled(), ! cab.deleted) << "a deleted file's row is disabled";
                if (cab.choice == 2 && ! cab.deleted)
                {
                    EXPECT_EQ (e.irList.getSelectedId(), 4 + e.customIrFileNames.indexOf ("custom_copy.wav"));
                }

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

    pumpMessagesFor (700);
    setParameter (*processor, "Bypass", 0.0f); // no listener left
    processor->onSetStateUpdate();            // the processor's hook no longer reaches the editor
    pumpMessagesFor (50);
    SUCCEED();
}

TEST_F (EditorFixture, DisplayRefreshesDriveTheFaceAndTheMetersWithoutTimersOfTheirOwn)
{
    auto& timer = processor->getChannelConfigTimer();
    ASSERT_TRUE (timer.isTimerRunning()) << "no editor: the processor follows its configuration on its own";

    // Without a window no refresh comes: the editor's timer stands in at 60 Hz.
    // Made as the host makes it, so that the processor knows it is open.
    kd::registerProductEditor();
    editor.reset (dynamic_cast<OrvixEditor*> (processor->createEditorIfNeeded()));
    OrvixProcessor::setEditorFactory (nullptr);
    ASSERT_NE (editor, nullptr);
    auto& e = *editor;
    e.setVisible (true);
    pumpMessagesFor (100);
    EXPECT_EQ (e.getTimerInterval(), 1000 / e.standInRateHz);
    EXPECT_FALSE (timer.isTimerRunning()) << "the editor's frames do the processor's work";

    // On the desktop the window's refreshes drive the frames; the editor's
    // timer only watches and the processor's stays stopped.
    e.addToDesktop (0);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return e.getTimerInterval() == 1000 / e.watchRateHz; }, 30000))
        << "the display's refreshes never reached the editor";
    EXPECT_FALSE (timer.isTimerRunning());

    // The meters still follow the sound at every refresh.
    processor->inputMeter.prepare ({ 48000.0, 64, 2 });
    juce::AudioBuffer<float> loud (2, 64);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (loud.getWritePointer (ch), 0.5f, 64);
    processor->inputMeter.process (juce::dsp::AudioBlock<const float> (loud));
    const auto& state = processor->getGuiState();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return (float) state.getProperty (kd::ids::inputPeakL) > 0.1f; }, 30000));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return (float) state.getProperty (kd::ids::inputPeakL) == 0.0f; }, 5000)) << "the level falls to 0";

    // Hidden (minimised alike) the refreshes do nothing; the watching timer
    // still does the frames' work at its own rate, so the meters follow the
    // sound and the processor's timer stays stopped.
    e.setVisible (false);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return e.faceHidden; }, 30000)) << "the editor never noticed it was hidden";
    EXPECT_EQ (e.getTimerInterval(), 1000 / e.watchRateHz);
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
    EXPECT_TRUE (timer.isTimerRunning());
    EXPECT_EQ (timer.getTimerInterval(), 1000 / 30) << "no editor: the configuration rate";
}

TEST_F (EditorFixture, StateRestoredOffTheMessageThreadRefreshesTheCabinetOnIt)
{
    auto& e = openEditor();
    processor->cabIrValue.store (1);
    std::thread other ([this] { processor->onSetStateUpdate(); });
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
    for (const int width : { 500, 1000, 2430, 5000 })
    {
        SCOPED_TRACE (width);
        auto& e = openEditorAt (width);
        ASSERT_EQ (e.getWidth(), width);
        const auto W = (float) e.getWidth(), H = (float) e.getHeight();
        const auto sx = W / 2430.0f, sy = H / 1733.0f;
        auto design = [&] (const kd::face::DesignRect& r) { return floatRule (r.x * sx, r.y * sy, r.w * sx, r.h * sy); };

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
        editor.reset();
    }
}

TEST_F (EditorFixture, HighDensityDisplayDrawsTheSourcePicturesAndMovesTheChannelLamp)
{
    auto& e = openEditorAt (1000);
    EXPECT_FALSE (e.hiDpi);
    EXPECT_TRUE (e.background.shouldDrawResampled());

    moveToDisplay (e, 3840, 2160, 2.0);
    ASSERT_TRUE (e.hiDpi);
    EXPECT_FALSE (e.background.shouldDrawResampled()) << "paint scales the source pictures";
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
    OrvixProcessor::setEditorFactory (nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> generic (processor->createEditor());
    EXPECT_NE (dynamic_cast<juce::GenericAudioProcessorEditor*> (generic.get()), nullptr);
    generic.reset();

    kd::registerProductEditor();
    std::unique_ptr<juce::AudioProcessorEditor> face (processor->createEditor());
    EXPECT_NE (dynamic_cast<OrvixEditor*> (face.get()), nullptr);
    face.reset();
    OrvixProcessor::setEditorFactory (nullptr);
}

TEST_F (EditorFixture, PressesAcrossEveryControlReachThatControl)
{
    for (const int width : { 500, 1000, 2430 })
    {
        SCOPED_TRACE (width);
        auto& e = openEditorAt (width);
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
            for (const auto fx : { row.inset, 0.5f, 1.0f - row.inset })
                for (const auto fy : { row.inset, 0.5f, 1.0f - row.inset })
                {
                    const juce::Point<int> p ((int) (box.getX() + fx * box.getWidth()), (int) (box.getY() + fy * box.getHeight()));
                    auto* hit = e.getComponentAt (p);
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
    EXPECT_EQ (listIndex, e.getIndexOfChildComponent (&e.cabMenuButton) + 1);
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
    const auto monoY = e.inputMeterL.getY();
    EXPECT_FALSE (e.inputMeterR.isVisible());

    state.setProperty (kd::ids::numInputChannels, 2, nullptr);
    state.setProperty (kd::ids::monoInputMode, false, nullptr);
    EXPECT_TRUE (e.inputStereo);
    EXPECT_TRUE (e.inputMeterR.isVisible());
    const auto H = (float) e.getHeight(), A = 0.0032f * H, M = 0.97f * H;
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
    setParameter (*processor, "Bypass", 0.0f);
    auto& e = openEditor();
    EXPECT_FLOAT_EQ (e.channelLamp->getAlpha(), 0.0f);
    EXPECT_FLOAT_EQ (e.backgroundLed.getAlpha(), 0.0f);

    setParameter (*processor, "Bypass", 1.0f);
    pumpMessagesUntil ([&] { return e.lampFade.fading; }, 30000);
    e.stopTimer(); // ticks are driven by hand from here
    ASSERT_TRUE (e.lampFade.fading);

    const struct
    {
        int ticks;
        float lamp, led;
    } table[] = { { 5, 0.0f, 0.0f }, { 6, 1.0f / 32.0f, 0.0f }, { 23, 18.0f / 32.0f, 0.0f }, { 30, 25.0f / 32.0f, 2.0f * 30 / 47 - 1 } };
    int done = 0;
    for (const auto& row : table)
    {
        for (; done < row.ticks; ++done)
            e.tick();
        SCOPED_TRACE (row.ticks);
        EXPECT_NEAR (e.channelLamp->getAlpha(), row.lamp, 0.01f);
        EXPECT_NEAR (e.backgroundLed.getAlpha(), row.led, 0.01f);
    }

    // Power off now: both go back down from where they are, without a new delay.
    const auto stepBefore = e.lampFade.step;
    setParameter (*processor, "Bypass", 0.0f);
    pumpMessagesUntil ([&] { return ! e.lampFade.fadeUp; }, 30000);
    e.tick();
    EXPECT_EQ (e.lampFade.step, stepBefore - 1);
    for (int i = 0; i < 60; ++i)
        e.tick();
    EXPECT_FLOAT_EQ (e.channelLamp->getAlpha(), 0.0f);
    EXPECT_FLOAT_EQ (e.backgroundLed.getAlpha(), 0.0f);
    EXPECT_FALSE (e.pedalLamp->isOn) << "no pedal lamp without power";
}

TEST_F (EditorFixture, ChannelLampShowsTheChannelThatPlays)
{
    auto& e = openEditor();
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
        EXPECT_EQ (e.channelLamp->frameIndex, kd::face::channelForGain (processor->apvts.getRawParameterValue ("Amp-Gain")->load()));
    }
}

TEST_F (EditorFixture, PeaksDriveTheMetersWithClipAndHold)
{
    auto& e = openEditor();
    auto& state = processor->getGuiState();
    state.setProperty (kd::ids::inputPeakL, 0.5f, nullptr);
    state.setProperty (kd::ids::outputPeakL, 1.0f, nullptr);
    EXPECT_FLOAT_EQ (e.inputMeterL.level, 0.5f);
    EXPECT_FLOAT_EQ (e.outputMeterL.level, 1.0f);
    EXPECT_TRUE (e.outputMeterL.clip);
    EXPECT_FALSE (e.inputMeterL.clip);

    state.setProperty (kd::ids::outputPeakL, 0.2f, nullptr);
    EXPECT_FLOAT_EQ (e.outputMeterL.level, 0.95f);
    EXPECT_TRUE (e.outputMeterL.clip) << "held";
    EXPECT_EQ (e.outputMeterL.clipHold, 58);
}

//==============================================================================
struct CabinetFixture : EditorFixture
{
    IrFolder irs;

    juce::String path (const char* name) const { return irs.file (name).getFullPathName(); }
};

TEST_F (CabinetFixture, EachCabinetActionSetsChoiceButtonAndItem)
{
    auto& e = openEditor();
    auto& menu = e.cabDropDownMenu;
    const struct
    {
        const char* name;
        juce::Button* item;
        int choice;
        int listId;
    } actions[] = { { "second cabinet", menu.secondCabItem.get(), 3, 1 },
                    { "no cabinet", &menu.noCabItem, 1, 3 },
                    { "first cabinet", menu.firstCabItem.get(), 0, 1 } };
    for (const auto& a : actions)
    {
        SCOPED_TRACE (a.name);
        a.item->triggerClick();
        pumpMessagesFor (5);
        EXPECT_EQ (processor->cabIrValue.load(), a.choice);
        EXPECT_EQ (e.cabMenuButton.shownChoice, a.choice);
        EXPECT_EQ (menu.selectedChoice, a.choice);
        EXPECT_EQ (e.irList.getSelectedId(), a.listId);
        for (auto* item : menu.items())
            EXPECT_EQ (item->getToggleState(), item == a.item);
    }

    // A chosen file loads as the custom cabinet.
    e.customIrFileChosen (juce::URL (irs.file ("b.wav")));
    EXPECT_EQ (processor->cabIrValue.load(), 2);
    EXPECT_EQ (e.cabMenuButton.shownChoice, 2);
    EXPECT_TRUE (menu.loadIrItem.getToggleState());
    EXPECT_EQ (e.customIrItem.toggle.getButtonText(), "b.wav");
    EXPECT_EQ (e.customIrFileNames, juce::StringArray ({ "a.wav", "b.wav", "c.wav", "D.WAV", "e.wav" }))
        << "every case of .wav, no other files, sorted ignoring case";
    EXPECT_EQ (e.irList.getSelectedId(), 4 + 1);

    // Choosing the loaded file again selects the custom cabinet without a reload.
    menu.firstCabItem->triggerClick();
    pumpMessagesFor (5);
    e.loadExternalIr (path ("b.wav"), false);
    EXPECT_EQ (processor->cabIrValue.load(), 2);
    EXPECT_TRUE (menu.loadIrItem.getToggleState());

    // A folder entry of the list loads that file.
    e.irList.setSelectedId (4 + 3, juce::sendNotificationSync);
    EXPECT_EQ (juce::File (processor->getCustomIRPath()).getFileName(), "D.WAV");
}

TEST_F (CabinetFixture, SteppingWrapsAndPassesFilesThatFail)
{
    auto& e = openEditor();
    e.stopTimer();
    e.loadExternalIr (path ("a.wav"), false);
    ASSERT_EQ (processor->getCustomIRPath(), path ("a.wav"));

    const struct
    {
        bool forward;
        const char* tried;
        const char* loaded; // the processor's file afterwards
        const char* message;
    } steps[] = {
        { true, "b.wav", "b.wav", "" },
        { true, "c.wav", "b.wav", "Unable to load external IR: c.wav. It is not an audio file this program reads." },
        { true, "D.WAV", "D.WAV", "" },
        { true, "e.wav", "D.WAV", "File too long: e.wav. It lasts 128000 samples at 8000 Hz (16.0 seconds); an impulse response may last at most 15 seconds." },
        { true, "a.wav", "a.wav", "" },
        { false, "e.wav", "a.wav", "File too long: e.wav. It lasts 128000 samples at 8000 Hz (16.0 seconds); an impulse response may last at most 15 seconds." },
        { false, "D.WAV", "D.WAV", "" },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (juce::String (s.forward ? "next to " : "previous to ") + s.tried);
        e.irErrorPopup.setVisible (false);
        s.forward ? e.customIrItem.nextButton.triggerClick() : e.customIrItem.previousButton.triggerClick();
        pumpMessagesFor (5);
        EXPECT_EQ (juce::File (processor->getCustomIRPath()).getFileName(), juce::String (s.loaded));
        EXPECT_EQ (processor->cabIrValue.load(), 2);

        e.tick();
        EXPECT_EQ (e.irErrorPopup.isVisible(), juce::String (s.message).isNotEmpty());
        if (juce::String (s.message).isNotEmpty())
        {
            EXPECT_EQ (e.irErrorPopup.messageLabel.getText(), juce::String (s.message));
        }
    }

    // One file only: both directions keep it.
    irs.folder.getChildFile ("single").createDirectory();
    IrFolder::writeWav (irs.folder.getChildFile ("single/only.wav"), 48000.0, 256);
    e.loadExternalIr (irs.folder.getChildFile ("single/only.wav").getFullPathName(), false);
    for (const bool forward : { true, false })
    {
        forward ? e.customIrItem.nextButton.triggerClick() : e.customIrItem.previousButton.triggerClick();
        pumpMessagesFor (5);
        EXPECT_EQ (juce::File (processor->getCustomIRPath()).getFileName(), "only.wav");
        EXPECT_TRUE (e.cabDropDownMenu.loadIrItem.getToggleState());
    }
}

TEST_F (CabinetFixture, ErrorMessagesComeOneATimeByPriorityAndUnsupportedFilesStayOut)
{
    auto& e = openEditor();
    e.stopTimer();
    e.loadExternalIr (path ("a.wav"), false);

    processor->irTooLongError = true;
    processor->irReadError = true;
    EXPECT_FALSE (processor->setCustomIRPath (path ("gone.wav"))); // raises the load flag, naming the file
    e.checkIrLoadErrors();
    EXPECT_EQ (e.irErrorPopup.messageLabel.getText(), "Unable to load external IR: gone.wav. It could not be found.");
    EXPECT_FALSE (processor->irReadError.load() || processor->irTooLongError.load()) << "all flags are cleared";
    EXPECT_TRUE (e.veil.isVisible());
    EXPECT_EQ (e.irErrorPopup.getBounds().getCentre(), e.getLocalBounds().getCentre());

    e.irErrorPopup.okButton.triggerClick();
    pumpMessagesFor (5);
    EXPECT_FALSE (e.irErrorPopup.isVisible());
    EXPECT_FALSE (e.veil.isVisible());

    // The chooser's result: a text file named .wav never reaches the processor,
    // and the message says why.
    e.customIrFileChosen (juce::URL (irs.file ("c.wav")));
    EXPECT_TRUE (e.unsupportedFilePopup.isVisible());
    EXPECT_EQ (e.unsupportedFilePopup.messageLabel.getText(), "Unsupported file type: c.wav. It is not an audio file this program reads.");
    EXPECT_EQ (processor->getCustomIRPath(), path ("a.wav"));
    e.unsupportedFilePopup.okButton.triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! e.unsupportedFilePopup.isVisible(); }, 5000));

    // A file the system does not let the program open is no unsupported type:
    // the message gives the system's words. (Root opens any file, so a folder
    // stands in: the open is refused all the same.)
    e.customIrFileChosen (juce::URL (irs.folder));
    EXPECT_FALSE (e.unsupportedFilePopup.isVisible());
    EXPECT_TRUE (e.irErrorPopup.isVisible());
    EXPECT_EQ (e.irErrorPopup.messageLabel.getText(),
               "Unable to load external IR: " + irs.folder.getFileName() + ". It is not an ordinary file (it is a folder, a device or a pipe).");
    EXPECT_EQ (processor->getCustomIRPath(), path ("a.wav"));
    e.irErrorPopup.okButton.triggerClick();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! e.irErrorPopup.isVisible(); }, 5000));
    e.customIrFileChosen (juce::URL());
    EXPECT_EQ (processor->getCustomIRPath(), path ("a.wav")) << "a cancelled chooser changes nothing";
}

// "Load IR..." of a named pipe or a link to a device: the processor's own
// checks refuse it before anything opens it, so the window never blocks (a
// reader built first would wait for a writer that never comes). A watchdog
// opens the pipe after 5 s so that a blocked chooser fails the test.
TEST_F (CabinetFixture, ChoosingAPipeOrADeviceNeverBlocksTheWindow)
{
    auto& e = openEditor();
    e.loadExternalIr (path ("a.wav"), false);
    const auto pipe = irs.folder.getChildFile ("pipe.wav");
    const auto device = irs.folder.getChildFile ("zero.wav");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (::symlink ("/dev/zero", device.getFullPathName().toRawUTF8()), 0);

    for (const auto& chosen : { pipe, device })
    {
        SCOPED_TRACE (chosen.getFileName());
        std::atomic<bool> done { false }, rescued { false };
        std::thread watchdog ([&]
                              {
                                  for (int i = 0; i < 500 && ! done; ++i)
                                      std::this_thread::sleep_for (std::chrono::milliseconds (10));
                                  if (done)
                                      return;
                                  rescued = true;
                                  if (const auto fd = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK); fd >= 0)
                                      ::close (fd);
                              });
        e.customIrFileChosen (juce::URL (chosen));
        done = true;
        watchdog.join();

        EXPECT_FALSE (rescued.load()) << "the chooser blocked on the file";
        EXPECT_TRUE (e.irErrorPopup.isVisible());
        EXPECT_TRUE (e.irErrorPopup.messageLabel.getText().endsWith ("It is not an ordinary file (it is a folder, a device or a pipe)."))
            << e.irErrorPopup.messageLabel.getText();
        EXPECT_EQ (processor->getCustomIRPath(), path ("a.wav"));
        e.irErrorPopup.setVisible (false);
    }

    pipe.deleteFile();
    device.deleteFile();
}

TEST_F (CabinetFixture, ListIndexOfAFileOutsideTheFolderSelectsNothing)
{
    auto& e = openEditor();
    e.loadExternalIr (path ("a.wav"), false);
    EXPECT_EQ (e.getCurrentIrListIndex(), 4);

    // The processor's file is elsewhere while the folder list is still the old one.
    const auto elsewhere = juce::File::createTempFile ("elsewhere.wav");
    IrFolder::writeWav (elsewhere, 48000.0, 256);
    ASSERT_TRUE (processor->setCustomIRPath (elsewhere.getFullPathName()));
    EXPECT_EQ (e.getCurrentIrListIndex(), -1) << "never 3, the \"No Cab\" row";
    elsewhere.deleteFile();
}

//==============================================================================
TEST_F (EditorFixture, AccessibilityTextsFocusOrderAndParameterIndices)
{
    auto& e = openEditor();
    const auto& texts = *e.orvixTooltipTexts;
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
    for (const auto& f : focus)
        EXPECT_EQ (f.component->getExplicitFocusOrder(), f.order) << f.component->getName();
    EXPECT_EQ (e.switch2, nullptr) << "no second switch, so no order 4";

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
    ASSERT_EQ (e.getComponentAt (bare.roundToInt()), &e.background);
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
    host.root().addAndMakeVisible (e);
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
        p.window->advanceClock (1000);
        p.window->leave();
    }

    // Closed, the menu stays closed whatever is pressed.
    host.click (e.gainKnob.getBounds().getCentre().toFloat());
    EXPECT_FALSE (e.burgerMenu.isVisible());
    host.leave();
    host.root().removeChildComponent (&e);
}

//==============================================================================
// Pictures of the whole face in fixed states, against reviewed references.

TEST_F (EditorFixture, FaceMatchesItsReferencePictures)
{
    // As the application shows it: the standalone wrapper adds the recorder and
    // metronome buttons; the embedded fonts draw the labels.
    processor = asStandalone ([] { return std::make_unique<OrvixProcessor>(); });

    const auto guide = juce::ImageFileFormat::loadFrom (juce::File (KD_SOURCE_DIR).getChildFile ("resources/BinaryData/artwork/layout_guide.png"));
    ASSERT_TRUE (guide.isValid());

    const struct
    {
        const char* name;
        bool power, pedal;
        float gain;
        int cab;
        bool overlay;
    } states[] = { { "on", true, true, 4.0f, 0, false },      { "off", false, false, 4.0f, 0, false },
                   { "pedal_off", true, false, 7.5f, 3, false }, { "no_cab", true, true, 4.0f, 1, false },
                   { "overlay", true, true, 4.0f, 0, true } };
    auto shoot = [&] (int width, const char* stateName, bool power, bool pedal, float gain, int cab, bool overlay)
    {
        const auto name = "face_" + juce::String (width) + "_" + stateName;
        SCOPED_TRACE (name);
        setParameter (*processor, "Bypass", power ? 1.0f : 0.0f);
        setParameter (*processor, "Pedal", pedal ? 1.0f : 0.0f);
        setParameter (*processor, "Amp-Gain", gain);
        processor->setCabIrValue (cab);
        processor->getGuiState().setProperty (kd::ids::showReferenceImage, overlay, nullptr);

        auto& e = openEditorAt (width);
        e.setReferenceImage (guide);
        pumpMessagesFor (5);
        expectFaceMatchesReference (renderComponent (e), name);
        editor.reset();
    };

    for (const int width : { 500, 1000, 1600 })
        for (const auto& s : states)
            shoot (width, s.name, s.power, s.pedal, s.gain, s.cab, s.overlay);

    // The state the end-to-end test starts the application in; it compares a
    // capture of the window with this picture.
    shoot (1000, "e2e_start", true, false, 2.0f, 0, false);
}

// Every message the face itself shows, at the smallest face: the folder
// button's, the recorder's and the impulse-response messages, with the longest
// paths a user may have. Each shows whole: every line inside the card, none
// squeezed, the font no smaller than half its usual height, the card inside
// the face, the OK button below the lines; and the face is dimmed under it.
TEST_F (EditorFixture, EveryMessageFitsItsCardAtTheSmallestFace)
{
    processor = asStandalone ([] { return std::make_unique<OrvixProcessor>(); });
    auto& e = openEditorAt (kd::face::minWidth);
    ASSERT_EQ (e.getWidth(), kd::face::minWidth);

    const juce::String home = "/home/a-guitarist-with-a-rather-long-user-name";
    const auto riffs = home + "/Documents/Kalder Digital/_Riff ideas";
    const auto longName = juce::String ("Celestion-V30-4x12-SM57-off-axis-2in-from-the-cap-mix-B.wav");

    // Messages of the recorder and its folder button (shown in its message popup).
    juce::StringArray recorderTexts {
        "Could not open " + riffs + ": the program xdg-open could not be started.",
        "The system could not open " + riffs + " (xdg-open ended with code 4).",
        "The recordings folder " + riffs + " is a file, not a folder.",
        "The recordings folder " + riffs + " could not be created (Permission denied).",
        "The recording could not be written to " + riffs + "/riff_2026-12-17_16-32-05.wav: No space left on device.",
        "The recording could not be moved into place as " + riffs + "/riff_2026-12-17_16-32-05.ogg: Read-only file system.",
        "The recording in " + home + "/.config/Kalder Digital/TmpRec.wav could not be read: it is not a WAV recording.",
        "The recording was saved as " + riffs + "/riff_2026-12-17_16-32-05.ogg, but the folder " + home
            + "/.config/Kalder Digital/Orvix - ZEV T_Amber 100 could not be updated (Read-only file system).",
        "The file " + riffs + "/riff_2026-12-17_16-32-05.wav could not be opened for writing: Permission denied",
        "The Ogg Vorbis encoder refused a recording at 384000 Hz.",
        "The recording could not start: an earlier take in " + home + "/.config/Kalder Digital/TmpRec.wav"
            + " could not be kept aside.",
        "The recording could not start: the folder " + riffs + " could not be created: Permission denied.",
        "The recording could not start: " + home + "/.config/Kalder Digital/Orvix - ZEV T_Amber 100/TmpRec.wav cannot be written:"
            " Read-only file system.",
        "The recording could not be deleted: " + home + "/.config/Kalder Digital/Orvix - ZEV T_Amber 100/TmpRec.wav:"
            " Read-only file system.",
        "Recording is not available here.",
    };
    // A failed open of a folder reports through the real opener.
    {
        auto saved = kd::systemLauncher();
        kd::systemLauncher() = [] (const juce::StringArray&, std::function<void (int)>) { return false; };
        juce::String reported;
        kd::openWithSystem (riffs, [&] (const juce::String& m) { reported = m; });
        kd::systemLauncher() = saved;
        ASSERT_TRUE (reported.startsWith ("Could not open " + riffs + ": ")) << reported;
        recorderTexts.add (reported);
    }

    const auto quoted = longName.quoted();
    const juce::StringArray irTexts {
        kd::face::irErrorMessage (true, false, false, longName, quoted + " could not be opened: Permission denied."),
        kd::face::irErrorMessage (true, false, false, longName, quoted + " is too large (1024.0 MB; at most 512.0 MB)."),
        kd::face::irErrorMessage (false, true, false, longName,
                                  quoted + " has a damaged header: a chunk claims more bytes than the file holds."),
        kd::face::irErrorMessage (false, true, false, longName, quoted + " has 2000 channels; an impulse response has 1 to 64."),
        kd::face::irErrorMessage (false, false, true, longName,
                                  quoted + " lasts 14400001 samples at 960000 Hz (15.0 seconds); an impulse response may last at most 15 seconds."),
        kd::face::irErrorMessage (true, false, false, kd::face::irFileName ("irs/" + longName), "No file was given."),
        kd::face::unsupportedFileMessage (longName, quoted + " is not an audio file this program reads."),
    };

    const auto usualFont = [] (UnidialInfoPopupWindow& p) { return 0.12f * p.usualHeight; };
    const auto check = [&] (UnidialInfoPopupWindow& popup, const juce::String& text)
    {
        SCOPED_TRACE (text);
        auto& label = popup.messageLabel;
        EXPECT_EQ (label.getText(), text);
        EXPECT_TRUE (popup.isVisible());
        EXPECT_TRUE (e.veil.isVisible()) << "the face is dimmed under the message";
        EXPECT_TRUE (label.textFits()) << label.getLines().joinIntoString (" | ");
        EXPECT_EQ (label.getLines().joinIntoString (" ").removeCharacters (" "), text.removeCharacters (" ")) << "nothing is cut";
        EXPECT_GE (label.getFont().getHeight(), 0.5f * usualFont (popup) - 0.01f);
        EXPECT_TRUE (e.getLocalBounds().contains (popup.getBounds())) << popup.getBounds().toString();
        EXPECT_TRUE (popup.getLocalBounds().contains (label.getBounds())) << label.getBounds().toString();
        EXPECT_LE (label.getBottom(), popup.okButton.getY()) << "the lines stay above the OK button";
        EXPECT_LE (popup.okButton.getBottom(), popup.getHeight());
    };

    // For review by eye: <build>/ui_renders/product_editor/message_<n>.png.
    const auto renders = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                             .getParentDirectory().getParentDirectory().getParentDirectory()
                             .getChildFile ("ui_renders").getChildFile ("product_editor");
    renders.createDirectory();
    int shown = 0;
    const auto keepPicture = [&]
    {
        const auto file = renders.getChildFile ("message_" + juce::String (shown++) + ".png");
        file.deleteFile();
        juce::PNGImageFormat png;
        if (auto out = file.createOutputStream())
            png.writeImageToStream (e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f), *out);
    };

    for (const auto& text : recorderTexts)
    {
        e.recorderControls.showMessage (text);
        check (e.recorderControls.messagePopup, text);
        keepPicture();
        e.recorderControls.messagePopup.okButton.triggerClick();
        EXPECT_TRUE (pumpMessagesUntil ([&] { return ! e.veil.isVisible(); }, 5000)) << "closing the message lifts the dimming";
    }

    for (const auto& text : irTexts)
    {
        auto& popup = text.startsWith ("Unsupported file type") ? e.unsupportedFilePopup : e.irErrorPopup;
        popup.messageLabel.setText (text, juce::dontSendNotification);
        e.showMessagePopup (popup);
        check (popup, text);
        keepPicture();
        popup.okButton.triggerClick();
        EXPECT_TRUE (pumpMessagesUntil ([&] { return ! popup.isVisible(); }, 5000));
    }
}
