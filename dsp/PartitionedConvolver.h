#pragma once

#include <cstddef>
#include <memory>

namespace kd
{
/*  Zero-latency convolution of one channel with a fixed impulse response,
    uniformly partitioned in the frequency domain (overlap-save, FFTW's
    real-input transforms of twice the partition size).

    Each call, whatever its length, is answered at once: a partition that is
    only partly filled is transformed with zeros in place of the samples still
    to come, so the output never lags the input. The older partitions'
    products are summed once per partition, when it starts.

    Threads: construction (which plans the transforms and allocates every
    buffer) off the audio thread; process and reset on the audio thread, where
    they neither allocate, lock nor log. FFTW's planner runs under one lock of
    its own, so engines may be built on several threads at once. */
class PartitionedConvolver
{
public:
    /** `partitionSize` is a power of two from 16 to 8192; `numSamples` >= 1. */
    PartitionedConvolver (const float* impulseResponse, int numSamples, int partitionSize);
    ~PartitionedConvolver();

    /** Convolves `numSamples` samples; `input` and `output` may be the same. */
    void process (const float* input, float* output, int numSamples) noexcept;

    /** Forgets every past input sample. */
    void reset() noexcept;

    int getIRSize() const noexcept { return irSize; }
    int getPartitionSize() const noexcept { return partitionSize; }

    /** The partition size for a host's largest block (64, 256 or 512). */
    static int partitionSizeFor (int maxBlockSize) noexcept;

private:
    struct FftwBuffer;
    struct Plans;

    void sumOlderPartitions() noexcept;

    const int irSize, partitionSize, fftSize, numBins, stride, numPartitions;
    const Plans& plans;

    // All of these come from fftw's allocator, so every transform sees the
    // alignment its plan was made for. Spectra are kept as separate real and
    // imaginary rows of `stride` floats (the bins rounded up to 8).
    std::unique_ptr<FftwBuffer> window;      // fftSize: the previous partition, then the current one
    std::unique_ptr<FftwBuffer> transformed; // numBins interleaved complex: the transforms' spectrum side
    std::unique_ptr<FftwBuffer> result;      // fftSize: the inverse transform's output
    std::unique_ptr<FftwBuffer> kernel;      // numPartitions x (re row, im row), scaled by 1 / fftSize
    std::unique_ptr<FftwBuffer> history;     // numPartitions x (re row, im row), ring of input spectra
    std::unique_ptr<FftwBuffer> older;       // re row, im row: the older partitions' sum

    int fill = 0;   // samples of the current partition received
    int newest = 0; // history row of the current partition

    PartitionedConvolver (const PartitionedConvolver&) = delete;
    PartitionedConvolver& operator= (const PartitionedConvolver&) = delete;
};
} // namespace kd
