#pragma once

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

/*  The frames of a knob's film strip, kept only at the pixel size they are
    drawn at. Nothing is decoded until a frame is asked for: the frame asked for
    is decoded and rescaled at once on the caller's thread, and the others are
    then made at that size on background threads, nearest to it first, so that
    turning the knob finds them ready. A new size starts again and lets the old
    copies go; the decoded originals are never kept.

    The strip's frames are large (600 x 600) and the face draws them at a fifth
    of that or less: 127 decoded originals held 183 MB and took about a second
    of the message thread at start-up.

    Frames are copies made with the high-quality filter (resizeImage) to exactly
    the requested size; a size as large as the original or larger gives the
    original itself, to be drawn stretched. frameAt and the destructor run on
    the message thread; the background threads touch only the frame set they
    were started for, and the destructor waits for them. */
class KnobFrameStrip
{
public:
    // Frames frameBaseName + three-digit index + "_png", 0 to lastFrameIndex.
    KnobFrameStrip (const juce::String& frameBaseName, int lastFrameIndex);
    ~KnobFrameStrip();

    int getNumFrames() const noexcept { return numFrames; }

    // Frame index at width x height pixels; invalid when the index is out of
    // range, the size is below 1 x 1 or the frame cannot be decoded.
    juce::Image frameAt (int index, int width, int height);

    // How many frames of the current size are made (for tests and benches).
    int framesReady() const;

    // Waits until the background threads have made every frame of the current
    // size or given up (for tests and benches).
    void waitUntilComplete();

private:
    struct FrameSet;

    juce::Image makeFrame (int index, int width, int height) const;
    void startFilling (std::shared_ptr<FrameSet> set, int firstIndex);
    void joinFinishedFillers (bool all);

    const juce::String baseName;
    const int numFrames;

    std::shared_ptr<FrameSet> current;
    struct Filler
    {
        std::thread thread;
        std::shared_ptr<FrameSet> set;
    };
    std::vector<Filler> fillers; // the current set's and any still stopping

    JUCE_DECLARE_NON_COPYABLE (KnobFrameStrip)
};
