#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace kd
{
/** A value that follows its target on linear ramps and renders one value per
    sample of a block.

    A target that differs from the previous one starts a ramp of
    floor (rampSeconds * sampleRate) steps from the current value (a ramp of 0
    steps is a jump). Each sample takes one step and the last step lands
    exactly on the target. A new target during a ramp restarts the ramp from
    wherever the value is.

    prepare() allocates the block buffer (message thread, processing stopped);
    process() and the jumps never allocate (audio thread).
*/
template <typename T>
class LinearSmoothedBuffer
{
public:
    /** Sizes the buffer for blocks of up to maxBlockSize samples and sets the
        ramp length. The value settles on its target, with no ramp running. */
    void prepare (double sampleRate, int maxBlockSize, double rampSeconds)
    {
        const auto steps = std::floor (rampSeconds * sampleRate);
        rampLength = steps > 0.0 ? (int) steps : 0;
        buffer.assign ((size_t) std::max (1, maxBlockSize), target);
        setCurrentAndTarget (target);
    }

    /** Jumps to a value: current and target become it, no ramp runs. */
    void setCurrentAndTarget (T value) noexcept
    {
        current = target = rampStart = value;
        stepsLeft = 0;
        rampedInLastBlock = false;
    }

    /** Drops a running ramp and settles on the present target. */
    void settle() noexcept { setCurrentAndTarget (target); }

    /** Advances numSamples samples towards newTarget and writes one value per
        sample into the buffer. Samples beyond the prepared block size advance
        the value but are not stored. */
    void process (T newTarget, int numSamples) noexcept
    {
        if (newTarget != target)
        {
            target = newTarget;
            rampStart = current;
            stepsLeft = rampLength;

            if (stepsLeft == 0)
                current = target;
        }

        rampedInLastBlock = stepsLeft > 0;

        const auto stored = std::min (numSamples, (int) buffer.size());

        // settled: the block is one value (most blocks; a plain fill instead
        // of a test per sample)
        if (stepsLeft == 0)
        {
            std::fill (buffer.begin(), buffer.begin() + std::max (0, stored), current);
            return;
        }

        for (int i = 0; i < numSamples; ++i)
        {
            if (stepsLeft > 0)
            {
                --stepsLeft;
                const auto progress = (T) (rampLength - stepsLeft) / (T) rampLength;
                current = stepsLeft == 0 ? target : rampStart + (target - rampStart) * progress;
            }

            if (i < stored)
                buffer[(size_t) i] = current;
        }
    }

    const T* getSmoothedBuffer() const noexcept { return buffer.data(); }
    T getCurrentValue() const noexcept { return current; }
    T getTargetValue() const noexcept { return target; }
    int getRampLengthInSamples() const noexcept { return rampLength; }

    /** True while a ramp has steps left. */
    bool isSmoothing() const noexcept { return stepsLeft > 0; }

    /** True when the last process() call ran at least one ramp step, including
        the step that landed on the target. */
    bool wasSmoothingInLastBlock() const noexcept { return rampedInLastBlock; }

private:
    std::vector<T> buffer;
    T current {}, target {}, rampStart {};
    int rampLength = 0;
    int stepsLeft = 0;
    bool rampedInLastBlock = false;
};
} // namespace kd
