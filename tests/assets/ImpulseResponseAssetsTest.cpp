/*
 * Checks embedded WAV impulse responses in two stages: first the container format and the
 * time-domain shape of each table entry, then the frequency balance of the first two entries.
 * Every test starts from the same constant table and decodes its bytes afresh, so no test depends
 * on another having run. Spectral checks pass the decoded samples through a single-frequency
 * level, averaged over bands. Those checks compare levels within one response, so a plain gain
 * change doesn't affect them.
 */
#include <gtest/gtest.h>

#include <BinaryData.h>
#include <ModelData.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <vector>

// The embedded impulse responses, read back from the resource sets the way the
// cabinet module reads them: JUCE's WAV reader over the bytes, no copy.
namespace
{
using Lookup = std::function<const char* (const char*, int&)>;

struct WavAsset
{
    const char* name;
    // Each entry carries its own lookup because the files are spread over two resource sets, each
    // with its own getNamedResource.
    Lookup lookup;
    double sampleRate;
    int frames;
    unsigned int bitsPerSample;
    bool floatingPoint;
};

// Order matters: cabinet() picks entries by position, and the spectral tests expect the modern
// response at 0 and the vintage one at 1.
const WavAsset wavAssets[] = {
    { "ZEV_T100Orx_IR_Modern_v7_wav", BinaryData::getNamedResource, 96000.0, 22140, 32, true },
    { "ZEV_T100Orx_IR_Vintage_v7_wav", BinaryData::getNamedResource, 96000.0, 22140, 32, true },
    { "KDH3_IR_v4_EQv3_wav", ModelData::getNamedResource, 48000.0, 9608, 24, false },
};

std::unique_ptr<juce::AudioFormatReader> openWav (const WavAsset& asset)
{
    int size = 0;
    const char* data = asset.lookup (asset.name, size);
    if (data == nullptr)
        return {};
    juce::WavAudioFormat wav;
    // The reader takes ownership of the stream, and the final true deletes the stream if no reader
    // can be made. The stream only points at the embedded bytes, which outlive it.
    return std::unique_ptr<juce::AudioFormatReader> (
        wav.createReaderFor (new juce::MemoryInputStream (data, (size_t) size, false), true));
}

// Gives an empty vector when the asset can't be opened, so callers check for that before
// measuring. Integer samples are converted to float here, so 24-bit and 32-bit files end up on the
// same scale.
std::vector<float> readMono (const WavAsset& asset)
{
    auto reader = openWav (asset);
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> buffer (1, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, false);
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples() };
}

// Level in dB of the response at one frequency (direct DFT, fine for a few points).
double levelAt (const std::vector<float>& ir, double sampleRate, double hz)
{
    std::complex<double> sum;
    const double w = -2.0 * juce::MathConstants<double>::pi * hz / sampleRate;
    for (size_t n = 0; n < ir.size(); ++n)
        sum += (double) ir[n] * std::polar (1.0, w * (double) n);
    // The tiny addend keeps the logarithm finite: a zero sum gives -600 dB instead of minus
    // infinity.
    return 20.0 * std::log10 (std::abs (sum) + 1e-30);
}

// Mean level over a band, on a few log-spaced points, so single ripples don't decide.
double bandLevel (const std::vector<float>& ir, double sampleRate, double lowHz, double highHz)
{
    double sum = 0;
    // Both band edges are included. For 800 to 1200 Hz the middle point (i = 4) is 800 * 1.5^0.5,
    // about 980 Hz. The average is taken over dB values, not power.
    const int points = 9;
    for (int i = 0; i < points; ++i)
        sum += levelAt (ir, sampleRate, lowHz * std::pow (highHz / lowHz, i / (points - 1.0)));
    return sum / points;
}

const WavAsset& cabinet (int index) { return wavAssets[index]; }
} // namespace

TEST (ImpulseResponseAssets, EmbeddedWavsHaveTheFormatTheCabinetCodeExpects)
{
    for (const auto& asset : wavAssets)
    {
        SCOPED_TRACE (asset.name);
        auto reader = openWav (asset);
        // Must be fatal, since the lines below dereference the reader.
        ASSERT_NE (reader, nullptr) << "missing or unreadable";
        EXPECT_EQ (reader->numChannels, 1u);
        EXPECT_EQ (reader->sampleRate, asset.sampleRate);
        EXPECT_EQ (reader->lengthInSamples, asset.frames);
        EXPECT_EQ (reader->bitsPerSample, asset.bitsPerSample);
        EXPECT_EQ (reader->usesFloatingPointData, asset.floatingPoint);
    }
}

TEST (ImpulseResponseAssets, ResponsesStartAtOnceAndDecayBelowMinus80dBWithin200ms)
{
    for (const auto& asset : wavAssets)
    {
        SCOPED_TRACE (asset.name);
        const auto ir = readMono (asset);
        ASSERT_EQ ((int) ir.size(), asset.frames);

        float peak = 0;
        size_t peakIndex = 0;
        for (size_t i = 0; i < ir.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (ir[i])) << "sample " << i;
            // The strict comparison keeps the earliest index when several samples share the peak.
            if (std::abs (ir[i]) > peak)
                peak = std::abs (ir[i]), peakIndex = i;
        }
        // Also guards the division by peak in the tail check.
        ASSERT_GT (peak, 0.01f);
        EXPECT_LE (peak, 1.0f);
        // minimum phase: energy at the very start, peak within the first millisecond
        EXPECT_GT (std::abs (ir[0]), 1e-4f * peak);
        // The limit scales with the rate: 96 samples at 96 kHz, 48 at 48 kHz.
        EXPECT_LT ((double) peakIndex, 0.001 * asset.sampleRate);

        float tail = 0;
        // At 96 kHz the tail runs from sample 19200 to 22139; at 48 kHz it starts at 9600, leaving
        // just 8 of the 9608 samples.
        for (auto i = (size_t) (0.2 * asset.sampleRate); i < ir.size(); ++i)
            tail = std::max (tail, std::abs (ir[i]));
        EXPECT_LT (20.0 * std::log10 ((double) (tail / peak) + 1e-30), -80.0);
    }
}

TEST (ImpulseResponseAssets, CabinetsHaveTheShapeOfAClosedBackSpeakerWithAMicrophone)
{
    for (int index : { 0, 1 })
    {
        const auto& asset = cabinet (index);
        SCOPED_TRACE (asset.name);
        const auto ir = readMono (asset);
        ASSERT_FALSE (ir.empty());
        const double rate = asset.sampleRate;
        // Reference level for the checks below, except the high-pass one, which compares 40 Hz
        // with the resonance band.
        const double mids = bandLevel (ir, rate, 800.0, 1200.0);

        EXPECT_LT (levelAt (ir, rate, 40.0), bandLevel (ir, rate, 95.0, 125.0) - 8.0) << "high-pass below the box resonance";
        EXPECT_GT (bandLevel (ir, rate, 95.0, 125.0), mids) << "resonance bump";
        EXPECT_GT (bandLevel (ir, rate, 2000.0, 4000.0), mids) << "presence region";
        EXPECT_LT (bandLevel (ir, rate, 8000.0, 12000.0), mids - 20.0) << "top roll-off";
        EXPECT_LT (levelAt (ir, rate, 18000.0), mids - 40.0) << "nothing left at the top";
    }
}

TEST (ImpulseResponseAssets, ModernCabinetIsTighterAndBrighterThanVintage)
{
    const auto modern = readMono (cabinet (0));
    const auto vintage = readMono (cabinet (1));
    ASSERT_FALSE (modern.empty());
    ASSERT_FALSE (vintage.empty());
    // Subtracting each response's own 800 to 1200 Hz level removes overall loudness, so only tonal
    // balance is compared. The fixed 96000.0 matches the table's rate for both cabinets and must
    // change with it.
    const auto relative = [] (const std::vector<float>& ir, double low, double high)
    { return bandLevel (ir, 96000.0, low, high) - bandLevel (ir, 96000.0, 800.0, 1200.0); };

    EXPECT_LT (relative (modern, 400.0, 600.0), relative (vintage, 400.0, 600.0)) << "modern mid dip";
    EXPECT_GT (relative (modern, 4500.0, 6000.0), relative (vintage, 4500.0, 6000.0) + 3.0) << "vintage rolls off earlier";
    EXPECT_GT (relative (vintage, 200.0, 300.0), relative (modern, 200.0, 300.0)) << "vintage is warmer";
}
