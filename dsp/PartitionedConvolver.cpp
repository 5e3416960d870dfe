#include "dsp/PartitionedConvolver.h"

#include <fftw3.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

namespace kd
{
namespace
{
constexpr int binBlock = 8; // spectrum rows are padded to whole blocks of this many bins

int roundUpToBlock (int n) noexcept { return (n + binBlock - 1) / binBlock * binBlock; }

// Eight bins at a time: one AVX register where the CPU has it (chosen once, at
// load time), two SSE registers otherwise.
typedef float Bins __attribute__ ((vector_size (binBlock * sizeof (float))));

// sum += x * h over `numBins` complex bins (a multiple of binBlock), each
// operand as a row of real parts followed, `stride` floats on, by a row of imaginary parts.
__attribute__ ((target_clones ("avx2", "default"))) void multiplyAccumulate (float* sum, const float* x, const float* h,
                                                                            int numBins, int stride) noexcept
{
    for (int k = 0; k < numBins; k += binBlock)
    {
        Bins xRe, xIm, hRe, hIm, sumRe, sumIm;
        __builtin_memcpy (&xRe, x + k, sizeof (Bins));
        __builtin_memcpy (&xIm, x + stride + k, sizeof (Bins));
        __builtin_memcpy (&hRe, h + k, sizeof (Bins));
        __builtin_memcpy (&hIm, h + stride + k, sizeof (Bins));
        __builtin_memcpy (&sumRe, sum + k, sizeof (Bins));
        __builtin_memcpy (&sumIm, sum + stride + k, sizeof (Bins));
        sumRe += xRe * hRe - xIm * hIm;
        sumIm += xRe * hIm + xIm * hRe;
        __builtin_memcpy (sum + k, &sumRe, sizeof (Bins));
        __builtin_memcpy (sum + stride + k, &sumIm, sizeof (Bins));
    }
}
} // namespace

// A zeroed array from fftw's allocator, which aligns it for fftw's vector code.
struct PartitionedConvolver::FftwBuffer
{
    explicit FftwBuffer (size_t numFloats)
        : data (static_cast<float*> (fftwf_malloc (numFloats * sizeof (float)))), size (numFloats)
    {
        if (data == nullptr)
            throw std::bad_alloc();

        clear();
    }

    ~FftwBuffer() { fftwf_free (data); }

    void clear() noexcept { std::memset (data, 0, size * sizeof (float)); }

    float* const data;
    const size_t size;

    FftwBuffer (const FftwBuffer&) = delete;
    FftwBuffer& operator= (const FftwBuffer&) = delete;
};

/*  One pair of plans per transform size, made once and kept for the life of the
    program. Plans are made on arrays from fftw's allocator, and every array
    they later run on comes from it too, so the new-array execute functions
    may use them: those neither allocate nor lock. FFTW's planner is not
    thread-safe: it only runs under this lock, and only off the audio thread. */
struct PartitionedConvolver::Plans
{
    fftwf_plan forward = nullptr; // fftSize real samples to fftSize / 2 + 1 bins
    fftwf_plan inverse = nullptr; // back, unscaled; destroys its input

    static const Plans& forSize (int fftSize)
    {
        static std::mutex lock;
        static auto* cache = new std::map<int, Plans>(); // never freed: plans outlive every engine

        const std::lock_guard<std::mutex> guard (lock);
        auto& plans = (*cache)[fftSize];

        if (plans.forward == nullptr)
        {
            FftwBuffer real ((size_t) fftSize), complex ((size_t) fftSize + 2);
            auto* bins = reinterpret_cast<fftwf_complex*> (complex.data);
            plans.forward = fftwf_plan_dft_r2c_1d (fftSize, real.data, bins, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
            plans.inverse = fftwf_plan_dft_c2r_1d (fftSize, bins, real.data, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);

            if (plans.forward == nullptr || plans.inverse == nullptr)
                throw std::bad_alloc();
        }

        return plans;
    }
};

int PartitionedConvolver::partitionSizeFor (int maxBlockSize) noexcept
{
    // Measured with an 11000-sample response: a partition of 256 costs least
    // for blocks of 64 to 256 (half the time of a partition of 64 at blocks of
    // 64), one of 512 for blocks of 512 and more; below 64 the transform of
    // every call dominates, so the partition shrinks with the block.
    if (maxBlockSize < 64)
        return 64;

    return maxBlockSize < 512 ? 256 : 512;
}

PartitionedConvolver::PartitionedConvolver (const float* impulseResponse, int numSamples, int partitionSizeIn)
    : irSize (std::max (1, numSamples)),
      partitionSize (partitionSizeIn),
      fftSize (2 * partitionSizeIn),
      numBins (partitionSizeIn + 1),
      stride (roundUpToBlock (partitionSizeIn + 1)),
      numPartitions ((irSize + partitionSizeIn - 1) / partitionSizeIn),
      plans (Plans::forSize (2 * partitionSizeIn)),
      window (std::make_unique<FftwBuffer> ((size_t) fftSize)),
      transformed (std::make_unique<FftwBuffer> ((size_t) fftSize + 2)),
      result (std::make_unique<FftwBuffer> ((size_t) fftSize)),
      kernel (std::make_unique<FftwBuffer> ((size_t) numPartitions * 2 * (size_t) stride)),
      history (std::make_unique<FftwBuffer> ((size_t) numPartitions * 2 * (size_t) stride)),
      older (std::make_unique<FftwBuffer> (2 * (size_t) stride))
{
    // Each partition of the response, zero-padded to the transform size, is
    // kept as its spectrum with the inverse transform's 1 / fftSize folded in.
    const auto scale = 1.0f / (float) fftSize;
    auto* bins = reinterpret_cast<fftwf_complex*> (transformed->data);

    for (int p = 0; p < numPartitions; ++p)
    {
        window->clear();
        const auto start = p * partitionSize;
        const auto length = std::min (partitionSize, numSamples - start);

        if (impulseResponse != nullptr && length > 0)
            std::copy (impulseResponse + start, impulseResponse + start + length, window->data);
        else if (p == 0 && numSamples < 1)
            window->data[0] = 1.0f; // an empty response passes the input through

        fftwf_execute_dft_r2c (plans.forward, window->data, bins);

        auto* re = kernel->data + (size_t) p * 2 * (size_t) stride;
        auto* im = re + stride;

        for (int k = 0; k < numBins; ++k)
        {
            re[k] = bins[k][0] * scale;
            im[k] = bins[k][1] * scale;
        }
    }

    reset();
}

PartitionedConvolver::~PartitionedConvolver() = default;

void PartitionedConvolver::reset() noexcept
{
    window->clear();
    history->clear();
    older->clear();
    fill = 0;
    newest = 0;
}

void PartitionedConvolver::sumOlderPartitions() noexcept
{
    older->clear();

    for (int p = 1; p < numPartitions; ++p)
    {
        auto row = newest - p;
        row += row < 0 ? numPartitions : 0;
        multiplyAccumulate (older->data, history->data + (size_t) row * 2 * (size_t) stride,
                            kernel->data + (size_t) p * 2 * (size_t) stride, stride, stride);
    }
}

void PartitionedConvolver::process (const float* input, float* output, int numSamples) noexcept
{
    auto* bins = reinterpret_cast<fftwf_complex*> (transformed->data);

    while (numSamples > 0)
    {
        if (fill == 0)
            sumOlderPartitions();

        const auto count = std::min (numSamples, partitionSize - fill);
        // Samples not yet received stay zero in the window: the output up to the
        // last sample received does not depend on them.
        std::copy (input, input + count, window->data + partitionSize + fill);

        fftwf_execute_dft_r2c (plans.forward, window->data, bins);

        // Keep the current partition's spectrum and add its product to the older ones'.
        auto* xRe = history->data + (size_t) newest * 2 * (size_t) stride;
        auto* xIm = xRe + stride;
        const auto* hRe = kernel->data;
        const auto* hIm = hRe + stride;
        const auto* sumRe = older->data;
        const auto* sumIm = older->data + stride;

        for (int k = 0; k < numBins; ++k)
        {
            const auto re = bins[k][0], im = bins[k][1];
            xRe[k] = re;
            xIm[k] = im;
            bins[k][0] = sumRe[k] + re * hRe[k] - im * hIm[k];
            bins[k][1] = sumIm[k] + re * hIm[k] + im * hRe[k];
        }

        fftwf_execute_dft_c2r (plans.inverse, bins, result->data);
        std::copy (result->data + partitionSize + fill, result->data + partitionSize + fill + count, output);

        input += count;
        output += count;
        numSamples -= count;
        fill += count;

        if (fill == partitionSize)
        {
            // The current partition becomes the previous one.
            std::copy (window->data + partitionSize, window->data + fftSize, window->data);
            std::fill (window->data + partitionSize, window->data + fftSize, 0.0f);
            fill = 0;
            newest = newest + 1 == numPartitions ? 0 : newest + 1;
        }
    }
}
} // namespace kd
