#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

// Embedded pictures decoded ahead of their first use, on worker threads, so that
// a window's constructor finds them ready instead of decoding them one after the
// other on the message thread. The program starts it with the pictures of its
// first frame before it opens the audio device.
//
// The lookups of ImageAssets.h take a prefetched picture once, waiting for its
// decoding to end when needed; a picture asked for again is decoded again, as
// it would be without the prefetch. The pictures are the decoder's own output,
// so a prefetched picture is the picture the lookup would have decoded.

namespace kd
{
// Starts decoding the named resources (names as in the resource list, such as
// "background_jpg"; a name listed twice is decoded twice, for two takers) on up
// to maxThreads threads. An earlier set is released first. Returns at once.
// Message thread (or the main thread before JUCE starts).
void prefetchResourceImages (const std::vector<const char*>& resourceNames, int maxThreads);

// The prefetched picture of that resource, when one was prefetched and not yet
// taken; nothing otherwise. Waits for its decoding. Any thread.
std::optional<juce::Image> takePrefetchedImage (const char* resourceName);

// Waits for the workers and drops the pictures nobody took. Call it once the
// first frame is built, and before JUCE shuts down. Message thread.
void releasePrefetchedImages();
} // namespace kd
