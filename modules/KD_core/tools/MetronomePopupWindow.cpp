/*
 * Builds, wires, paints and lays out the metronome panel and the speed trainer's row. A user's
 * action reaches a handler installed by setLambdas, which updates the panel and calls one of the
 * public callbacks; the owner answers through showTempo, showPlaying and the beats field. The
 * tempo has two editable views, the fader and the number, which set each other, and the fader's
 * handler also refreshes the minus and plus buttons. Positions are fractions of floatBounds, so
 * both windows scale with their size. The trainer row works the same way, with its tick box
 * deciding what is enabled and how it is coloured.
 */
#include "modules/KD_core/tools/MetronomePopupWindow.h"
#include "modules/KD_core/tools/TunerWindow.h"

MetronomePopupWindow::MetronomePopupWindow()
{
    drawLogo = false;

    const auto& t = *tooltipTexts;
    t.bpm.applyTo (bpmSlider);
    t.bpm.applyTo (bpmFader);
    t.increaseBpm.applyTo (bpmPlusButton);
    t.decreaseBpm.applyTo (bpmMinusButton);
    t.tapTempo.applyTo (tapTempoButton);
    t.start.applyTo (playButton);
    t.stop.applyTo (pauseButton);
    t.decreaseBeats.applyTo (beatsMinusButton);
    t.increaseBeats.applyTo (beatsPlusButton);
    t.metronomeVolume.applyTo (volumeSlider);
    t.note.applyTo (noteButton);
    t.speedTrainer.applyTo (trainerButton);
    t.metronomeTone.applyTo (soundButton);
    t.metronomeVolumeButton.applyTo (volumeButton);

    // Called from this constructor because a virtual call made in the base constructor would not
    // reach this override.
    addComponents();
    // Added after the controls, so it lies over them once shown; adding it this way does not make
    // it visible.
    addChildComponent (veil);
    setLambdas();
    setWantsKeyboardFocus (true);
    setPaintingIsUnclipped (true);

    updateTempoButtons (120);
    updateBeatsDisplay();
}

MetronomePopupWindow::~MetronomePopupWindow() = default;

void MetronomePopupWindow::addComponents()
{
    addAndMakeVisible (bpmTextLabel);
    addAndMakeVisible (bpmValueLabel);
    addAndMakeVisible (bpmSlider); // over the number: it takes the mouse
    addAndMakeVisible (tapTempoButton);
    addAndMakeVisible (playButton);
    // Shares its place with the play button and starts hidden; showPlaying swaps the two.
    addChildComponent (pauseButton);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &bpmFader, &bpmMinusButton, &bpmPlusButton, &beatDots, &beatsLabel,
                                                                        &beatsTextLabel, &beatsMinusButton, &beatsPlusButton, &noteButton,
                                                                        &trainerButton, &soundButton, &volumeButton })
        addAndMakeVisible (c);
    addChildComponent (volumeSlider);

    setQuitButton (new TunerQuitButton());

    // An interval of 0 makes the fader continuous, so it can rest at 120.7; the handlers cast to
    // int and report 120.
    bpmFader.setRange (40.0, 300.0, 0.0);
    // Asynchronous, so a notification for this first value arrives after the constructor, when
    // setLambdas has installed the handler.
    bpmFader.setValue (120.0, juce::sendNotificationAsync);
    volumeSlider.setRange (-24.0, 12.0, 0.0);
    volumeSlider.setValue (0.0, juce::sendNotificationAsync);
    bpmSlider.attachValueLabel (&bpmValueLabel);

    const auto& c = *metronomeColours;
    bpmValueLabel.setColour (juce::Label::textColourId, c[9]);
    for (auto* label : { &bpmTextLabel, &beatsTextLabel, &beatsLabel })
        label->setColour (juce::Label::textColourId, c[0]);
}

void MetronomePopupWindow::setLambdas()
{
    tapTempoButton.onClick = [this] { tapTempoButtonClicked(); };

    playButton.onClick = [this]
    {
        // The buttons swap before the owner is told, so anything the owner shows in answer comes
        // last and stands.
        showPlaying (true);
        playButtonClicked();
    };
    pauseButton.onClick = [this]
    {
        showPlaying (false);
        pauseButtonClicked();
    };

    beatsPlusButton.onClick = [this]
    {
        // The panel does not change beats itself. The owner has to store the accepted count in
        // beats before this callback returns, because the display is refreshed from that field
        // right after it: from 4, the callback gets 5, and the label shows 5 only if beats was
        // set.
        beatsButtonClicked (beats + 1);
        updateBeatsDisplay();
    };
    beatsMinusButton.onClick = [this]
    {
        beatsButtonClicked (beats - 1);
        updateBeatsDisplay();
    };

    beatDots.accentDotClicked = [this] (int index) { accentDotClicked (index); };

    // Only puts out the trainer button's light, without calling trainerButtonClicked. The handlers
    // hold copies of this lambda, which is fine as it captures nothing but this.
    auto unlightTrainer = [this]
    {
        trainerButton.active = false;
        trainerButton.updateIcon();
        trainerButton.repaint();
    };

    noteButton.onClick = [this, unlightTrainer]
    {
        closeVolumeSlider();
        unlightTrainer();
        noteButtonClicked();
    };
    trainerButton.onClick = [this]
    {
        closeVolumeSlider();
        // Toggled before the callback, so the owner can read the new state from active.
        trainerButton.active = ! trainerButton.active;
        trainerButton.updateIcon();
        trainerButton.repaint();
        trainerButtonClicked();
    };
    soundButton.onClick = [this, unlightTrainer]
    {
        closeVolumeSlider();
        unlightTrainer();
        soundButtonClicked();
    };
    volumeButton.onClick = [this, unlightTrainer]
    {
        // The slider's visibility is the state that counts, and the button's light follows it.
        // closeVolumeSlider keeps the same pairing.
        const bool show = ! volumeSlider.isVisible();
        volumeSlider.setVisible (show);
        volumeButton.active = show;
        volumeButton.updateIcon();
        volumeButton.repaint();
        unlightTrainer();
        volumeButtonClicked();
    };

    // Fader and number set each other, and the exchange ends because a juce::Slider sends nothing
    // when its value does not change. Moving the fader from 100 to 120.7 sets the number to 120,
    // whose handler sets the fader to 120.0; that runs this handler once more, the number is
    // already 120, and it stops. The owner may therefore hear the same tempo more than once.
    bpmFader.onValueChange = [this]
    {
        const int v = (int) bpmFader.getValue();
        bpmSlider.setValue ((double) v, juce::sendNotificationAsync);
        bpmSliderValueChanged (v);
        updateTempoButtons (v);
    };
    // Does not touch the minus and plus buttons: they are refreshed by the fader's handler when
    // the new value reaches it.
    bpmSlider.onValueChangeExtra = [this]
    {
        const int v = (int) bpmSlider.getValue();
        bpmFader.setValue ((double) v, juce::sendNotificationAsync);
        bpmSliderValueChanged (v);
    };

    volumeSlider.onValueChange = [this] { volumeValueChanged ((float) volumeSlider.getValue()); };
    // Both buttons go through the fader, so its handler updates the number, the owner and the
    // buttons in one path.
    bpmMinusButton.onClick = [this] { bpmFader.setValue (bpmFader.getValue() - 1.0, juce::sendNotificationAsync); };
    bpmPlusButton.onClick = [this] { bpmFader.setValue (bpmFader.getValue() + 1.0, juce::sendNotificationAsync); };
}

void MetronomePopupWindow::updateTempoButtons (int bpm)
{
    // Minus needs at least 41 so that a whole step stays at or above 40; at 300 only minus is left
    // enabled.
    bpmMinusButton.setEnabled (bpm >= 41);
    bpmPlusButton.setEnabled (bpm < 300);
}

void MetronomePopupWindow::showTempo (int bpm)
{
    bpm = juce::jlimit (40, 300, bpm);
    bpmFader.setValue ((double) bpm, juce::dontSendNotification);
    bpmSlider.showValueSilently (bpm);
    // The silent updates above do not run the fader's handler, so the buttons have to be refreshed
    // here.
    updateTempoButtons (bpm);
    bpmFader.repaint();
}

void MetronomePopupWindow::showPlaying (bool playing)
{
    // The start and stop buttons take turns in one place. The keyboard focus
    // goes from the one that hides to the one that shows, so that a second
    // Space stops what the first started (hidden with the focus, a button
    // would leave it to the whole popup).
    juce::Component& hiding = playing ? static_cast<juce::Component&> (playButton) : pauseButton;
    juce::Component& showing = playing ? static_cast<juce::Component&> (pauseButton) : playButton;
    // Read before anything is hidden, since hiding a focused component takes the focus away from
    // it.
    const auto hadFocus = hiding.hasKeyboardFocus (true);
    // Made visible before the focus moves, because a component that is not showing cannot take the
    // keyboard focus.
    showing.setVisible (true);
    if (hadFocus)
        showing.grabKeyboardFocus();
    hiding.setVisible (false);
    if (! playing)
        beatDots.clearDots();
}

void MetronomePopupWindow::updateBeatsDisplay()
{
    if (beats <= 2)
        beatsMinusButton.setEnabled (false);
    else if (beats >= 13)
        beatsPlusButton.setEnabled (false);
    else
    {
        beatsMinusButton.setEnabled (true);
        beatsPlusButton.setEnabled (true);
    }
    beatsLabel.setText (juce::String (beats), juce::dontSendNotification);
}

void MetronomePopupWindow::closeVolumeSlider()
{
    if (! volumeSlider.isVisible())
        return;
    volumeButton.active = false;
    volumeButton.updateIcon();
    volumeButton.repaint();
    volumeSlider.setVisible (false);
}

// Clicks on child controls go to those controls, so this handles clicks on the panel's own
// surface.
void MetronomePopupWindow::mouseUp (const juce::MouseEvent& e)
{
    juce::Component::mouseUp (e);
    backgroundClicked();
    closeVolumeSlider();
}

void MetronomePopupWindow::stepTempo (int delta)
{
    // The cast drops a fraction left by dragging: 120.7 + 10 gives 130. The fader's range limits
    // the result, so 45 - 10 ends at 40, and the notification carries it to the number and the
    // owner.
    bpmFader.setValue ((double) (int) (bpmFader.getValue() + (double) delta), juce::sendNotificationAsync);
}

bool MetronomePopupWindow::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Returning false leaves the key to other handlers, so Alt combinations are not swallowed.
    if (mods.isAltDown())
        return false;

    const auto code = key.getKeyCode();
    const auto character = key.getTextCharacter();

    if (code == 't' || code == 'T' || character == 't' || character == 'T')
    {
        // Ctrl+T belongs to others
        if (mods.isCtrlDown() || mods.isCommandDown())
            return false;
        // Goes through the button, so the key takes the same path as a mouse click and ends in
        // tapTempoButtonClicked.
        tapTempoButton.triggerClick();
        return true;
    }

    // Plain keys step by 10 and Ctrl or Command by 1: from 120, plus gives 130 or 121.
    const int step = (mods.isCtrlDown() || mods.isCommandDown()) ? 1 : bigTempoStep;
    if (code == '-' || character == '-' || code == juce::KeyPress::numberPadSubtract)
    {
        stepTempo (-step);
        return true;
    }
    // The unshifted '=' counts as plus too, so Shift is not needed where both share a key.
    if (code == '=' || code == '+' || character == '=' || character == '+' || code == juce::KeyPress::numberPadAdd)
    {
        stepTempo (step);
        return true;
    }
    return false;
}

void MetronomePopupWindow::paint (juce::Graphics& g)
{
    KDPopupWindow::paint (g);

    // The line is 1% of the height but at most 1 unit thick: 0.8 at a height of 80, 1 at 400.
    const auto t = juce::jmin (0.01f * floatBounds.getHeight(), 1.0f);
    const auto area = contentArea;
    // The stroke is centred on this rectangle, so it is moved in by half its thickness to stay
    // inside contentArea. jmax keeps the size from going negative in a tiny window.
    const juce::Rectangle<float> outline { area.getX() + 0.5f * t, area.getY() + 0.5f * t, juce::jmax (0.0f, area.getWidth() - t),
                                           juce::jmax (0.0f, area.getHeight() - t) };
    g.setColour ((*metronomeColours)[41]);
    g.drawRoundedRectangle (outline, cornerSize, t);
}

void MetronomePopupWindow::layoutQuitButton()
{
    if (quitButton == nullptr)
        return;
    const auto W = floatBounds.getWidth();
    const auto s = 0.039f * W;
    // The button hangs over the top right corner. For W = 1000, s is 39: it starts about 10 units
    // inside the right edge and reaches about 7 below the top, with the rest outside.
    quitButton->setFloatBounds (floatBounds.getX() + W - 0.26f * s, floatBounds.getY() - 0.82f * s, s, s);
    // Called directly because juce::Component calls resized only when the integer size changes,
    // which a move or a fractional change need not do.
    quitButton->resized();
}

void MetronomePopupWindow::layoutComponents()
{
    const auto X = floatBounds.getX(), Y = floatBounds.getY(), W = floatBounds.getWidth(), H = floatBounds.getHeight();
    const auto L = 0.135f * W;
    // Left edge of the beat counter: the BEATS caption runs from L to L + 0.306 H, and a gap of
    // 0.01 W follows.
    const auto B = 0.145f * W + 0.306f * H;
    const auto font = (*metronomeFont)[1];

    // Takes centres relative to the window's corner, not absolute positions; placeLabel does the
    // same and passes the font on.
    auto place = [X, Y] (FloatPrecisionPositioner& c, float cx, float cy, float w, float h)
    { c.setFloatBoundsFromCentre (X + cx, Y + cy, w, h); };
    auto placeLabel = [X, Y, &font] (FloatPrecisionLabel& c, float cx, float cy, float w, float h)
    { c.setFloatBoundsFromCentre (font, X + cx, Y + cy, w, h); };

    // The number's slider and its label have to keep the same rectangle, since the slider takes
    // the mouse for the label beneath it.
    place (bpmSlider, L + 0.18f * H, 0.2f * H, 0.36f * H, 0.18f * H);
    placeLabel (bpmValueLabel, L + 0.18f * H, 0.2f * H, 0.36f * H, 0.18f * H);
    placeLabel (bpmTextLabel, L + 0.46625f * H - 0.012f * W, 0.2295f * H, 0.2125f * H, 0.085f * H);
    // The centre is set back by half the width, which puts the right edge at 0.855 W, level with
    // the fader's right end.
    place (tapTempoButton, 0.855f * W - 0.255f * H, 0.2f * H, 0.51f * H, 0.15f * H);
    place (playButton, 0.505f * W, 0.2f * H, 0.29f * H, 0.29f * H);
    place (pauseButton, 0.505f * W, 0.2f * H, 0.29f * H, 0.29f * H);
    place (bpmFader, 0.5f * W, 0.413f * H, 0.71f * W, 0.13f * H);
    place (bpmMinusButton, 0.136f * W - 0.06f * H, 0.4f * H, 0.12f * H, 0.12f * H);
    place (bpmPlusButton, 0.864f * W + 0.06f * H, 0.4f * H, 0.12f * H, 0.12f * H);
    place (beatDots, 0.5f * W, 0.55f * H, 0.7171f * W, 0.16f * H);
    placeLabel (beatsTextLabel, L + 0.153f * H, 0.82f * H, 0.306f * H, 0.09f * H);
    // Minus, count and plus touch each other: for H = 400 they cover 0 to 36, 36 to 86.4 and 86.4
    // to 122.4 from B. Changing one width means moving its neighbours.
    place (beatsMinusButton, B + 0.045f * H, 0.82f * H, 0.09f * H, 0.09f * H);
    placeLabel (beatsLabel, B + 0.153f * H, 0.82f * H, 0.126f * H, 0.09f * H);
    place (beatsPlusButton, B + 0.261f * H, 0.82f * H, 0.09f * H, 0.09f * H);
    // The four icon buttons are squares of 0.195 H with gaps of 0.015 W, grouped around the middle
    // of the window, so each centre mixes a W and an H part.
    place (noteButton, 0.4775f * W - 0.2925f * H, 0.82f * H, 0.195f * H, 0.195f * H);
    place (trainerButton, 0.4925f * W - 0.0975f * H, 0.82f * H, 0.195f * H, 0.195f * H);
    place (soundButton, 0.5075f * W + 0.0975f * H, 0.82f * H, 0.195f * H, 0.195f * H);
    place (volumeButton, 0.5225f * W + 0.2925f * H, 0.82f * H, 0.195f * H, 0.195f * H);
    place (volumeSlider, 0.5225f * W + 0.6435f * H, 0.82f * H, 0.4095f * H, 0.06825f * H);
}

//==============================================================================
MetronomeTrainerTickToggleButton::MetronomeTrainerTickToggleButton()
{
    tickPath.preallocateSpace (12);
}

void MetronomeTrainerTickToggleButton::resized()
{
    const auto b = floatBounds;
    const auto x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
    const auto e = 0.23f * h;
    // Without clearing, each new size would add another tick to the old one.
    tickPath.clear();
    // For a 100 by 100 box at the origin the tick runs from (23, 50) down to (45, 70) and up to
    // (77, 30).
    tickPath.startNewSubPath (x + e, y + 0.5f * h);
    tickPath.lineTo (x + 0.45f * w, y + 0.93f * h - e);
    tickPath.lineTo (x + w - e, y + 0.07f * h + e);
}

void MetronomeTrainerTickToggleButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto b = floatBounds;
    const auto h = b.getHeight(), t = 0.07f * h;
    g.setColour ((*metronomeColours)[29]);
    // Moved in by half the line thickness, so the frame is not cut off at the button's edge.
    g.drawRoundedRectangle ({ b.getX() + 0.5f * t, b.getY() + 0.5f * t, juce::jmax (0.0f, b.getWidth() - t), juce::jmax (0.0f, h - t) },
                            0.05f * h, t);
    if (getToggleState())
        g.strokePath (tickPath, juce::PathStrokeType (t, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

bool MetronomeTrainerPopupWindow::escapePressed()
{
    closeWindow();
    return true;
}

MetronomeTrainerPopupWindow::MetronomeTrainerPopupWindow()
{
    drawLogo = false;
    if (quitButton != nullptr)
        quitButton->setVisible (false);

    const auto& t = *tooltipTexts;
    t.speedTrainerIncrease.applyTo (jumpSlider);
    t.speedTrainerIncreaseSecond.applyTo (jumpValueLabel);
    t.speedTrainerInterval.applyTo (intervalSlider);
    t.speedTrainerIntervalSecond.applyTo (intervalValueLabel);
    t.speedTrainerEnabled.applyTo (onTick);

    addComponents();
    setLambdas();
    // Brings the numbers, captions and colours in line with the tick box before the row is first
    // shown.
    updateEnabledState();
}

void MetronomeTrainerPopupWindow::addComponents()
{
    // Each number's slider comes after its label and so lies over it, as both get the same
    // rectangle in layoutComponents.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &increaseLabel, &bpmEveryLabel, &barsLabel, &jumpValueLabel,
                                                                        &jumpSlider, &intervalValueLabel, &intervalSlider, &onTick })
        addAndMakeVisible (c);

    for (auto* label : { &jumpValueLabel, &intervalValueLabel })
    {
        // A double click opens the editor and a single click does not; losing the focus keeps the
        // typed text.
        label->setEditable (false, true, false);
        label->setColour (juce::Label::backgroundColourId, juce::Colours::black);
    }
    jumpSlider.attachValueLabel (&jumpValueLabel);
    intervalSlider.attachValueLabel (&intervalValueLabel);
}

void MetronomeTrainerPopupWindow::setLambdas()
{
    jumpSlider.onValueChangeExtra = [this] { jumpValueChanged ((int) jumpSlider.getValue()); };
    intervalSlider.onValueChangeExtra = [this] { intervalValueChanged ((int) intervalSlider.getValue()); };
    onTick.onClick = [this]
    {
        // The owner hears of the new state first, then the row is redrawn to match.
        isOnValueChanged (onTick.getToggleState());
        updateEnabledState();
    };
}

void MetronomeTrainerPopupWindow::updateEnabledState()
{
    const bool on = onTick.getToggleState();
    // The tick box is not in this list, so it can still be used to switch the row on again.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &jumpSlider, &jumpValueLabel, &intervalSlider, &intervalValueLabel })
        c->setEnabled (on);

    const auto& c = *metronomeColours;
    for (auto* label : { &increaseLabel, &bpmEveryLabel, &barsLabel })
        label->setColour (juce::Label::textColourId, on ? c[37] : c[38]);
    for (auto* label : { &jumpValueLabel, &intervalValueLabel })
        label->setColour (juce::Label::textColourId, on ? c[39] : c[40]);
    // The background colour in paint depends on the tick box too, so the whole row is redrawn.
    repaint();
}

void MetronomeTrainerPopupWindow::paint (juce::Graphics& g)
{
    const auto b = floatBounds;
    const auto h = b.getHeight(), corner = 0.018f * h, i = 0.012f * h;
    const auto& c = *metronomeColours;
    g.setColour (c[32]);
    // Fills the whole row first; the second fill is inset by i on each side and leaves a border of
    // 1.2% of the height.
    g.fillRoundedRectangle (b, corner);
    g.setColour (onTick.getToggleState() ? c[33] : c[34]);
    g.fillRoundedRectangle ({ b.getX() + i, b.getY() + i, juce::jmax (0.0f, b.getWidth() - 2.0f * i), juce::jmax (0.0f, h - 2.0f * i) }, corner);
}

void MetronomeTrainerPopupWindow::layoutComponents()
{
    const auto X = floatBounds.getX(), Y = floatBounds.getY(), W = floatBounds.getWidth(), H = floatBounds.getHeight();
    // Row height r is the unit for all widths below, and top centres the row: for H = 100, r is 17
    // and top is Y + 41.5.
    const auto r = 0.17f * H, top = Y + 0.5f * H - 0.5f * r, gap = 0.005f * W;
    const auto font = (*metronomeFont)[1];
    // Runs from left to right, each item advancing x by its width plus a gap. The widths add up to
    // 20.4 r, or 3.468 H, and the gaps to 0.02 W, so the row fits only while W is at least about
    // 4.53 times H.
    auto x = X + 0.215f * W;

    increaseLabel.setFloatBounds (font, x, top, 8.4f * r, r);
    x += 8.4f * r + gap;
    jumpSlider.setFloatBounds (x, top, 1.8f * r, r);
    jumpValueLabel.setFloatBounds (font, x, top, 1.8f * r, r);
    x += 1.8f * r + gap;
    bpmEveryLabel.setFloatBounds (font, x, top, 5.05f * r, r);
    x += 5.05f * r + gap;
    intervalSlider.setFloatBounds (x, top, 1.8f * r, r);
    intervalValueLabel.setFloatBounds (font, x, top, 1.8f * r, r);
    x += 1.8f * r + gap;
    barsLabel.setFloatBounds (font, x, top, 3.35f * r, r);

    const auto side = 0.12f * H;
    onTick.setFloatBounds (X + 0.1f * W, Y + 0.5f * H - 0.5f * side, side, side);
}
