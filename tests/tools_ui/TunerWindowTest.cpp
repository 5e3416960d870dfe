/*
 * Tests the tuner window from the display up to the analyser behind it. The first tests feed
 * frequencies straight into the display and read back its note, lamp levels and arrow; the next
 * ones change the reference pitch by typing, keys and arrow buttons. The last test joins the
 * controls to an analyser and follows a window of samples through updateTuner() to the display.
 * Clicks and some slider notifications arrive through the message loop, so those tests pump
 * messages before they check the result.
 */
#include "modules/KD_core/tools/ToolControls.h"

#include "common/MessageLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Equal temperament: 12 semitones double the frequency, so 0.25 above 440 Hz gives about 446.4 Hz
// and -12 gives 220 Hz.
float pitchAt (float semitonesFromReference, float reference = 440.0f)
{
    return reference * std::pow (2.0f, semitonesFromReference / 12.0f);
}

// Goes the way a user does: a double click opens the label's editor, the text replaces the old
// value, and closing the editor commits it. A failed assertion returns from this helper but does
// not end the calling test.
void typeIntoValueEditor (FineTuneSliderExtended& slider, const juce::String& text)
{
    slider.onDoubleClick();
    auto* editor = slider.fineTuneValueLabel.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    editor->selectAll();
    editor->insertTextAtCaret (text); // typed: the input restrictions apply
    // False means the typed text is kept; true would discard it and leave the old value.
    slider.fineTuneValueLabel.hideEditor (false);
}
} // namespace

TEST (TunerComponent, LampsFramesAndArrowFollowTheDeviation)
{
    struct Case
    {
        const char* name;
        float semitones;
        int fullLamp;
        int neighbourLamp;
        float neighbourLevel;
        TunerComponent::LampFrames neighbourFrames;
        bool arrow;
    };
    // Lamps are 5 cents apart with lamp 10 in the centre. Two cents flat is 2 / 5 = 0.4 of the way
    // to lamp 9, so that lamp has level 0.4 and blends frame 2 at opacity 0.6 with the next frame
    // at 0.4. The arrow is expected for the exact pitch, and already gone at two cents off.
    const Case cases[] {
        { "exactly on the reference", 0.0f, 10, 9, 0.0f, { 0, 1.0f, 0.0f }, true },
        { "a quarter semitone sharp", 0.25f, 15, 14, 0.0f, { 0, 1.0f, 0.0f }, false },
        { "two hundredths flat", -0.02f, 10, 9, 0.4f, { 2, 0.6f, 0.4f }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new tuner for each case, so no note or lamp level carries over.
        TunerComponent tuner;
        tuner.updatePitch (pitchAt (c.semitones));

        EXPECT_EQ (tuner.noteText, "A");
        EXPECT_TRUE (tuner.isNoteShown());
        EXPECT_EQ (tuner.isArrowShown(), c.arrow);

        const auto levels = tuner.getLampLevels();
        for (int i = 0; i < TunerComponent::numLamps; ++i)
        {
            SCOPED_TRACE (i);
            if (i == c.fullLamp)
            {
                // whatever the level of the nearest lamp, it shows its brightest frame
                const auto frames = TunerComponent::framesForLevel (levels[(size_t) i]);
                EXPECT_EQ (frames.lower, 3);
                EXPECT_FLOAT_EQ (frames.lowerOpacity, 1.0f);
            }
            else if (i == c.neighbourLamp)
            {
                EXPECT_NEAR (levels[(size_t) i], c.neighbourLevel, 1.0e-3f);
                const auto frames = TunerComponent::framesForLevel (levels[(size_t) i]);
                EXPECT_EQ (frames.lower, c.neighbourFrames.lower);
                EXPECT_NEAR (frames.lowerOpacity, c.neighbourFrames.lowerOpacity, 0.01f);
                EXPECT_NEAR (frames.upperOpacity, c.neighbourFrames.upperOpacity, 0.01f);
            }
            else
            {
                // Lamps other than the nearest one and its listed neighbour must be exactly dark,
                // not just dim.
                EXPECT_EQ (levels[(size_t) i], 0.0f);
            }
        }
    }
}

// Pins the limit from both sides: after 14 silent ticks the note is still shown, and the 15th
// clears the note, the lamps and the arrow together.
TEST (TunerComponent, FifteenSilentTicksClearTheNoteFourteenDoNot)
{
    TunerComponent tuner;
    tuner.updatePitch (pitchAt (0.0f));

    for (int tick = 1; tick <= 14; ++tick)
        tuner.updatePitch (-1.0f);
    EXPECT_TRUE (tuner.isNoteShown());
    EXPECT_EQ (tuner.noteText, "A");

    tuner.updatePitch (-1.0f);
    EXPECT_FALSE (tuner.isNoteShown());
    EXPECT_EQ (tuner.noteText, "-");
    for (auto level : tuner.getLampLevels())
        EXPECT_EQ (level, 0.0f);
    EXPECT_FALSE (tuner.isArrowShown());
}

TEST (TunerComponent, VeryLowResultsNameTheirNoteAndNonFiniteResultsAreNoPitch)
{
    TunerComponent tuner;
    // The highest reference in the slider's range. The first note is B, which no low case expects,
    // so a display that kept its old note would fail.
    tuner.setReferencePitch (480.0f);
    tuner.updatePitch (pitchAt (2.0f, 480.0f));
    ASSERT_EQ (tuner.noteText, "B");

    // 42 semitones below A is D#; the signed remainder used to keep the last note
    struct Case
    {
        const char* name;
        float semitones;
        const char* note;
    };
    // Whole octaves are added until the distance from A is positive: -47 + 48 = 1 gives A sharp,
    // and -53 + 60 = 7 gives E.
    const Case lowCases[] { { "42 below", -42.0f, "Dsharp" }, { "47 below", -47.0f, "Asharp" }, { "53 below", -53.0f, "E" } };
    for (const auto& c : lowCases)
    {
        SCOPED_TRACE (c.name);
        tuner.updatePitch (pitchAt (c.semitones, 480.0f));
        EXPECT_EQ (tuner.noteText, c.note);
    }

    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        // A fresh tuner shows that a bad result does not bring up a note; further down, the same
        // value after a real pitch must not wipe the note at once.
        TunerComponent fresh;
        fresh.updatePitch (bad);
        EXPECT_FALSE (fresh.isNoteShown());
        EXPECT_EQ (fresh.noteText, "-");

        fresh.updatePitch (440.0f);
        fresh.updatePitch (bad);
        EXPECT_EQ (fresh.noteText, "A");
        EXPECT_EQ (fresh.silentTicks, 1); // counted as a silent tick, not shown
    }
}

TEST (TunerComponent, TypedReferencePitchIsClampedAndReported)
{
    struct Case
    {
        const char* typed;
        float expected;
    };
    // The range is 400 to 480 Hz, so 999 and 12 end at its limits. In "4a4x1" the letters are
    // refused as they are typed, which leaves 441.
    const Case cases[] { { "432", 432.0f }, { "999", 480.0f }, { "12", 400.0f }, { "4a4x1", 441.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        TunerComponent tuner;
        float reported = 0.0f;
        tuner.onFineTuneValueChange = [&] (float hz) { reported = hz; };

        typeIntoValueEditor (tuner.fineTuneSlider, c.typed);
        EXPECT_EQ (tuner.fineTuneSlider.getValue(), c.expected);
        EXPECT_EQ (tuner.fineTuneSlider.fineTuneValueLabel.getText(), juce::String ((int) c.expected) + " Hz");

        // the slider notifies asynchronously
        EXPECT_TRUE (kd::test::pumpMessagesUntil ([&] { return reported == c.expected; }, 30000));
        // Read after the wait, because the slider's change is delivered through the message loop.
        EXPECT_EQ (tuner.referencePitch, c.expected);
    }
}

TEST (FineTuneSliderExtended, KeysAndArrowsStepWithinTheRange)
{
    TunerComponent tuner;
    auto& slider = tuner.fineTuneSlider;
    struct Case
    {
        const char* name;
        std::function<void()> action;
        double expected;
    };
    // The rows share one slider and run in order, each starting from the value the row before
    // left: Page Down gives 479 because End went to 480 first. Moving or removing a row changes
    // what later rows should expect.
    const Case cases[] {
        { "End", [&] { EXPECT_TRUE (slider.keyPressed (juce::KeyPress (juce::KeyPress::endKey))); }, 480.0 },
        { "Page Up at the top", [&] { EXPECT_TRUE (slider.keyPressed (juce::KeyPress (juce::KeyPress::pageUpKey))); }, 480.0 },
        { "Page Down", [&] { EXPECT_TRUE (slider.keyPressed (juce::KeyPress (juce::KeyPress::pageDownKey))); }, 479.0 },
        { "Home", [&] { EXPECT_TRUE (slider.keyPressed (juce::KeyPress (juce::KeyPress::homeKey))); }, 400.0 },
        { "up arrow", [&] { slider.upButton.triggerClick(); }, 401.0 },
        { "down arrow", [&] { slider.downButton.triggerClick(); }, 400.0 },
        { "down arrow at the bottom", [&] { slider.downButton.triggerClick(); }, 400.0 },
        { "Shift+End is not ours", [&] { EXPECT_FALSE (slider.keyPressed (juce::KeyPress (juce::KeyPress::endKey, juce::ModifierKeys::shiftModifier, 0))); }, 400.0 },
        { "Delete returns to the lowest value", [&] { slider.setValue (450.0); EXPECT_TRUE (slider.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey))); }, 400.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.action();
        // triggerClick() and the slider's notification are asynchronous, so messages are pumped
        // before the value, the tuner's reference and the label are compared.
        kd::test::pumpMessagesFor (20);
        EXPECT_EQ (slider.getValue(), c.expected);
        EXPECT_EQ (tuner.referencePitch, (float) c.expected);
        EXPECT_EQ (slider.fineTuneValueLabel.getText(), juce::String ((int) c.expected) + " Hz");
    }
}

TEST (TunerControls, PopupDrivesTheAnalyserAndShowsItsResults)
{
    // Declared outside the inner block so that it outlives the controls, which hold a pointer to
    // it, and can still be read after they are destroyed.
    TunerAnalyser analyser;
    analyser.muteWhileTuning = true;
    analyser.referencePitch = 432.0f;

    juce::Component editor;
    editor.setBounds (0, 0, 1000, 600);
    int opened = 0, closed = 0;
    {
        TunerControls controls;
        controls.onPopupOpened = [&] { ++opened; };
        controls.onPopupClosed = [&] { ++closed; };
        controls.addTo (editor);
        controls.setAnalyser (&analyser);
        auto* display = controls.tunerPopup.tunerComponent;
        // Attaching the analyser brings its reference pitch into the slider.
        EXPECT_EQ (display->fineTuneSlider.getValue(), 432.0);

        // closed: no analysis
        analyser.inputSilent = false;
        // A window is marked ready while the popup is closed; updateTuner() must leave the flag
        // set, which shows that the window was not used up.
        analyser.bufferReady = true;
        controls.updateTuner();
        EXPECT_TRUE (analyser.bufferReady.load());

        controls.tunerButton.triggerClick();
        kd::test::pumpMessagesFor (20);
        EXPECT_TRUE (controls.tunerPopup.isVisible());
        EXPECT_TRUE (analyser.tunerActive.load());
        // The button takes its state from the analyser's muteWhileTuning, set to true at the top.
        EXPECT_TRUE (display->muteButton.getToggleState());
        EXPECT_EQ (opened, 1);

        // a window (every second sample at 44.1 kHz) of a 216 Hz tone: the
        // reference A, an octave below 432 Hz
        auto* window = analyser.analysisBuffer.getWritePointer (0);
        // Sample i stands for time 2i / 44100 s, an effective rate of 22050 Hz, so one period of
        // the 216 Hz tone takes about 102 samples.
        for (int i = 0; i < TunerAnalyser::windowSize; ++i)
            window[i] = 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * 216.0f * (float) (2 * i) / 44100.0f);
        controls.updateTuner();
        // A cleared flag means the window was read and the buffer can be filled again.
        EXPECT_FALSE (analyser.bufferReady.load());
        EXPECT_EQ (display->noteText, "A");
        // The detected pitch may be slightly off, so either the arrow or a deviation close to zero
        // is accepted.
        EXPECT_TRUE (display->isArrowShown() || std::abs (display->centsFraction) < 0.05f);

        // silence counts down; a ready window stays ready
        analyser.inputSilent = true;
        analyser.bufferReady = true;
        controls.updateTuner();
        EXPECT_EQ (display->silentTicks, 1);
        EXPECT_TRUE (analyser.bufferReady.load());

        display->muteButton.triggerClick();
        kd::test::pumpMessagesFor (20);
        EXPECT_FALSE (analyser.muteWhileTuning.load());
        // Sent synchronously, so the analyser can be checked on the next line without pumping
        // messages.
        display->fineTuneSlider.setValue (441.0, juce::sendNotificationSync);
        EXPECT_EQ (analyser.referencePitch, 441.0f);

        controls.closePopup();
        EXPECT_FALSE (analyser.tunerActive.load());
        EXPECT_EQ (closed, 1);

        // Opened again so that the controls are destroyed while the tuner is active: their
        // destruction, not closePopup(), has to switch it off.
        controls.openPopup();
        EXPECT_TRUE (analyser.tunerActive.load());
    }
    // the display is gone: the feed stops
    EXPECT_FALSE (analyser.tunerActive.load());
}
