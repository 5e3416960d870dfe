/*
 * Rescales a picture in two passes, down the columns and then along the rows, using weights worked
 * out once per axis. resizeImage checks the input and picks the channel count, resizePlanes builds
 * the two filters and splits the output into bands, and resizeRows fills one band. The filters and
 * source are only read and the bands do not overlap, so the threads share them without locks.
 */
#include "modules/KD_core/ui/ResizeImage.h"
#include "modules/KD_core/ui/ParallelFor.h"

#include <cmath>
#include <vector>

namespace
{
constexpr double lobes = 3.0;

// Computes sinc(x) * sinc(x / 3), which is 1 at 0 and about -0.135 at 1.5. The negative lobes keep
// edges sharp but can push results outside the input's range.
double lanczos (double x) noexcept
{
    x = std::abs (x);
    // Avoids 0 / 0 at the centre, where the limit is 1.
    if (x < 1.0e-9)
        return 1.0;
    if (x >= lobes)
        return 0.0;
    const auto px = juce::MathConstants<double>::pi * x;
    return lobes * std::sin (px) * std::sin (px / lobes) / (px * px);
}

// For each output sample along one axis: the source indices it reads (edges
// repeated) and their normalised weights.
struct AxisFilter
{
    // The same for every output sample, so the entries of output i start at i * taps in both
    // tables.
    int taps = 0;
    std::vector<int> index;     // outputs x taps
    std::vector<float> weight;  // outputs x taps

    AxisFilter (int sourceLength, int targetLength)
    {
        const auto scale = (double) sourceLength / (double) targetLength;
        // Shrinking 600 to 200 gives scale 3, support 9 and 19 taps. Enlarging 100 to 200 gives
        // scale 0.5, but the kernel stays at its natural width: support 3 and 7 taps.
        const auto filterScale = juce::jmax (1.0, scale);
        const auto support = lobes * filterScale;
        taps = (int) std::ceil (support * 2.0) + 1;

        index.assign ((size_t) (targetLength * taps), 0);
        weight.assign ((size_t) (targetLength * taps), 0.0f);

        std::vector<double> w ((size_t) taps);
        for (int i = 0; i < targetLength; ++i)
        {
            // Maps pixel centres, not corners, so the picture does not shift. For 600 to 200,
            // output 0 has its centre at 1 and its first tap at -8; taps -8 to 0 all read sample 0
            // after clamping.
            const auto centre = ((double) i + 0.5) * scale - 0.5;
            const auto first = (int) std::ceil (centre - support);
            double sum = 0.0;

            for (int k = 0; k < taps; ++k)
            {
                const auto j = first + k;
                // The fixed tap count can reach past the support. For 100 to 200, output 0 has its
                // centre at -0.25 and taps -3 to 3; tap 3 lies beyond 2.75 and weighs 0.
                w[(size_t) k] = (double) j <= centre + support ? lanczos (((double) j - centre) / filterScale) : 0.0;
                sum += w[(size_t) k];
                index[(size_t) (i * taps + k)] = juce::jlimit (0, sourceLength - 1, j);
            }

            // Dividing by the sum makes the weights add up to 1, so a flat area keeps its value. A
            // zero sum would put all the weight on the first tap.
            for (int k = 0; k < taps; ++k)
                weight[(size_t) (i * taps + k)] = (float) (sum != 0.0 ? w[(size_t) k] / sum : (k == 0 ? 1.0 : 0.0));
        }
    }
};

// Clamping is needed because the filter can overshoot: -12 becomes 0 and 270 becomes 255, where a
// bare cast would wrap around.
inline juce::uint8 toByte (float v) noexcept
{
    return (juce::uint8) juce::jlimit (0, 255, (int) std::lround (v));
}

// Fills rows firstRow up to, but not including, endRow. Each call has its own column buffer, which
// lets several bands run at once. Values stay in float between the passes, so rounding happens
// only once.
template <int channels>
void resizeRows (const juce::Image::BitmapData& src, juce::Image::BitmapData& dst, const AxisFilter& horizontal,
                 const AxisFilter& vertical, bool premultipliedAlpha, int firstRow, int endRow)
{
    const int srcW = src.width, dstW = dst.width;
    std::vector<float> column ((size_t) (srcW * channels)); // one row filtered vertically

    for (int y = firstRow; y < endRow; ++y)
    {
        // Vertical pass into a float row at the source width.
        std::fill (column.begin(), column.end(), 0.0f);
        for (int k = 0; k < vertical.taps; ++k)
        {
            const auto w = vertical.weight[(size_t) (y * vertical.taps + k)];
            if (w == 0.0f)
                continue;
            const auto* row = src.getLinePointer (vertical.index[(size_t) (y * vertical.taps + k)]);
            // Tightly packed pixels can be summed as one run of bytes; otherwise the stride steps
            // over padding, such as a fourth byte in RGB data.
            if (src.pixelStride == channels)
            {
                for (int i = 0; i < srcW * channels; ++i)
                    column[(size_t) i] += w * (float) row[i];
            }
            else
            {
                for (int x = 0; x < srcW; ++x)
                    for (int c = 0; c < channels; ++c)
                        column[(size_t) (x * channels + c)] += w * (float) row[x * src.pixelStride + c];
            }
        }

        // Horizontal pass into the destination row.
        auto* out = dst.getLinePointer (y);
        for (int x = 0; x < dstW; ++x)
        {
            float acc[channels] = {};
            const auto* idx = &horizontal.index[(size_t) (x * horizontal.taps)];
            const auto* wts = &horizontal.weight[(size_t) (x * horizontal.taps)];
            for (int k = 0; k < horizontal.taps; ++k)
            {
                const auto* p = &column[(size_t) (idx[k] * channels)];
                for (int c = 0; c < channels; ++c)
                    acc[c] += wts[k] * p[c];
            }

            auto* pixel = out + x * dst.pixelStride;
            for (int c = 0; c < channels; ++c)
                pixel[c] = toByte (acc[c]);

            if constexpr (channels == 4)
            {
                if (premultipliedAlpha)
                {
                    // Ringing must not push a colour above its alpha: that is not
                    // a valid premultiplied pixel and draws as a bright fringe.
                    const auto alpha = pixel[juce::PixelARGB::indexA];
                    // For example, alpha 100 with red 104 is stored with red 100.
                    for (int c = 0; c < 4; ++c)
                        if (c != juce::PixelARGB::indexA)
                            pixel[c] = juce::jmin (pixel[c], alpha);
                }
            }
        }
    }
}

template <int channels>
void resizePlanes (const juce::Image::BitmapData& src, juce::Image::BitmapData& dst, bool premultipliedAlpha, int maxThreads)
{
    const AxisFilter horizontal (src.width, dst.width);
    const AxisFilter vertical (src.height, dst.height);

    // Large pictures are split into bands of rows, one thread a band; small ones
    // are not worth a thread.
    const auto work = (double) dst.height * (double) src.width * vertical.taps + (double) dst.height * dst.width * horizontal.taps;
    // Shrinking 1000 x 1000 to 500 x 500 uses 13 taps and 9.75 million steps, so it is split; 200
    // x 200 to 100 x 100 needs 390,000 and stays in one band. Limiting by the height gives each
    // band at least one row.
    const auto bands = work < 4.0e6 ? 1 : std::min (maxThreads, dst.height);
    kd::parallelFor (bands, bands, [&] (int band)
    {
        // Neighbouring bands share the same rounded boundary, so no row is missed or done twice:
        // 10 rows in 4 bands split at 0, 2, 5, 7 and 10.
        resizeRows<channels> (src, dst, horizontal, vertical, premultipliedAlpha, dst.height * band / bands,
                              dst.height * (band + 1) / bands);
    });
}
} // namespace

juce::Image resizeImage (const juce::Image& source, int newWidth, int newHeight, int quality, int maxThreads)
{
    juce::ignoreUnused (quality); // one filter serves every quality setting

    if (! source.isValid() || newWidth < 1 || newHeight < 1)
        return {};

    const auto format = source.getFormat();
    if (format != juce::Image::ARGB && format != juce::Image::RGB && format != juce::Image::SingleChannel)
        return {};

    // Same size: the filter is the identity (every tap but the centre weighs 0).
    if (newWidth == source.getWidth() && newHeight == source.getHeight())
        return source.createCopy();

    juce::Image result (format, newWidth, newHeight, true);
    const juce::Image::BitmapData src (source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dst (result, juce::Image::BitmapData::writeOnly);

    // Turns the runtime format into a compile-time channel count. Only ARGB asks for the alpha
    // limit, as the other two formats have no alpha to compare with.
    switch (format)
    {
        case juce::Image::ARGB: resizePlanes<4> (src, dst, true, maxThreads); break;
        case juce::Image::RGB: resizePlanes<3> (src, dst, false, maxThreads); break;
        case juce::Image::SingleChannel: resizePlanes<1> (src, dst, false, maxThreads); break;
        case juce::Image::UnknownFormat:
        default: break;
    }
    return result;
}
