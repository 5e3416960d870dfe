#pragma once

#include "editor/OrvixEditorBase.h"

/*  The product's window: the amplifier face with this product's rectangles and
    bottom row, and the reference-image overlay. The overlay is a picture drawn
    over the whole face while the "GuiState" property "showReferenceImage" is
    set; nothing embedded supplies one. setReferenceImage gives it a picture,
    and a developer can name a PNG in the environment variable
    KD_FACE_REFERENCE_IMAGE, which also turns the overlay on (the artwork
    generator writes a layout guide that outlines every design rectangle).
    Message thread. */
class OrvixEditor : public OrvixEditorBase<OrvixComponentNames, OrvixColors>
{
public:
    explicit OrvixEditor (OrvixProcessorBase& processor);
    ~OrvixEditor() override;

    static Config productConfig();

    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    float getToolbarCentreY() override;
    void resampleImages() override;
    void layoutMainControls() override;
    float getMeterRowY() override;
    float getInputFaderX() override;
    float getOutputFaderX() override;

    void setReferenceImage (const juce::Image& image);
    // The picture named by KD_FACE_REFERENCE_IMAGE, or an invalid image.
    static juce::Image developerReferenceImage();

    juce::Image referenceImage;
    juce::Image scaledReferenceImage;

private:
    void rescaleReferenceImage();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvixEditor)
};

namespace kd
{
// Makes OrvixProcessor::createEditor open the amplifier face. Message thread,
// at start-up.
void registerProductEditor();

// Starts decoding the pictures of the face's first frame on worker threads
// (kd::prefetchResourceImages), for a face made soon after. Main thread, at
// start-up; kd::releasePrefetchedImages ends it.
void prefetchFacePictures();
} // namespace kd
