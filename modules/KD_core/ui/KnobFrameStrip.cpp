#include "modules/KD_core/ui/KnobFrameStrip.h"

#include "modules/KD_core/ui/ImageAssets.h"
#include "modules/KD_core/ui/ParallelFor.h"
#include "modules/KD_core/ui/ResizeImage.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

#if defined(__GLIBC__)
 #include <malloc.h>
#endif

// The frames of one pixel size. The lock guards frames; the background threads
// stop between frames once stopping is set.
struct KnobFrameStrip::FrameSet
{
    FrameSet (int w, int h, int count) : width (w), height (h), frames ((size_t) count) {}

    const int width, height;
    mutable std::mutex lock;
    std::vector<juce::Image> frames;
    int made = 0;
    bool fillStarted = false; // message thread only
    std::atomic<bool> stopping { false }, finished { false };

    // Stores a frame unless one is there already; returns the one kept.
    juce::Image keep (int index, const juce::Image& frame)
    {
        const std::lock_guard<std::mutex> guard (lock);
        auto& slot = frames[(size_t) index];
        if (slot.isNull() && frame.isValid())
        {
            slot = frame;
            ++made;
        }
        return slot;
    }

    juce::Image find (int index) const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return frames[(size_t) index];
    }
};

KnobFrameStrip::KnobFrameStrip (const juce::String& frameBaseName, int lastFrameIndex)
    : baseName (frameBaseName), numFrames (juce::jmax (0, lastFrameIndex + 1))
{
}

KnobFrameStrip::~KnobFrameStrip()
{
    joinFinishedFillers (true);
}

juce::Image KnobFrameStrip::makeFrame (int index, int width, int height) const
{
    auto source = loadResourceImage (knobFrameResourceName (baseName.toStdString(), index).c_str());
    if (! source.isValid() || (width >= source.getWidth() && height >= source.getHeight()))
        return source; // enlarged: drawn stretched, the plain filter is as good
    return resizeImage (source, juce::jmin (width, source.getWidth()), juce::jmin (height, source.getHeight()), 1);
}

juce::Image KnobFrameStrip::frameAt (int index, int width, int height)
{
    if (! juce::isPositiveAndBelow (index, numFrames) || width < 1 || height < 1)
        return {};

    joinFinishedFillers (false);

    if (current == nullptr || current->width != width || current->height != height)
    {
        if (current != nullptr)
            current->stopping = true; // its thread ends after the frame it is making
        current = std::make_shared<FrameSet> (width, height, numFrames);
    }

    auto frame = current->find (index);
    if (frame.isNull())
    {
        frame = current->keep (index, makeFrame (index, width, height));
        if (! current->fillStarted)
            startFilling (current, index);
    }
    return frame;
}

void KnobFrameStrip::startFilling (std::shared_ptr<FrameSet> set, int firstIndex)
{
    // Nearest the frame on show first: a turn of the knob starts from there.
    std::vector<int> order ((size_t) numFrames);
    std::iota (order.begin(), order.end(), 0);
    std::stable_sort (order.begin(), order.end(),
                      [firstIndex] (int a, int b) { return std::abs (a - firstIndex) < std::abs (b - firstIndex); });

    // One core is left to the message thread, which is drawing the face.
    const auto threads = juce::jmax (1, kd::rescaleThreadCount() - 1);
    set->fillStarted = true;
    fillers.push_back ({ std::thread ([this, set, order = std::move (order), threads]
                                      {
                                          kd::parallelFor ((int) order.size(), threads, [&] (int i)
                                          {
                                              const auto index = order[(size_t) i];
                                              if (set->stopping || ! set->find (index).isNull())
                                                  return;
                                              set->keep (index, makeFrame (index, set->width, set->height));
                                          });
#if defined(__GLIBC__)
                                          // Each helper thread decoded into a heap of its own; the
                                          // originals' memory freed there goes back to the system
                                          // instead of staying with those heaps.
                                          malloc_trim (0);
#endif
                                          set->finished = true;
                                      }),
                         set });
}

void KnobFrameStrip::joinFinishedFillers (bool all)
{
    for (auto it = fillers.begin(); it != fillers.end();)
    {
        if (all)
            it->set->stopping = true;
        if (all || it->set->finished)
        {
            it->thread.join();
            it = fillers.erase (it);
        }
        else
        {
            ++it;
        }
    }
}

int KnobFrameStrip::framesReady() const
{
    if (current == nullptr)
        return 0;
    const std::lock_guard<std::mutex> guard (current->lock);
    return current->made;
}

void KnobFrameStrip::waitUntilComplete()
{
    for (auto& filler : fillers)
        if (filler.set == current)
            filler.thread.join();
    fillers.erase (std::remove_if (fillers.begin(), fillers.end(), [] (const Filler& f) { return ! f.thread.joinable(); }),
                   fillers.end());
}
