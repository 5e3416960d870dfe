#pragma once

#include "../ui/UiTestHelpers.h"

#include "editor/FaceLayout.h"
#include "editor/OrvixEditor.h"
#include "identifiers/Identifiers.h"
#include "processor/OrvixProcessor.h"
#include "identifiers/ParameterIds.h"

#include <gtest/gtest.h>

namespace kd::test
{
// Sets a parameter by its plain value, as a host or an attachment would.
inline void setParameter (OrvixProcessor& processor, const juce::String& id, float plainValue)
{
    auto* p = processor.apvts.getParameter (id);
    ASSERT_NE (p, nullptr) << id;
    p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
}

// A display of any size and scale, for the editor's display query.
inline kd::EditorDisplayQuery fakeDisplay (int width, int height, double scale)
{
    return [width, height, scale] (juce::Rectangle<int>) -> std::optional<kd::EditorDisplayInfo>
    { return kd::EditorDisplayInfo { { 0, 0, width, height }, scale }; };
}

// Puts the editor on a display of that size and scale and lets it check it,
// as the editor's display timer would after a move to another screen.
inline void moveToDisplay (OrvixEditor& editor, int width, int height, double scale)
{
    editor.displayQuery = fakeDisplay (width, height, scale);
    editor.checkDisplayScale();
}

// The integer bounds the float-precision rule gives a float rectangle.
inline juce::Rectangle<int> floatRule (float x, float y, float w, float h)
{
    const auto left = (int) std::floor (x), top = (int) std::floor (y);
    return { left, top, (int) std::ceil (x + w) - left, (int) std::ceil (y + h) - top };
}

// A folder of impulse-response files for the cabinet tests: two good WAVs,
// a text file named .wav, an upper-case .WAV and a 16-second WAV.
class IrFolder
{
public:
    IrFolder();
    ~IrFolder() { folder.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
    static void writeWav (const juce::File& file, double rate, int numSamples);

    juce::File folder;
};

// Mean and share of pixels whose channels all lie within tolerance.
struct PixelMatch
{
    double shareWithin = 0.0;
    int worst = 0;
};
PixelMatch matchPixels (const juce::Image& a, const juce::Image& b, int tolerance);

// Compares with tests/product_editor/reference/<name>.png: passes when at least
// 99.5 % of the pixels differ by at most 8 in every channel. UPDATE_GOLDEN=1
// rewrites the reference. On a failure the actual, expected and difference
// pictures go to <build>/face_renders/ (CI keeps that folder).
void expectFaceMatchesReference (const juce::Image& image, const juce::String& name);
} // namespace kd::test
