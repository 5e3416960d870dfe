/*
 * Draws and wires the small controls of a metronome panel: number fields dragged or typed, faders,
 * symbol and icon buttons, and a row of beat dots. The painting code takes its geometry as
 * fractions of floatBounds, so the controls scale with their size, and most of it picks greys by
 * position from the shared palette. The number slider paints nothing itself; its mouse and value
 * callbacks drive an attached label, and text typed there comes back through setValue. Icon
 * buttons and the dot row hold plain public state, so a caller sets the field first and then calls
 * updateIcon or updateVisibleDots to show it.
 */
#include "modules/KD_core/tools/MetronomeWidgets.h"
#include "modules/KD_core/ui/ImageAssets.h"
#include "modules/KD_core/ui/KDImageAssetComponent.h"

#include <string_view>

MetronomeColours::MetronomeColours()
{
    // The position in this list is the index used by the painting code, so inserting or removing a
    // value shifts every later colour. A list that is too short still compiles and leaves its tail
    // at 0, which is black.
    static constexpr std::array<juce::uint8, size> levels {
        190, 180, 71,  91,  121, 110, 255, 200, 255, 255, 200, 255, 225, 230, //
        255, 140, 165, 190, 105, 200, 255, 255, 100, 255, 155, 204, 255, 250, //
        100, 204, 105, 115, 25,  55,  20,  120, 20,  220, 60,  240, 60,  94,
    };

    for (size_t i = 0; i < size; ++i)
        entries[i] = juce::Colour (levels[i], levels[i], levels[i]);
}

MetronomeFont::MetronomeFont()
{
    entries[0] = kd::loadEmbeddedFont ("NotoMusic_Regular_ttf");
    entries[1] = kd::loadEmbeddedFont ("Montserrat_Regular_ttf");
}

juce::Image getMetronomeImage (const char* name)
{
    struct Entry
    {
        const char* name;
        const char* resource;
    };
    static constexpr Entry table[] {
        { "metronome", "metronome_button_off_png" },
        { "metronome_hover", "metronome_button_on_png" },
        { "metronome_active_right", "metronome_active_right_png" },
        { "metronome_active_left", "metronome_button_on_png" },
        { "FaderHandle", "FaderHandle_metronome_png" },
        { "FaderHoverHandle", "FaderHandle_metronome_hover_png" },
    };

    if (name == nullptr)
        return {};

    // juce::ImageCache is shared by the whole application, so the suffix keeps a plain name such
    // as "metronome" from meeting another user's key.
    const auto hash = (juce::String (juce::CharPointer_UTF8 (name)) + "@kd_metronome_assets").hashCode64();
    if (auto cached = juce::ImageCache::getFromHashCode (hash); cached.isValid())
        return cached;

    for (const auto& entry : table)
    {
        // The string_view makes this a comparison of characters; two const char pointers would
        // compare addresses.
        if (std::string_view (entry.name) != name)
            continue;

        auto image = loadResourceImage (entry.resource);
        // A failed load is not cached, so the next call for that name tries the resource again.
        if (image.isValid())
            juce::ImageCache::addImageToCache (image, hash);
        return image;
    }
    return {};
}

//==============================================================================
MetronomeVerticalTextSlider::MetronomeVerticalTextSlider (int minimumValue, int maximumValue, int defaultValue_, int maximumDigits)
    : FloatPrecisionMinimalSlider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox),
      minimum (minimumValue),
      maximum (maximumValue),
      defaultValue (defaultValue_),
      maxDigits (maximumDigits)
{
    // The range must come before the value, because setValue clamps to the range in force and a
    // new juce::Slider starts with 0 to 10. The step of 0 allows values between whole numbers; the
    // label casts to int, so 120.7 reads 120.
    setRange ((double) minimum, (double) maximum, 0.0);
    setValue ((double) defaultValue, juce::sendNotificationAsync);
}

void MetronomeVerticalTextSlider::attachValueLabel (IlvaraLabel* label)
{
    // The label is not owned. The callbacks below capture its raw pointer and the label's own
    // callback captures this slider, so both must live as long as either can fire. They also take
    // over onValueChange and the mouse hooks, which is why other listeners belong in
    // onValueChangeExtra.
    valueLabel = label;
    if (label == nullptr)
        return;

    onDoubleClick = [this, label]
    {
        if (! isEnabled())
            return;

        label->showEditor();
        // The text editor exists only while the label is being edited, so its restrictions and
        // colours are applied again each time it opens.
        if (auto* editor = label->getCurrentTextEditor())
        {
            editor->setJustification (juce::Justification::centred);
            editor->setInputRestrictions (maxDigits, "0123456789");
            // applyColourToAllText recolours the digits already there; textColourId governs text
            // added afterwards.
            editor->applyColourToAllText ((*metronomeColours)[9]);
            editor->setColour (juce::TextEditor::textColourId, (*metronomeColours)[9]);
        }
    };

    onValueChange = [this, label]
    {
        // Without dontSendNotification the label would call onTextChange, which sets the slider
        // again.
        label->setText (juce::String ((int) getValue()), juce::dontSendNotification);
        if (onValueChangeExtra)
            onValueChangeExtra();
    };

    label->onTextChange = [this, label]
    {
        // With a range of 30 to 300, typing 5 gives 30 and typing 999 gives 300.
        const auto text = label->getText().trim();
        // an emptied field keeps the value; anything else is clamped to the range
        const int v = text.isEmpty() ? (int) getValue() : juce::jlimit (minimum, maximum, text.getIntValue());
        setValue ((double) v, juce::sendNotificationAsync);
        // the slider does not notify when the value stays, so the label is set here
        label->setText (juce::String (v), juce::dontSendNotification);
        label->setColour (juce::Label::textColourId, (*metronomeColours)[9]);
    };

    onMouseEnter = [this, label]
    {
        if (isEnabled())
            label->setColour (juce::Label::textColourId, (*metronomeColours)[10]);
    };
    onMouseExit = [this, label] { label->setColour (juce::Label::textColourId, (*metronomeColours)[9]); };
    onMouseDown = [this, label] { label->setColour (juce::Label::textColourId, (*metronomeColours)[11]); };
    onMouseUp = [this, label] { label->setColour (juce::Label::textColourId, (*metronomeColours)[9]); };

    // The label needs its first text here, since the constructor's notification is asynchronous
    // and is not sent at all when the default equals the value the slider already had.
    label->setText (juce::String ((int) getValue()), juce::dontSendNotification);
}

void MetronomeVerticalTextSlider::showValueSilently (int value)
{
    // No notification means onValueChange does not run, so the label is written by hand. Reading
    // getValue back shows the clamped number: 400 on a slider that ends at 300 appears as 300.
    setValue ((double) value, juce::dontSendNotification);
    if (valueLabel != nullptr)
        valueLabel->setText (juce::String ((int) getValue()), juce::dontSendNotification);
}

void MetronomeVerticalTextSlider::mouseEnter (const juce::MouseEvent& e)
{
    if (onMouseEnter)
        onMouseEnter();
    juce::Slider::mouseEnter (e);
}

void MetronomeVerticalTextSlider::mouseExit (const juce::MouseEvent& e)
{
    // Leaving the slider in the middle of a drag keeps the pressed colour; mouseUp then restores
    // the normal one.
    if (! isMouseOverOrDragging (false) && onMouseExit)
        onMouseExit();
    juce::Slider::mouseExit (e);
}

void MetronomeVerticalTextSlider::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown() && onMouseDown)
        onMouseDown();
    FloatPrecisionMinimalSlider::mouseDown (e);
}

void MetronomeVerticalTextSlider::mouseUp (const juce::MouseEvent& e)
{
    // JUCE still reports the released button in mods on mouse-up, so this test matches the one in
    // mouseDown.
    if (! e.mods.isRightButtonDown() && onMouseUp)
        onMouseUp();
    FloatPrecisionMinimalSlider::mouseUp (e);
}

void MetronomeVerticalTextSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    // The event is not passed on to juce::Slider, whose own double-click handling can reset the
    // value.
    if (! e.mods.isRightButtonDown() && onDoubleClick)
        onDoubleClick();
}

//==============================================================================
MetronomeBpmHorizontalSlider::MetronomeBpmHorizontalSlider()
    : handleImage (getMetronomeImage ("FaderHandle")), hoverHandleImage (getMetronomeImage ("FaderHoverHandle"))
{
}

juce::Rectangle<float> MetronomeBpmHorizontalSlider::handleArea()
{
    const auto b = floatBounds;
    const auto p = (float) valueToProportionOfLength (getValue());
    // The handle is a square as wide as the slider is high, so it travels only the width minus the
    // height. In bounds of 200 by 20, the middle value puts its left edge at 90 and the maximum at
    // 180, ending flush at 200.
    return { b.getX() + (b.getWidth() - b.getHeight()) * p, b.getY(), b.getHeight(), b.getHeight() };
}

void MetronomeBpmHorizontalSlider::paint (juce::Graphics& g)
{
    const auto b = floatBounds;
    const auto x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
    // c is the track's thickness, d its corner radius, t its top and e the shift of the grey edge.
    // At a height of 100 the black track is 6.5 thick, centred 35 below the top, and the grey one
    // lies 2.275 lower, so a thin grey rim shows beneath the black.
    const auto c = 0.065f * h, d = 0.5f * c, t = y + 0.35f * h - d, e = 0.35f * c;

    g.setColour ((*metronomeColours)[30]);
    g.fillRoundedRectangle ({ x, t + e, w, c }, d);
    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle ({ x + 0.5f * e, t, juce::jmax (0.0f, w - e), c }, d);

    const auto& image = isMouseOverOrDragging (false) ? hoverHandleImage : handleImage;
    if (image.isValid())
        g.drawImage (image, handleArea(), juce::RectanglePlacement::stretchToFit);
}

MetronomePopupSlider::MetronomePopupSlider()
{
    handlePath.preallocateSpace (12);
}

void MetronomePopupSlider::paint (juce::Graphics& g)
{
    const auto b = floatBounds;
    const auto x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
    const auto p = (float) valueToProportionOfLength (getValue());
    const auto s = 0.55f * h;

    g.setColour (juce::Colours::white);
    g.fillRect (juce::Rectangle<float> (x, y + 0.45f * h, w, 0.1f * h));

    // The centre of the handle stays half a handle inside both ends. At 100 by 20 the handle is 11
    // wide and its centre runs from 5.5 to 94.5.
    const auto c = x + 0.5f * s + (w - s) * p;
    // The path is a member reused by each paint; without clearing, the triangles of earlier
    // positions would be drawn as well.
    handlePath.clear();
    handlePath.addTriangle (c - 0.5f * s, y + 0.5f * h - 0.425f * s, c + 0.5f * s, y + 0.5f * h - 0.425f * s, c, y + 0.5f * h + 0.425f * s);
    g.fillPath (handlePath);
}

//==============================================================================
juce::Colour MetronomeSymbolButton::stateColour (bool highlighted, bool down, int normal, int over, int pressed, int disabled) const
{
    const auto& c = *metronomeColours;
    // Disabled is tested first, so it wins over a press or hover. Callers that leave out the
    // entry, such as the tap, play and pause buttons, look the same when disabled.
    if (disabled >= 0 && ! isEnabled())
        return c[(size_t) disabled];
    if (down)
        return c[(size_t) pressed];
    if (highlighted)
        return c[(size_t) over];
    return c[(size_t) normal];
}

void MetronomeTapTempoButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto b = floatBounds;
    g.setColour (stateColour (highlighted, down, 2, 3, 4));
    g.fillRoundedRectangle (b, 0.06f * b.getHeight());

    g.setColour ((*metronomeColours)[1]);
    g.setFont ((*metronomeFont)[1].withHeight (0.59f * b.getHeight()));
    g.drawText ("TAP TEMPO", b, juce::Justification::centred, true);
}

void MetronomePopupPlayButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto b = floatBounds;
    // An equilateral triangle with side f is 0.866 f wide when it points right; it is centred by
    // its bounding box.
    const auto f = 0.4f * b.getHeight(), width = 0.866f * f;
    const auto left = b.getX() + 0.5f * (b.getWidth() - width);
    const auto top = b.getCentreY() - 0.5f * f;

    juce::Path triangle;
    triangle.addTriangle (left, top, left, top + f, left + width, b.getCentreY());
    g.setColour (stateColour (highlighted, down, 25, 26, 27));
    g.fillPath (triangle);
}

void MetronomePopupPauseButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto b = floatBounds;
    const auto barWidth = 0.1f * b.getHeight(), barHeight = 0.4f * b.getHeight();
    g.setColour (stateColour (highlighted, down, 25, 26, 27));
    // Bar positions follow the width but bar sizes follow the height. In a square of 100 the bars
    // cover 30 to 40 and 60 to 70.
    for (auto centre : { 0.35f, 0.65f })
        g.fillRect (juce::Rectangle<float> (barWidth, barHeight).withCentre ({ b.getX() + centre * b.getWidth(), b.getCentreY() }));
}

void MetronomePopupMinusButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto b = floatBounds;
    g.setColour (stateColour (highlighted, down, 6, 7, 8, 5));
    g.fillRect (juce::Rectangle<float> (0.4f * b.getHeight(), 0.06f * b.getHeight()).withCentre (b.getCentre()));
}

void MetronomePopupPlusButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto b = floatBounds;
    g.setColour (stateColour (highlighted, down, 6, 7, 8, 5));
    g.fillRect (juce::Rectangle<float> (0.4f * b.getHeight(), 0.06f * b.getHeight()).withCentre (b.getCentre()));
    g.fillRect (juce::Rectangle<float> (0.06f * b.getHeight(), 0.4f * b.getHeight()).withCentre (b.getCentre()));
}

//==============================================================================
MetronomePopupCircleTextButton::MetronomePopupCircleTextButton() : hoverOverlay (kd::loadEmbeddedDrawable ("button_hover_svg"))
{
}

void MetronomePopupCircleTextButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // icon stays null until a derived class loads one. The derived constructors call updateIcon
    // themselves, because a virtual call from this base constructor would reach only the empty
    // version here.
    if (icon != nullptr)
        icon->drawWithin (g, floatBounds, juce::RectanglePlacement::centred, 1.0f);
    if ((highlighted || down) && hoverOverlay != nullptr)
        hoverOverlay->drawWithin (g, floatBounds, juce::RectanglePlacement::centred, 1.0f);
}

void MetronomeNoteButton::updateIcon()
{
    const char* names[] { "note_quarter_svg", "note_eight_svg", "note_sixteenth_svg", "note_triplet_svg" };
    // Any value outside 0 to 2, negative ones included, maps to index 3, so the array is never
    // read out of bounds. The icon changes only when this runs, not when value is assigned.
    icon = kd::loadEmbeddedDrawable (names[value >= 0 && value <= 2 ? value : 3]);
}

void MetronomeTrainerButton::updateIcon()
{
    icon = kd::loadEmbeddedDrawable ((active || trainerOn) ? "speed_trainer_button_on_svg" : "speed_trainer_button_svg");
}

void MetronomeSoundButton::updateIcon()
{
    const char* names[] { "sound_1_button_svg", "sound_2_button_svg", "sound_3_button_svg" };
    icon = kd::loadEmbeddedDrawable (names[value == 0 || value == 1 ? value : 2]);
}

void MetronomeVolumeButton::updateIcon()
{
    icon = kd::loadEmbeddedDrawable (active ? "volume_button_on_svg" : "volume_button_svg");
}

//==============================================================================
void MetronomeClickIndicator::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto& c = *metronomeColours;
    const auto b = floatBounds;
    const auto x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
    const auto s = w, r = 0.04f * s, outer = 0.86f * s;
    // Measured up from the bottom, which leaves the upper part for the accent mark. With the row's
    // shape of 68 by 100 the centre is at 69.4, and the outer ring with its stroke ends exactly at
    // 100.
    const juce::Point<float> centre { x + 0.5f * s, y + h - 0.45f * s };

    const auto base = down ? c[21] : (highlighted ? c[20] : c[19]);
    auto ring = [&] (float diameter, juce::Colour colour)
    {
        g.setColour (colour);
        g.drawEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (centre), r);
    };

    if (accented)
    {
        g.setColour (base);
        g.setFont ((*metronomeFont)[0].withHeight (0.8f * h));
        // The box starts above the button so that the centred mark sits high: at a height of 100
        // it spans -27 to 53 and the mark is centred at 13, above the ring.
        g.drawText (">", juce::Rectangle<float> (x, y - 0.27f * h, w, 0.8f * h).toNearestInt(), juce::Justification::centred, false);
        ring (outer, base);
    }

    if (lit)
    {
        g.setColour (c[29]);
        // The disc is 0.7 of the width across, which leaves a gap to the accented dot's outer
        // ring. It replaces the inner ring, hence the return.
        const auto d = outer - 0.16f * s;
        g.fillEllipse (juce::Rectangle<float> (d, d).withCentre (centre));
        return;
    }

    // On an accented dot the outer ring and the mark show hover and press, so its inner ring keeps
    // one colour.
    const auto inner = accented ? c[22] : (down ? c[24] : (highlighted ? c[23] : c[22]));
    ring (0.54f * s, inner);
}

MetronomePopupDotsComponent::MetronomePopupDotsComponent()
{
    const auto& row = tooltipTexts->accent;
    for (int i = 0; i < numDots; ++i)
    {
        auto& dot = indicators[(size_t) i];
        dot = std::make_unique<MetronomeClickIndicator> (i == 0);
        dots[(size_t) i] = dot.get();
        // addChildComponent leaves the dot hidden; updateVisibleDots decides which ones appear.
        addChildComponent (*dot);

        const auto suffix = " " + juce::String (i);
        dot->setName (row.name + suffix);
        dot->setDescription (row.description + suffix);
        dot->setHelpText (row.helpText + suffix);
        dot->onClick = [this, i]
        {
            // The callback is looked up at the click, so it can be assigned after construction.
            if (accentDotClicked)
                accentDotClicked (i);
        };
    }
    // This must follow the loop, since it dereferences all the dots.
    updateVisibleDots();
}

void MetronomePopupDotsComponent::resized()
{
    const auto b = floatBounds;
    dotHeight = 0.95f * b.getHeight();
    dotWidth = 0.68f * dotHeight;
    dotTop = b.getY() + 0.5f * (b.getHeight() - dotHeight);
    // The gap is worked out for the full row, so dots keep their size and spacing whatever number
    // is shown. In 1000 by 100 a dot is 64.6 wide and the gap is (1000 - 839.8) / 12 = 13.35.
    dotGap = (b.getWidth() - (float) numDots * dotWidth) / (float) (numDots - 1);
    layoutDots();
}

void MetronomePopupDotsComponent::layoutDots()
{
    const int n = juce::jmin (visibleDots, numDots);
    if (n < 1)
        return;

    const auto b = floatBounds;
    // Half the width of the shown dots and of the gaps between them is taken off the centre. In
    // that same row, 7 dots start at 500 - 226.1 - 40.05 = 233.85, and all 13 start at 0.
    const auto left = b.getX() + 0.5f * b.getWidth() - 0.5f * (float) n * dotWidth - 0.5f * (float) (n - 1) * dotGap;
    for (int i = 0; i < n; ++i)
        dots[(size_t) i]->setFloatBounds (left + (float) i * (dotWidth + dotGap), dotTop, dotWidth, dotHeight);
}

void MetronomePopupDotsComponent::updateVisibleDots()
{
    for (int i = 0; i < numDots; ++i)
        dots[(size_t) i]->setVisible (visibleDots > i);
    layoutDots();
}

void MetronomePopupDotsComponent::setCurrentBeat (int beat)
{
    currentBeat = beat;
    // A beat outside the shown dots falls back to the first: with 4 dots, both 4 and -1 light dot
    // 0.
    if (currentBeat >= visibleDots || currentBeat < 0)
        currentBeat = 0;

    for (int i = 0; i < numDots; ++i)
    {
        // Every dot is written, so the previous beat goes out without being remembered.
        dots[(size_t) i]->lit = (i == currentBeat);
        dots[(size_t) i]->repaint();
    }
    repaint();
}

void MetronomePopupDotsComponent::clearDots()
{
    // currentBeat keeps its value here; only the lights go out.
    for (auto* dot : dots)
    {
        dot->lit = false;
        dot->repaint();
    }
    repaint();
}
