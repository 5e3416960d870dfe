// The face's layout and the rescaling of its pictures to the window's size.
#include "editor/OrvixEditorBaseDefinitions.h"

//==============================================================================
// Layout

KD_EDITOR_TEMPLATE
void KD_EDITOR::layoutComponents()
{
    burgerWidthFactor = 0.3f;
    burgerTopFactor = 0.62f;

    const auto w = (float) getWidth(), h = (float) getHeight();
    // A width of zero is not stored, so uiWidth keeps the last real one.
    if (getWidth() > 0)
        orvixProcessor.uiWidth = getWidth();

    background.setFloatBounds (0.0f, 0.0f, w, h);
    layoutMainControls();
    layoutBottomRow();

    if (! hiDpi && resamplingThread != nullptr && getWidth() > 0)
    {
        // The scale follows the width alone: half of faceDesignWidth gives 0.5, which the power
        // button multiplies by its own factor.
        const auto scale = (double) w / (double) faceDesignWidth;
        for (auto* image : imageComponents)
            image->setResampleScale (image == powerButton.get() ? scale * (double) kd::face::powerSwitchImageScale : scale);

        // A layout at the size of the copies has nothing to rebuild (one resize
        // lays out several times). While a mouse button is held (the face's
        // corner or the window's frame being dragged; the pointer's state is
        // read from the display, as the window manager holds the pointer) each
        // step would cost a rebuild of 25-70 ms: the last copies are stretched
        // meanwhile and one rebuild follows when the size has rested. Otherwise
        // (opening, maximise, a size set by a program) the copies are made at
        // once.
        const auto dragging = juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown();
        if (resampledImagesValid && getWidth() == copiesWidth)
        {
            // A drag that returns to the copies' width drops the rebuild an earlier step had put
            // off.
            rescaleDueMs = 0.0;
        }
        else if (! resampledImagesValid || ! dragging)
            rescaleImagesNow();
        else
        {
            // Each step of a drag moves this time forward, so it is reached only after the steps
            // pause for rescaleSettleMs.
            rescaleDueMs = juce::Time::getMillisecondCounterHiRes() + rescaleSettleMs;
        }
    }
}

// Calls run() directly instead of starting a thread, so the work is done before the images are
// marked ready again. The caller must have checked resamplingThread for null and given the images
// their scales, as layoutComponents does.
KD_EDITOR_TEMPLATE
void KD_EDITOR::rescaleImagesNow()
{
    rescaleDueMs = 0.0;
    setResampledImagesValid (false);
    resamplingThread->run();
    setResampledImagesValid (true);
    copiesWidth = getWidth();
    repaint();
}

// Scales x and y separately from design pixels, so a window of another shape stretches the parts.
// At half the design size the gain knob's 600 x 600 at (1653, 635) becomes 300 x 300 at (826.5,
// 317.5).
KD_EDITOR_TEMPLATE
void KD_EDITOR::layoutMainControls()
{
    const auto sx = (float) getWidth() / (float) faceDesignWidth;
    const auto sy = (float) getHeight() / (float) faceDesignHeight;
    auto place = [sx, sy] (FloatPrecisionPositioner& c, float x, float y, float w, float h)
    { c.setFloatBounds (x * sx, y * sy, w * sx, h * sy); };

    place (*powerButton, 625, 782, 312, 360);
    if (config.hasChannelLamp)
        place (*channelLamp, 774, 654, 749, 674);
    if (pedalLamp != nullptr)
        place (*pedalLamp, 796, 507, 737, 656);
    if (switch1 != nullptr)
        place (*switch1, 1374, 741, 166, 234);
    // Same rectangle as switch1, just as pedal2Lamp shares pedalLamp's: change both of a pair
    // together.
    if (switch2 != nullptr)
        place (*switch2, 1374, 741, 166, 234);
    if (pedal2Lamp != nullptr)
        place (*pedal2Lamp, 796, 507, 737, 656);
    if (config.hasBackgroundLed)
        place (backgroundLed, 0, 0, 2430, 447);
    place (gainKnob, 1653, 635, 600, 600);
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::layoutBottomRow()
{
    const auto W = (float) getWidth(), H = (float) getHeight();
    const auto R = getToolbarCentreY();
    const auto M = getMeterRowY();
    const auto Xi = getInputFaderX();
    const auto Xo = getOutputFaderX();

    // Both sides come from the height, so the button keeps its shape when only the width changes.
    const auto cabH = 0.0473f * H, cabW = 1.076f * cabH;
    cabMenuButton.setFloatBoundsFromCentre (kd::face::cabButtonCentreX * W, R, cabW, cabH);
    irList.setFloatBoundsFromCentre (kd::face::cabButtonCentreX * W, R, cabW, cabH);

    const auto menuH = 0.053f * H;
    menuButton.setFloatBoundsFromCentre (kd::face::menuButtonCentreX * W, R, 1.0732f * menuH, menuH);

    const auto meterW = kd::face::meterWidth * W, A = kd::face::meterHeight * H;
    // In stereo the left meter moves up to make room for the right: with A = 10 they span M -
    // 11.95 to M - 1.95 and M + 5.3 to M + 15.3. In mono the output meter is centred on M and the
    // input meter starts at M - 3.65. A change of either stereo flag needs a new layout.
    inputMeterL.setFloatBounds (Xi, inputStereo ? M - 1.195f * A : M - 0.365f * A, meterW, A);
    inputMeterR.setFloatBounds (Xi, M + 0.53f * A, meterW, A);
    outputMeterL.setFloatBounds (Xo, outputStereo ? M - 1.195f * A : M - 0.5f * A, meterW, A);
    outputMeterR.setFloatBounds (Xo, M + 0.53f * A, meterW, A);

    const auto P = 0.0285f * H;
    inputLabel.setFloatBounds ((*orvixFonts)[1], Xi - 3.25f * P, M - 0.5f * P, 3.0f * P, P);
    outputLabel.setFloatBounds ((*orvixFonts)[1], Xo - 3.25f * P, M - 0.5f * P, 3.0f * P, P);

    const auto G = 0.92f * kd::face::meterWidth * W, S = kd::face::faderHeight * H;
    // The fader reaches 0.04 G beyond G on both sides, with 36% of its height above M.
    inputFader.setFloatBounds (Xi - 0.04f * G, M - 0.36f * S, 1.08f * G, S);
    outputFader.setFloatBounds (Xo - 0.04f * G, M - 0.36f * S, 1.08f * G, S);

    const auto s = 1.3f * 0.035f * H;
    for (auto* label : { &inputValueLabel, &outputValueLabel, &gainValueLabel })
    {
        // Set afresh at each layout, so the widening below does not outlast a larger window.
        label->popupWidth = 1.76f * s;
        label->popupHeight = s;
        label->gap = 0.2f * s;
    }

    // A fader's read-out is as wide as its longest text ("-24.0 dB") needs.
    for (auto [fader, labelPointer] : { std::pair { &inputFader, &inputValueLabel }, std::pair { &outputFader, &outputValueLabel } })
    {
        auto& label = *labelPointer;
        const auto font = (*label.fonts)[0].withHeight (label.fontHeightFactor * s);
        // Either end of the range may give the longer text, so both are measured, formatted with
        // the label's own settings.
        const auto widest = [&] (double v)
        { return font.getStringWidthFloat (kd::formatFlooredValue ((float) v, label.scale, label.decimals, label.stripTrailingZero) + label.suffix); };
        label.popupWidth = juce::jmax (label.popupWidth, juce::jmax (widest (fader->getMinimum()), widest (fader->getMaximum())) + 0.6f * s);
    }

    for (auto* popup : { &irErrorPopup, &unsupportedFilePopup })
        if (popup->isVisible())
        {
            const auto pw = 0.4f * W, ph = 0.48f * pw;
            popup->placeCentred ({ W, H }, pw, ph);
        }
}

KD_EDITOR_TEMPLATE
float KD_EDITOR::getMeterRowY() { return 0.948f * (float) getHeight(); }
KD_EDITOR_TEMPLATE
float KD_EDITOR::getInputFaderX() { return 0.1097f * (float) getWidth(); }
KD_EDITOR_TEMPLATE
float KD_EDITOR::getOutputFaderX() { return 0.362f * (float) getWidth(); }

KD_EDITOR_TEMPLATE
void KD_EDITOR::setHiDpiMode (bool isHiDpi)
{
    for (auto* image : imageComponents)
        image->setUseSourceImages (isHiDpi);
}

// Makes no copies itself: it sets the scales and marks the copies invalid, so the next
// layoutComponents that reaches the rescaling rebuilds them at once, even during a drag.
KD_EDITOR_TEMPLATE
void KD_EDITOR::resampleImages()
{
    const auto scale = (double) getWidth() / (double) faceDesignWidth;
    for (auto* image : imageComponents)
        image->setResampleScale (image == powerButton.get() ? scale * (double) kd::face::powerSwitchImageScale : scale);
    setResampledImagesValid (false);
}

// Changes the editor's flag and the images' flags together, so that they cannot disagree.
KD_EDITOR_TEMPLATE
void KD_EDITOR::setResampledImagesValid (bool valid)
{
    resampledImagesValid = valid;
    for (auto* image : imageComponents)
        image->setResampledImagesReady (valid);
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::setDesignWidth()
{
    designWidth = kd::face::designWidth;
}

// The list's rows are sized from the editor's width, so an open list would no longer fit after a
// resize. A move alone leaves it open.
KD_EDITOR_TEMPLATE
void KD_EDITOR::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    if (&component == this && wasResized && irList.isPopupActive())
        irList.hidePopup();
}

// This file's members for the one face the program builds.
template void OrvixEditorFace::layoutComponents();
// The template bodies are in this source file, so a member defined here and used from another
// needs its line in this list to link.
template void OrvixEditorFace::layoutMainControls();
template void OrvixEditorFace::layoutBottomRow();
template float OrvixEditorFace::getMeterRowY();
template float OrvixEditorFace::getInputFaderX();
template float OrvixEditorFace::getOutputFaderX();
template void OrvixEditorFace::setHiDpiMode (bool isHiDpi);
template void OrvixEditorFace::resampleImages();
template void OrvixEditorFace::setResampledImagesValid (bool valid);
template void OrvixEditorFace::rescaleImagesNow();
template void OrvixEditorFace::setDesignWidth();
template void OrvixEditorFace::componentMovedOrResized (juce::Component& component, bool, bool wasResized);
