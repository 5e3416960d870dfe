/*
 * Checks the wrapper that stands between the audio device and a callback and limits the block
 * length and channel count the callback sees. Each test prepares the wrapper with a maximum and
 * channel counts, then plays one device block through it. The recorder notes every inner call as
 * offsets from the start of the device's buffers, so its two base pointers must be set before the
 * block is played.
 */
#include "app/KalderStandalonePluginHolder.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Enforcer = juce::KalderStandalonePluginHolder::CallbackMaxSizeEnforcer;

// Records what the wrapped callback sees, as offsets into the device's buffers.
struct RecordingCallback : juce::AudioIODeviceCallback
{
    struct Call
    {
        int numIns, numOuts, numSamples;
        std::vector<long> inOffsets, outOffsets;
    };

    const float* inBase = nullptr;
    float* outBase = nullptr;
    std::vector<Call> calls;

    void audioDeviceIOCallbackWithContext (const float* const* ins, int numIns, float* const* outs, int numOuts,
                                           int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        Call call { numIns, numOuts, numSamples, {}, {} };

        // The difference is defined only while the pointer lies in the buffer inBase points to;
        // channel 1 at sample 256 gives 10256.
        for (auto ch = 0; ch < numIns; ++ch)
            call.inOffsets.push_back (ins[ch] - inBase);

        for (auto ch = 0; ch < numOuts; ++ch)
        {
            call.outOffsets.push_back (outs[ch] - outBase);
            // Ones differ from the initial -1 and from silence, so an output shows whether it was
            // passed on, left untouched or cleared.
            juce::FloatVectorOperations::fill (outs[ch], 1.0f, numSamples);
        }

        calls.push_back (call);
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}
};

// One device buffer whose channels lie 10000 samples apart, so that offsets tell
// the channel and the position.
struct DeviceBlock
{
    // Must exceed the longest block played, 1024 samples, or one channel's offsets would run into
    // the next.
    static constexpr int stride = 10000;
    std::vector<float> input = std::vector<float> (4 * stride, 0.5f);
    std::vector<float> output = std::vector<float> (4 * stride, -1.0f);
    std::vector<const float*> ins;
    std::vector<float*> outs;

    // The buffers hold four channels, so neither count may exceed 4. The pointers refer to this
    // object's own vectors, so a copy would still point into the original.
    DeviceBlock (int numIns, int numOuts)
    {
        for (auto ch = 0; ch < numIns; ++ch)
            ins.push_back (input.data() + ch * stride);
        for (auto ch = 0; ch < numOuts; ++ch)
            outs.push_back (output.data() + ch * stride);
    }
};

TEST (CallbackMaxSizeEnforcer, SplitsLongBlocksIntoConsecutivePieces)
{
    struct Case
    {
        const char* name;
        int maximum, blockSize;
        std::vector<int> pieces;
    };
    // The last piece takes the remainder: 600 - 2 * 256 = 88. 1024 divides evenly into four, and
    // no empty fifth call may follow.
    const Case cases[] {
        { "1024 after announcing 256", 256, 1024, { 256, 256, 256, 256 } },
        { "600 with a maximum of 256", 256, 600, { 256, 256, 88 } },
        { "shorter than the maximum", 512, 100, { 100 } },
        { "exactly the maximum", 256, 256, { 256 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RecordingCallback inner;
        Enforcer enforcer (inner);
        enforcer.prepare (c.maximum, 2, 2);

        DeviceBlock block (2, 2);
        inner.inBase = block.input.data();
        inner.outBase = block.output.data();
        enforcer.audioDeviceIOCallbackWithContext (block.ins.data(), 2, block.outs.data(), 2, c.blockSize, {});

        // Stops the test on a mismatch, because the loop below indexes calls by the expected
        // pieces.
        ASSERT_EQ (inner.calls.size(), c.pieces.size());
        long position = 0;

        for (size_t i = 0; i < c.pieces.size(); ++i)
        {
            const auto& call = inner.calls[i];
            EXPECT_EQ (call.numSamples, c.pieces[i]);
            // Both channels must advance together: the third piece of the 600-sample block starts
            // at 512, so its offsets are 512 and 10512.
            EXPECT_EQ (call.inOffsets, (std::vector<long> { position, DeviceBlock::stride + position }));
            EXPECT_EQ (call.outOffsets, (std::vector<long> { position, DeviceBlock::stride + position }));
            position += c.pieces[i];
        }
    }
}

// A maximum of 0 used to loop for ever on the audio thread.
TEST (CallbackMaxSizeEnforcer, PassesBlocksWholeWhenTheDeviceAnnouncedNoSize)
{
    RecordingCallback inner;
    Enforcer enforcer (inner);
    // With no maximum there is no piece length to cut by, so all 480 samples must arrive in one
    // call.
    enforcer.prepare (0, 2, 2);

    DeviceBlock block (2, 2);
    inner.inBase = block.input.data();
    inner.outBase = block.output.data();
    enforcer.audioDeviceIOCallbackWithContext (block.ins.data(), 2, block.outs.data(), 2, 480, {});

    ASSERT_EQ (inner.calls.size(), 1u);
    EXPECT_EQ (inner.calls[0].numSamples, 480);
    EXPECT_EQ (inner.calls[0].numIns, 2);
}

// More channels than announced at start: the pointer arrays hold no more, so the
// surplus is not passed on and its outputs are silenced.
TEST (CallbackMaxSizeEnforcer, NeverPassesMoreChannelsThanAnnounced)
{
    RecordingCallback inner;
    Enforcer enforcer (inner);
    enforcer.prepare (256, 1, 2);

    DeviceBlock block (4, 4);
    inner.inBase = block.input.data();
    inner.outBase = block.output.data();
    // 300 samples exceed the maximum of 256, so the channel limit is tested together with a split
    // into 256 and 44.
    enforcer.audioDeviceIOCallbackWithContext (block.ins.data(), 4, block.outs.data(), 4, 300, {});

    ASSERT_EQ (inner.calls.size(), 2u);
    EXPECT_EQ (inner.calls[0].numIns, 1);
    EXPECT_EQ (inner.calls[0].numOuts, 2);

    // Outputs 0 and 1 belong to the inner callback; 2 and 3 are the surplus. They start at -1, so
    // a range of exactly 0 over 300 samples shows the silence also covers the 44 samples after the
    // first piece.
    for (auto ch = 2; ch < 4; ++ch)
    {
        SCOPED_TRACE (ch);
        const auto* out = block.outs[(size_t) ch];
        EXPECT_EQ (juce::FloatVectorOperations::findMinAndMax (out, 300), juce::Range<float> (0.0f, 0.0f));
    }
}
} // namespace
