#pragma once

#include "dsp/AlignedChannelBuffer.h"

namespace kd
{
/*  An impulse response with the sample rate it was recorded at. A rate of 0
    means that no impulse response is present. */
struct ImpulseResponse
{
    AlignedChannelBuffer buffer;
    double sampleRate = 0.0;

    bool isPresent() const noexcept { return sampleRate > 0.0 && ! buffer.isEmpty(); }
};
} // namespace kd
