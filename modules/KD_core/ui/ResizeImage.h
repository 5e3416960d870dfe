#pragma once

#include <juce_graphics/juce_graphics.h>

// High-quality rescaling of artwork: separable Lanczos filter (a = 3) on 8-bit
// ARGB (premultiplied), RGB or single-channel images. When shrinking, the kernel
// widens by the scale factor so fine patterns average out instead of aliasing.
// Returns an image of the source's format and exactly the requested size, or an
// invalid image for an invalid source, another pixel format or a target
// smaller than 1 x 1. quality 0 uses the same filter. A large picture is split
// into bands of rows over up to maxThreads threads (1: the caller's alone).
// Any thread but the audio thread.
juce::Image resizeImage (const juce::Image& source, int newWidth, int newHeight, int quality, int maxThreads = 1);
