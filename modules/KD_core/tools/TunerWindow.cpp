/*
 * Draws the tuner and turns detector results into what it shows. A pitch enters through
 * updatePitch, which stores a note, its deviation and a lamp index; painting reads that state
 * again, so nothing is drawn outside the paint calls. The reference pitch takes the other path:
 * arrows, keys and typed text all end in the slider's setValue, whose change callback refreshes
 * the label, stores the new reference and informs the owner. Pictures come from embedded resources
 * through a shared cache and are fetched by the display at its first paint. Layout is kept as
 * fractions of the component's bounds, and resized must have run before the lamps have a place.
 */
#include "modules/KD_core/tools/TunerWindow.h"
#include "modules/KD_core/ui/ImageAssets.h"

#include <cmath>
#include <string_view>
#include <utility>

namespace
{
juce::Image cachedResourceImage (const juce::String& key, const char* resourceName)
{
    // ImageCache is shared by the whole process, so the suffix sets these keys apart from other
    // users' hashes.
    const auto hash = (key + "@kd_core_tuner_assets").hashCode64();
    if (auto cached = juce::ImageCache::getFromHashCode (hash); cached.isValid())
        return cached;

    // An image that fails to load is returned invalid and not cached, so the next call tries
    // again.
    auto image = loadResourceImage (resourceName);
    if (image.isValid())
        juce::ImageCache::addImageToCache (image, hash);
    return image;
}

// Lamp sprites, index 0 (far flat) to 20 (far sharp).
constexpr const char* diodeResources[TunerComponent::numLamps] {
    "Led_n10_100x77px_png", "Led_n9_107x72px_png", "Led_n8_110x71px_png", "Led_n7_110x68px_png", "Led_n6_108x66px_png",
    "Led_n5_108x65px_png",  "Led_n4_108x63px_png", "Led_n3_104x61px_png", "Led_n2_105x59px_png", "Led_n1_105x58px_png",
    "Led_0_104x56px_png",   "Led_1_105x58px_png",  "Led_2_104x59px_png",  "Led_3_105x61px_png",  "Led_4_105x63px_png",
    "Led_5_108x65px_png",   "Led_6_108x66px_png",  "Led_7_105x68px_png",  "Led_8_109x71px_png",  "Led_9_109x72px_png",
    "Led_10_100x77px_png",
};

// Frame size of each lamp's sprite, as its file name says.
constexpr int diodeFrameSize[TunerComponent::numLamps][2] {
    { 100, 77 }, { 107, 72 }, { 110, 71 }, { 110, 68 }, { 108, 66 }, { 108, 65 }, { 108, 63 },
    { 104, 61 }, { 105, 59 }, { 105, 58 }, { 104, 56 }, { 105, 58 }, { 104, 59 }, { 105, 61 },
    { 105, 63 }, { 108, 65 }, { 108, 66 }, { 105, 68 }, { 109, 71 }, { 109, 72 }, { 100, 77 },
};

// The order is that of TunerNote::index, counting semitones up from E, and must match noteNames in
// TunerComponent: index 5 is A in all three.
constexpr const char* noteResources[12] { "E_png", "F_png", "Fsharp_png", "G_png", "Gsharp_png", "A_png",
                                          "Asharp_png", "B_png", "C_png", "Csharp_png", "D_png", "Dsharp_png" };

// Lamp rectangles as fractions of the display area: x, y, width, height.
constexpr float diodeFactors[TunerComponent::numLamps][4] {
    { 0.093f, 0.614f, 0.043f, 0.114f }, { 0.129f, 0.580f, 0.046f, 0.107f }, { 0.168f, 0.550f, 0.047f, 0.105f },
    { 0.207f, 0.526f, 0.047f, 0.101f }, { 0.246f, 0.507f, 0.046f, 0.098f }, { 0.285f, 0.489f, 0.046f, 0.097f },
    { 0.324f, 0.477f, 0.046f, 0.094f }, { 0.364f, 0.468f, 0.044f, 0.091f }, { 0.403f, 0.462f, 0.045f, 0.088f },
    { 0.442f, 0.459f, 0.045f, 0.086f }, { 0.481f, 0.459f, 0.044f, 0.083f }, { 0.520f, 0.459f, 0.045f, 0.086f },
    { 0.559f, 0.462f, 0.044f, 0.088f }, { 0.598f, 0.468f, 0.045f, 0.091f }, { 0.637f, 0.477f, 0.045f, 0.094f },
    { 0.675f, 0.489f, 0.046f, 0.097f }, { 0.714f, 0.507f, 0.046f, 0.098f }, { 0.753f, 0.526f, 0.045f, 0.101f },
    { 0.791f, 0.550f, 0.046f, 0.105f }, { 0.830f, 0.580f, 0.046f, 0.107f }, { 0.870f, 0.611f, 0.043f, 0.114f },
};
} // namespace

TunerFont::TunerFont()
{
    // The slider's resized takes entry 0 and scales it to the label's height.
    entries[0] = kd::loadEmbeddedFont ("tuner_digital_font_ttf");
}

TunerColours::TunerColours()
{
    // Every entry gets the same colour, so the index a caller picks makes no difference.
    entries.fill (juce::Colour (178, 166, 145));
}

juce::Image getTunerImage (const char* name)
{
    struct Entry
    {
        const char* name;
        const char* resource;
    };
    static constexpr Entry table[] {
        { "TunerBackground", "tuner_bg_jpg" },
        { "TunerArrow", "Arrow_red_56x64_png" },
        { "TunerDelete", "Delete_button_51x51_png" },
        { "TunerDropdown", "Dropdown_arrow_24x18_png" },
        { "TunerUpDownArrow", "Updown_arrow_24x18_png" },
        { "TunerMuteButton", "Mute_button_198x77px_png" },
        { "up_normal", "finetune_up_normal_png" },
        { "up_hover", "finetune_up_hover_png" },
        { "up_down", "finetune_up_down_png" },
        { "down_normal", "finetune_down_normal_png" },
        { "down_hover", "finetune_down_hover_png" },
        { "down_down", "finetune_down_down_png" },
        { "tuner_button_off", "tuner_button_off_png" },
        { "tuner_button_on", "tuner_button_on_png" },
    };

    // Must come before the loop: comparing a string_view with a null char pointer is undefined
    // behaviour.
    if (name == nullptr)
        return {};

    // The table's name, not the resource's, becomes the cache key, so two names for one resource
    // would be cached as two images.
    for (const auto& entry : table)
        if (std::string_view (entry.name) == name)
            return cachedResourceImage (juce::String (entry.name), entry.resource);
    return {};
}

juce::Image loadNoteImage (int index)
{
    // Also catches -1, the index TunerNote uses for no note.
    if (index < 0 || index >= 12)
        return {};
    return cachedResourceImage ("Tuner_Note_" + juce::String (index), noteResources[index]);
}

juce::Image loadDiodeImage (int index)
{
    if (index < 0 || index >= TunerComponent::numLamps)
        return {};
    return cachedResourceImage ("Tuner_Diode_" + juce::String (index), diodeResources[index]);
}

//==============================================================================
FineTuneUpDownButton::FineTuneUpDownButton (bool isUp)
    : normalImage (getTunerImage (isUp ? "up_normal" : "down_normal")),
      hoverImage (getTunerImage (isUp ? "up_hover" : "down_hover")),
      downImage (getTunerImage (isUp ? "up_down" : "down_down"))
{
    setWantsKeyboardFocus (true);
}

void FineTuneUpDownButton::mouseDown (const juce::MouseEvent& e)
{
    // The hook runs before the base class handles the press, so it sees the button's state as it
    // was.
    if (additionalOnMouseDown)
        additionalOnMouseDown (e);
    juce::Button::mouseDown (e);
}

void FineTuneUpDownButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // A pressed button is normally hovered as well, so down is tested first.
    const auto& image = down ? downImage : (highlighted ? hoverImage : normalImage);
    if (image.isValid())
        g.drawImage (image, floatBounds.reduced (0.175f * floatBounds.getHeight()), juce::RectanglePlacement::stretchToFit);
}

FineTuneSliderExtended::FineTuneSliderExtended()
{
    setWantsKeyboardFocus (true);
    addAndMakeVisible (upButton);
    addAndMakeVisible (downButton);
    addAndMakeVisible (fineTuneValueLabel);

    // the label only shows the value: presses reach the slider under it
    fineTuneValueLabel.setEditable (false, false, false);
    fineTuneValueLabel.setInterceptsMouseClicks (false, false);
    const auto cream = (*tunerColours)[0];
    fineTuneValueLabel.setColour (juce::Label::textColourId, cream);
    fineTuneValueLabel.setColour (juce::Label::backgroundWhenEditingColourId, juce::Colours::transparentBlack);
    fineTuneValueLabel.setColour (juce::Label::outlineWhenEditingColourId, juce::Colours::transparentBlack);

    // The slider clamps the result, so a step past either end leaves the value as it is and sends
    // no change. The notification is asynchronous: label and owner follow on a later message, not
    // inside the click.
    upButton.onClick = [this] { setValue (getValue() + 1.0, juce::sendNotificationAsync); };
    downButton.onClick = [this] { setValue (getValue() - 1.0, juce::sendNotificationAsync); };
}

void FineTuneSliderExtended::updateValueLabel (int value)
{
    fineTuneValueLabel.setText (juce::String (value) + " Hz", juce::dontSendNotification);
}

// Installs the three callbacks that tie label and slider together. It takes over onValueChange, so
// an owner listens through onValueChangeExtra; assigning onValueChange afterwards would cut off
// the label updates.
void FineTuneSliderExtended::attachValueLabel()
{
    onDoubleClick = [this]
    {
        // The label is not editable by mouse, so its editor is opened from code here.
        fineTuneValueLabel.showEditor();
        auto* editor = fineTuneValueLabel.getCurrentTextEditor();
        if (editor == nullptr)
            return;

        const auto cream = (*tunerColours)[0];
        // TunerLookAndFeel recognises the editor by this exact name and leaves its background
        // undrawn.
        editor->setName ("pitchValueEditor");
        editor->setInputRestrictions (3, "0123456789");
        editor->setColour (juce::TextEditor::textColourId, cream);
        editor->setColour (juce::TextEditor::highlightColourId, cream.withAlpha (0.1f));
        editor->setColour (juce::TextEditor::highlightedTextColourId, cream);
        editor->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
        editor->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
        // Drops the unit for editing: "440 Hz" becomes "440".
        editor->setText (fineTuneValueLabel.getText().upToFirstOccurrenceOf (" ", false, false), false);
        editor->applyFontToAllText (fineTuneValueLabel.getFont());
        editor->applyColourToAllText (cream);
        editor->selectAll();
    };

    fineTuneValueLabel.onTextChange = [this]
    {
        const auto text = fineTuneValueLabel.getText().upToFirstOccurrenceOf (" ", false, false).trim();
        // Empty text keeps the current value. Anything else is clamped: with the tuner's range of
        // 400 to 480, "52" gives 400 and "999" gives 480.
        const int v = text.isEmpty() ? (int) getValue()
                                     : juce::jlimit ((int) getMinimum(), (int) getMaximum(), text.getIntValue());
        setValue ((double) v, juce::sendNotificationAsync);
        // Needed even though onValueChange updates the label: when the typed number equals the
        // current value, setValue sends nothing, and the label would stay at "440" without its
        // unit. The label's text is set without notification, so this callback is not entered
        // again.
        updateValueLabel (v);
    };

    onValueChange = [this]
    {
        updateValueLabel ((int) getValue());
        if (onValueChangeExtra)
            onValueChangeExtra();
    };
}

void FineTuneSliderExtended::mouseDoubleClick (const juce::MouseEvent& e)
{
    // The base class's double-click handling is not called on either path, so a double-click opens
    // the editor and does not reset the value.
    if (kd::isCtrlAndCommandHeld (e.mods))
        return;
    if (onDoubleClick)
        onDoubleClick();
}

bool FineTuneSliderExtended::keyPressed (const juce::KeyPress& key)
{
    // The base class has first choice; the keys below act only when it leaves them unused and no
    // modifier is held.
    if (juce::Slider::keyPressed (key))
        return true;
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;

    const auto code = key.getKeyCode();
    // These changes notify synchronously, so label and owner are up to date before the key press
    // returns. A key handled here counts as used even when the value is already at its limit.
    if (code == juce::KeyPress::homeKey)
        setValue (getMinimum(), juce::sendNotificationSync);
    else if (code == juce::KeyPress::endKey)
        setValue (getMaximum(), juce::sendNotificationSync);
    else if (code == juce::KeyPress::pageUpKey)
        setValue (getValue() + 1.0, juce::sendNotificationSync);
    else if (code == juce::KeyPress::pageDownKey)
        setValue (getValue() - 1.0, juce::sendNotificationSync);
    else if (code == juce::KeyPress::deleteKey)
        setValue (getDoubleClickReturnValue(), juce::sendNotificationSync);
    else
        return false;
    return true;
}

void FineTuneSliderExtended::resized()
{
    const auto b = floatBounds;
    const auto x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
    // Everything scales with the height; the width only sets how much room the label gets. At h =
    // 40 each arrow is 15 high, the upper at 5 and the lower at 20, so they touch in the middle
    // and leave 5 above and below.
    const auto labelHeight = 0.617f * h;
    const auto arrowWidth = 0.36667f * h, arrowHeight = 0.375f * h;

    fineTuneValueLabel.setFont ((*tunerFont)[0].withHeight (labelHeight));
    // The label is centred on 0.56 of the height (0.3085 is half of 0.617). Its width is what
    // remains beside the arrows and their margins, held at 0 when the control is too narrow.
    fineTuneValueLabel.setFloatBounds (x + 0.0617f * h, y + 0.56f * h - 0.3085f * h,
                                       juce::jmax (0.0f, w - 0.3f * h - arrowWidth - 0.3f * h - 0.0617f * h), labelHeight);

    const auto arrowX = x + w - 0.3f * h - arrowWidth;
    upButton.setFloatBounds (arrowX, y + 0.125f * h, arrowWidth, arrowHeight);
    downButton.setFloatBounds (arrowX, y + 0.5f * h, arrowWidth, arrowHeight);
}

//==============================================================================
TunerMuteButton::TunerMuteButton()
{
    const auto sprite = getTunerImage ("TunerMuteButton");
    if (sprite.isValid())
    {
        // The sprite stacks two 198 x 77 frames, off above on. Without the sprite both images stay
        // invalid and the button paints nothing.
        offImage = sprite.getClippedImage ({ 0, 0, 198, 77 });
        onImage = sprite.getClippedImage ({ 0, 77, 198, 77 });
    }
}

void TunerMuteButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto& image = getToggleState() ? onImage : offImage;
    if (image.isValid())
        g.drawImage (image, floatBounds, juce::RectanglePlacement::stretchToFit);
}

void TunerButton::mouseDown (const juce::MouseEvent& e)
{
    // Runs for every press that arrives, including one the base class then drops.
    if (additionalOnMouseDown)
        additionalOnMouseDown (e);
    SVGToggleButton::mouseDown (e); // drops the press while Ctrl and Command are held
}

void TunerQuitButton::paintButton (juce::Graphics& g, bool, bool)
{
    if (image.isValid())
        g.drawImage (image, floatBounds.reduced (0.1f * floatBounds.getHeight()), juce::RectanglePlacement::stretchToFit);
}

void TunerLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int, int height, juce::TextEditor& editor)
{
    if (editor.getName() == "pitchValueEditor")
        return;
    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (editor.getLocalBounds().toFloat(), 0.06f * (float) height);
}

//==============================================================================
TunerComponent::TunerComponent()
{
    setLookAndFeel (&tunerLookAndFeel);

    tooltipTexts->mute.applyTo (muteButton);
    tooltipTexts->pitch.applyTo (fineTuneSlider);
    addAndMakeVisible (muteButton);
    addAndMakeVisible (fineTuneSlider);

    muteButton.onClick = [this]
    {
        if (muteButtonClicked)
            muteButtonClicked (muteButton.getToggleState());
    };

    // The range must be set before the value: setValue clamps to the range in force, and a JUCE
    // slider starts with 0 to 10, which would not let 440 through.
    fineTuneSlider.setRange (400.0, 480.0, 1.0);
    fineTuneSlider.setValue (440.0, juce::dontSendNotification);
    fineTuneSlider.attachValueLabel();
    // The value was set without notification, so the label still holds its "_ Hz" placeholder
    // until this call.
    fineTuneSlider.updateValueLabel (440);
    fineTuneSlider.onValueChangeExtra = [this]
    {
        // The new reference applies from the next updatePitch; the note and lamps on display are
        // not recomputed.
        referencePitch = (float) fineTuneSlider.getValue();
        if (onFineTuneValueChange)
            onFineTuneValueChange (referencePitch);
    };
}

TunerComponent::TunerComponent (juce::AudioProcessorValueTreeState& state) : TunerComponent()
{
    valueTreeState = &state;
}

TunerComponent::~TunerComponent()
{
    // The look-and-feel is a member, and JUCE requires that no component still refers to it when
    // it is destroyed.
    setLookAndFeel (nullptr);
}

void TunerComponent::setReferencePitch (float hz)
{
    fineTuneSlider.setValue ((double) hz, juce::dontSendNotification);
    // Read back from the slider, which clamps and rounds to whole hertz: 439.6 becomes 440 and 500
    // becomes 480. Control and note computation therefore agree.
    referencePitch = (float) fineTuneSlider.getValue();
    fineTuneSlider.updateValueLabel ((int) fineTuneSlider.getValue());
    repaint();
}

void TunerComponent::updatePitch (float pitch)
{
    // Example: 445 Hz against 440 lies 0.196 semitones above A, so index is 5 and centsFraction
    // 0.196. Times 20 that is 3.91, which rounds to diodeIndex 4, four lamps right of the centre.
    if (const auto note = TunerNote::fromPitch (pitch, referencePitch); note.isNote())
    {
        noPitchShown = false;
        silentTicks = 0;
        centsFraction = note.centsFraction;

        if (noteNames[(size_t) note.index] != noteText)
        {
            noteText = noteNames[(size_t) note.index];
            currentNoteImage = noteImages[(size_t) note.index]; // null until the first paint decodes them
        }

        // One lamp stands for 0.05 semitone, so the range of -0.5 to 0.5 spans -10 to 10.
        diodeIndex = (int) std::round (centsFraction * 20.0f);
        repaint();
        return;
    }

    if (noPitchShown)
        return;

    // The old count is compared, so the 15th tick in a row without a pitch clears the display.
    // Until then the last note stays, and a single valid pitch starts the count again.
    if (silentTicks++ >= silentTicksToClear - 1)
    {
        silentTicks = 0;
        noPitchShown = true;
        // Resetting the text also makes the next note differ from it, even if it is the same as
        // before, so updatePitch fetches its picture again.
        noteText = "-";
        repaint();
    }
}

bool TunerComponent::isArrowShown() const
{
    // The limit of 0.15 lamp steps is 0.0075 semitone either way: for A at 440 Hz, about 439.81 to
    // 440.19 Hz.
    return ! noPitchShown && diodeIndex == 0 && noteText != "-" && std::abs (centsFraction * 20.0f) <= 0.15f;
}

std::array<float, TunerComponent::numLamps> TunerComponent::getLampLevels() const
{
    std::array<float, numLamps> levels {};
    if (noPitchShown)
        return levels;

    const int d = diodeIndex;
    // The rest after rounding, -0.5 to 0.5 of a lamp step. Its sign picks the neighbour and its
    // size is shared out so that the two levels add up to 1. At 3.91 steps the rest is -0.09: lamp
    // 14 gets 0.91 and lamp 13 gets 0.09.
    const float x = centsFraction * 20.0f - (float) d;
    const int nearest = d + 10;
    const int neighbour = x > 0.0f ? d + 11 : d + 9;

    if (nearest >= 0 && nearest < numLamps)
        levels[(size_t) nearest] = 1.0f - std::abs (x);
    // At exactly -10 steps the neighbour would be lamp -1, which the range test leaves out.
    if (neighbour >= 0 && neighbour < numLamps)
        levels[(size_t) neighbour] = std::abs (x);
    return levels;
}

TunerComponent::LampFrames TunerComponent::framesForLevel (float level)
{
    // Full brightness is reached at level 0.5. The nearest lamp is never below that, so it shows
    // frame 3 alone, while the neighbour fades through the frames: level 0.09 gives 0.54, which is
    // frame 0 at 0.46 and frame 1 at 0.54.
    const float b = juce::jlimit (0.0f, 3.0f, 6.0f * level);
    const float f = std::floor (b);
    const float t = b - f;
    return { (int) f, 1.0f - t, t };
}

void TunerComponent::loadPictures()
{
    // The flag is set before loading, so this runs once per component; a picture that failed to
    // load is not asked for again.
    if (std::exchange (picturesLoaded, true))
        return;

    backgroundImage = getTunerImage ("TunerBackground");
    arrowImage = getTunerImage ("TunerArrow");
    for (int i = 0; i < 12; ++i)
        noteImages[(size_t) i] = loadNoteImage (i);
    for (int i = 0; i < numLamps; ++i)
        diodeImages[(size_t) i] = loadDiodeImage (i);

    // A note found before the first paint shows now.
    for (size_t k = 0; k < noteNames.size(); ++k)
        if (noteNames[k] == noteText)
            currentNoteImage = noteImages[k];
}

void TunerComponent::paint (juce::Graphics& g)
{
    // Decoded when the tuner is first shown: the background is 4680 x 1274 (18 MB
    // decoded, a tenth of a second), the notes and lamps took as long again at
    // start-up, and most sessions never open the tuner. paint comes before
    // paintOverChildren, which draws the rest.
    loadPictures();

    if (backgroundImage.isValid())
        g.drawImage (backgroundImage, backgroundBounds, juce::RectanglePlacement::stretchToFit);
}

void TunerComponent::paintOverChildren (juce::Graphics& g)
{
    const auto b = floatBounds;
    const auto X = b.getX(), Y = b.getY(), W = b.getWidth(), H = b.getHeight();

    if (isArrowShown() && arrowImage.isValid())
    {
        // The height factor 1.143 keeps the arrow's proportions of 56 x 64.
        const auto a = 0.024f * W;
        g.drawImage (arrowImage, { X + 0.5f * W - 0.5f * a, Y + 0.5872f * H, a, 1.143f * a }, juce::RectanglePlacement::stretchToFit);
    }

    if (isNoteShown() && currentNoteImage.isValid())
    {
        // The picture is not centred: 0.3 of its width lies left of the middle and 0.7 right of
        // it.
        const auto nh = 0.155f * H, nw = 1.481f * nh;
        g.drawImage (currentNoteImage, { X + 0.5f * W - 0.3f * nw, Y + 0.755f * H - 0.5f * nh, nw, nh },
                     juce::RectanglePlacement::stretchToFit);
    }

    drawDiodes (g);
}

void TunerComponent::drawDiodes (juce::Graphics& g)
{
    const auto levels = getLampLevels();

    // the nearest lamp and its neighbour are lit (the neighbour may be at level
    // 0, which shows its dark frame); every other lamp is dark
    std::array<bool, numLamps> isLit {};
    if (! noPitchShown)
    {
        // Must choose the neighbour by the same rule as getLampLevels; otherwise a lamp with a
        // level would be painted dark, or a dark one treated as lit.
        const float x = centsFraction * 20.0f - (float) diodeIndex;
        for (int i : { diodeIndex + 10, x > 0.0f ? diodeIndex + 11 : diodeIndex + 9 })
            if (i >= 0 && i < numLamps)
                isLit[(size_t) i] = true;
    }
    const auto lit = [&] (int i) { return isLit[(size_t) i]; };

    auto drawFrame = [&] (int lamp, int frame, float opacity)
    {
        const auto& sprite = diodeImages[(size_t) lamp];
        // Frame 4 is asked for whenever the lower frame is 3. Its opacity is then 0, so it is
        // dropped here, before the clip would reach beyond the sprite's four frames.
        if (! sprite.isValid() || opacity <= 0.0f || frame < 0 || frame > 3)
            return;
        const int fw = diodeFrameSize[lamp][0], fh = diodeFrameSize[lamp][1];
        // The frames are stacked from top to bottom, so the row offset is the frame number times
        // the height in diodeFrameSize; a wrong height there would show parts of two frames.
        const auto frameImage = sprite.getClippedImage ({ 0, frame * fh, fw, fh });
        if (! frameImage.isValid())
            return;
        g.setOpacity (opacity);
        g.drawImage (frameImage, diodeBounds[(size_t) lamp], juce::RectanglePlacement::stretchToFit);
    };

    // Dark lamps go first because neighbouring rectangles overlap slightly (lamp 9 ends at 0.487,
    // lamp 10 starts at 0.481); drawn later, they would cover the edges of the lit ones.
    for (int i = 0; i < numLamps; ++i)
        if (! lit (i))
            drawFrame (i, 0, 1.0f);

    for (int i = 0; i < numLamps; ++i)
    {
        if (! lit (i))
            continue;
        const auto frames = framesForLevel (levels[(size_t) i]);
        drawFrame (i, frames.lower, frames.lowerOpacity);
        drawFrame (i, frames.lower + 1, frames.upperOpacity);
    }
    // drawFrame leaves its last opacity in the graphics context, so it is put back to full.
    g.setOpacity (1.0f);
}

void TunerComponent::computeDiodeBounds()
{
    const auto dx = displayArea.getX(), dy = displayArea.getY(), dw = displayArea.getWidth(), dh = displayArea.getHeight();
    for (int i = 0; i < numLamps; ++i)
    {
        // With a display area 1000 wide, lamp 10 starts 481 from its left edge and is 44 wide.
        const auto* f = diodeFactors[i];
        diodeBounds[(size_t) i] = { dx + f[0] * dw, dy + f[1] * dh, f[2] * dw, f[3] * dh };
    }
}

void TunerComponent::resized()
{
    const auto b = floatBounds;
    const auto X = b.getX(), Y = b.getY(), W = b.getWidth(), H = b.getHeight();

    const auto bw = 0.9776728f * W, bh = 0.27228808f * bw;
    backgroundBounds = { X + 0.5f * W - 0.5f * bw, Y + 0.083f * H, bw, bh };
    // The insets subtracted from width and height are twice the offsets of the corner (0.022 and
    // 0.011, 0.074 and 0.037), so the margins stay even only if both change together.
    displayArea = { backgroundBounds.getX() + 0.011f * W, backgroundBounds.getY() + 0.037f * H,
                    juce::jmax (0.0f, backgroundBounds.getWidth() - 0.022f * W),
                    juce::jmax (0.0f, backgroundBounds.getHeight() - 0.074f * H) };
    // Reads displayArea, so it has to follow the assignment above.
    computeDiodeBounds();

    const auto mh = 0.11f * H;
    // 2.57 is the width to height ratio of a 198 x 77 mute frame. The button is placed from the
    // right edge, so its right side stays put when its size changes.
    muteButton.setFloatBounds (X + W - 0.12475f * W - 2.57f * mh, Y + 0.789f * H, 2.57f * mh, mh);

    const auto sh = 0.078f * H;
    fineTuneSlider.setFloatBounds (X + 0.13f * W, Y + 0.805f * H, 3.8f * sh, sh);
}

//==============================================================================
TunerPopupWindow::TunerPopupWindow() : PopupWrapper (std::make_unique<TunerComponent>())
{
    applySettings();
}

TunerPopupWindow::TunerPopupWindow (juce::AudioProcessorValueTreeState& state)
    : PopupWrapper (std::make_unique<TunerComponent> (state))
{
    applySettings();
}

void TunerPopupWindow::applySettings()
{
    // The wrapper received the component as a unique_ptr; this pointer only gives typed access to
    // it and must not be deleted or used after the content is gone. It is null if the content is
    // of another type.
    tunerComponent = dynamic_cast<TunerComponent*> (getContent());
    contentHeightRatio = 0.30169299f;
    quitSizeFactor = 0.038f;
    quitOffsetX = -0.5f;
    quitOffsetY = 0.018f;
    drawBackground = false;
}
