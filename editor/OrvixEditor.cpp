/*
 * Fits the shared amplifier face to one product: it chooses the optional parts, places the main
 * controls from design rectangles and can draw a reference picture over everything. The base class
 * builds the widgets from productConfig, and this class then attaches the pedal switch and lays
 * the face out again. The reference picture is kept at full size and as a copy scaled to the
 * window, which is renewed on each resize or resample. Two free functions prepare the start-up:
 * one registers the editor factory, the other begins decoding the pictures.
 */
#include "editor/OrvixEditor.h"

#include "editor/FaceLayout.h"
#include "modules/KD_core/ui/ImagePrefetch.h"
#include "modules/KD_core/ui/ParallelFor.h"
#include "modules/KD_core/ui/ResizeImage.h"
#include "identifiers/Identifiers.h"
#include "processor/OrvixProcessor.h"

OrvixEditor::Config OrvixEditor::productConfig()
{
    Config c;
    c.hasBackgroundLed = true;
    c.hasChannelLamp = true;
    c.drawPedalLampOffImage = false;
    c.hasSwitch1 = true;
    c.hasSwitch2 = false;
    c.hasPedalLamp = true;
    c.fadeOnPowerOff = true;
    c.pedalLampTogglesSwitch = false;
    // With 2 the base class also wires the second cabinet item of the drop-down menu.
    c.numStockCabs = 2;
    return c;
}

OrvixEditor::OrvixEditor (OrvixProcessorBase& p)
    : OrvixEditorBase (p, productConfig(), std::make_unique<FadeableBypassButton<OrvixColors>>(), std::make_unique<BypassLed>())
{
    // The base class attaches the power button, the gain knob and the faders; the pedal switch is
    // attached here and may be null, depending on the Config.
    if (switch1 != nullptr)
        pedalAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (orvixProcessor.apvts, "Pedal", *switch1);
    syncPowerState();
    referenceImage = developerReferenceImage();
    // The property is only ever turned on here; without a valid picture it keeps the value it had.
    if (referenceImage.isValid()) // a developer asked for the overlay
        orvixProcessor.getGuiState().setProperty (kd::ids::showReferenceImage, true, nullptr);
    if (switch1 != nullptr && pedalLamp != nullptr)
        switch1->toBehind (pedalLamp.get());
    // While the base constructor runs, virtual calls do not reach this class's overrides, so the
    // layout is repeated now that they do.
    resized();
}

OrvixEditor::~OrvixEditor() = default;

juce::Image OrvixEditor::developerReferenceImage()
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("KD_FACE_REFERENCE_IMAGE", {});
    // The absolute-path test comes first because juce::File expects a full path.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return {};
    return juce::ImageFileFormat::loadFrom (juce::File (path));
}

void OrvixEditor::setReferenceImage (const juce::Image& image)
{
    referenceImage = image;
    rescaleReferenceImage();
    repaint();
}

void OrvixEditor::rescaleReferenceImage()
{
    if (! referenceImage.isValid() || getWidth() <= 0)
    {
        scaledReferenceImage = {};
        return;
    }
    // The width alone sets the scale, so the picture keeps its shape: at half the design width, a
    // 1000 x 600 picture becomes 500 x 300. A side that rounds down to 0 gives an invalid image,
    // which paintOverChildren does not draw.
    const auto s = (double) getWidth() / (double) faceDesignWidth;
    const auto w = (int) ((double) referenceImage.getWidth() * s), h = (int) ((double) referenceImage.getHeight() * s);
    scaledReferenceImage = w > 0 && h > 0 ? resizeImage (referenceImage.convertedToFormat (juce::Image::ARGB), w, h, 1) : juce::Image();
}

void OrvixEditor::paintOverChildren (juce::Graphics& g)
{
    if (! (bool) orvixProcessor.getGuiState().getProperty (kd::ids::showReferenceImage, false))
        return;

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // On a high-density display the full-size picture is stretched to the window at paint time;
    // otherwise the copy made by rescaleReferenceImage is drawn pixel for pixel, without
    // resampling on each paint.
    if (hiDpi)
    {
        if (referenceImage.isValid())
            g.drawImage (referenceImage, getLocalBounds().toFloat());
    }
    else if (scaledReferenceImage.isValid())
    {
        g.drawImageAt (scaledReferenceImage, 0, 0);
    }
}

void OrvixEditor::resized()
{
    KalderEditorBase::resized();
    rescaleReferenceImage();
}

void OrvixEditor::resampleImages()
{
    OrvixEditorBase::resampleImages();
    rescaleReferenceImage();
}

float OrvixEditor::getToolbarCentreY() { return kd::face::toolbarCentreY * (float) getHeight(); }
float OrvixEditor::getMeterRowY() { return kd::face::meterRowY * (float) getHeight(); }
float OrvixEditor::getInputFaderX() { return kd::face::inputFaderX * (float) getWidth(); }
float OrvixEditor::getOutputFaderX() { return kd::face::outputFaderX * (float) getWidth(); }

void OrvixEditor::layoutMainControls()
{
    const auto sx = (float) getWidth() / (float) faceDesignWidth;
    const auto sy = (float) getHeight() / (float) faceDesignHeight;
    auto place = [sx, sy] (FloatPrecisionPositioner* c, const kd::face::DesignRect& r)
    {
        // Null is allowed because the switch and the pedal lamp exist only when the Config asks
        // for them.
        if (c != nullptr)
            c->setFloatBounds (r.x * sx, r.y * sy, r.w * sx, r.h * sy);
    };

    place (powerButton.get(), kd::face::powerSwitch);
    place (channelLamp.get(), hiDpi ? kd::face::channelLampHiDpi : kd::face::channelLampScale1);
    place (pedalLamp.get(), kd::face::pedalLamp);
    place (switch1.get(), kd::face::switch1);
    place (&backgroundLed, kd::face::ledBand);
    place (&gainKnob, kd::face::gainKnob);
    gainKnob.valueLabelXFactor = 0.44f;
    gainKnob.valueLabelYFactor = 0.12f;
}

void kd::registerProductEditor()
{
    OrvixProcessor::setEditorFactory ([] (OrvixProcessorBase& processor) -> juce::AudioProcessorEditor*
                                      { return new OrvixEditor (processor); });
}

void kd::prefetchFacePictures()
{
    // The large ones first: the background alone takes as long as the rest.
    static constexpr const char* facePictures[] = {
        "background_jpg",         // the face
        "Lamp_0000_png",          // the channel lamp's three frames
        "Lamp_0001_png",
        "Lamp_0002_png",
        "background_LED_On_jpg",  // the lit band behind the controls
        "PedalLampOn_png",
        "PowerSwitchOn_png",      // the power switch, its two states and two fades
        "PowerSwitchOff_png",
        "PowerSwitchOffOn_png",
        "PowerSwitchOnOff_png",
        "Switch1_Up_png",         // the pedal switch
        "Switch1_Down_png",
        "FaderHandle_png",        // the input and output faders
        "FaderHandle_hover_png",
        "MainMenu_Icon_png",      // the menu and the settings pages
        "info_png",
    };

    // The message thread opens the audio device meanwhile, and the system's
    // fonts are being scanned on a thread of their own.
    const auto threads = juce::jlimit (1, 4, kd::rescaleThreadCount() - 2);
    // Two threads' worth is left free, within 1 to 4: a count of 8 gives 4, a count of 4 gives 2,
    // and a count of 2 still gives 1.
    kd::prefetchResourceImages ({ std::begin (facePictures), std::end (facePictures) }, threads);
}
