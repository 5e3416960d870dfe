/*
 * Generates metronome clicks block by block and derives a tempo from taps. The embedded sounds are
 * decoded once and kept at their own rate, so each rate change resamples from the originals.
 * render copies the atomic settings into its applied values, counts samples since the last click
 * to place the next one, then mixes a click voice and an accent voice and applies the volume.
 * processTapTempo and the speed trainer both write bpm and raise recalcNeeded, so their tempo
 * reaches the click period in a later render.
 */
#include "MetronomeEngine.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <BinaryData.h>

#include <cmath>
#include <memory>

namespace
{
struct EmbeddedSound
{
    const char* data;
    int size;
};

// click and accent of each sound set
const EmbeddedSound embeddedSounds[MetronomeEngine::numSoundSets][2] = {
    { { BinaryData::Metronome1_click_wav, BinaryData::Metronome1_click_wavSize },
      { BinaryData::Metronome1_accent_wav, BinaryData::Metronome1_accent_wavSize } },
    { { BinaryData::Metronome2_click_wav, BinaryData::Metronome2_click_wavSize },
      { BinaryData::Metronome2_accent_wav, BinaryData::Metronome2_accent_wavSize } },
    { { BinaryData::Metronome3_click_wav, BinaryData::Metronome3_click_wavSize },
      { BinaryData::Metronome3_accent_wav, BinaryData::Metronome3_accent_wavSize } },
};

// Decodes one embedded WAV; a sound that does not decode becomes an empty
// buffer, which plays as silence.
void decode (const EmbeddedSound& sound, juce::AudioBuffer<float>& buffer, double& rate)
{
    buffer.setSize (1, 0);
    rate = 44100.0;

    juce::WavAudioFormat wav;
    // The stream reads the embedded bytes without copying them. The reader owns the stream, and
    // the true argument has the stream deleted when no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::MemoryInputStream (sound.data, (size_t) sound.size, false), true));

    if (reader == nullptr || reader->numChannels == 0 || reader->lengthInSamples <= 0
        || reader->lengthInSamples > std::numeric_limits<int>::max() || ! (reader->sampleRate > 0.0))
        return;

    const auto length = (int) reader->lengthInSamples;
    buffer.setSize ((int) reader->numChannels, length);
    buffer.clear();

    if (! reader->read (&buffer, 0, length, 0, true, true))
    {
        // Drops a partly filled buffer, so a failed read gives silence rather than half a sound.
        buffer.setSize (1, 0);
        return;
    }

    rate = reader->sampleRate;
}

float gainFromDb (float db) noexcept
{
    // Decibels to a factor: 0 gives 1, -20 gives 0.1, and -100 or less gives exactly 0.
    return db > MetronomeEngine::silentGainDb ? std::pow (10.0f, 0.05f * db) : 0.0f;
}

} // namespace

MetronomeEngine::MetronomeEngine()
{
    accents[0] = true;

    for (int i = 0; i < numSoundSets; ++i)
        loadSound (i);

    // Needs the decoded sources. Uses the default rate, so samples are ready even before
    // setSampleRate is called.
    prepareSounds();
}

MetronomeEngine::~MetronomeEngine()
{
    playing = false;
}

int MetronomeEngine::clicksPerBeat (int value) noexcept
{
    switch (value)
    {
        case 1: return 2;
        case 2: return 4;
        case 3: return 3;
        default: return 1;
    }
}

void MetronomeEngine::setSampleRate (int /*samplesPerBlock*/, double newSampleRate)
{
    if (! (newSampleRate > 0.0))
        return; // keep the last usable rate rather than a zero click period

    // Must be set before prepareSounds, which reads it. The flag below is needed because an
    // unchanged tempo would not trigger a new period by itself.
    sampleRate = newSampleRate;
    prepareSounds();
    recalcNeeded = true;
}

bool MetronomeEngine::toggleAccent (int beat) noexcept
{
    if (beat < 0 || beat >= maxBeats)
        return false;

    // Load and store are two separate steps, which holds only while a single thread writes the
    // accents.
    const bool flag = ! accents[(size_t) beat].load();
    accents[(size_t) beat] = flag;
    return flag;
}

void MetronomeEngine::loadSound (int index)
{
    auto& set = sets[(size_t) setIndexFor (index)];
    const auto& sounds = embeddedSounds[setIndexFor (index)];
    decode (sounds[0], set.clickSource, set.clickSourceRate);
    decode (sounds[1], set.accentSource, set.accentSourceRate);
}

void MetronomeEngine::prepareSounds()
{
    for (auto& set : sets)
    {
        resampleSound (set.clickSample, set.clickSource, set.clickSourceRate / sampleRate);
        resampleSound (set.accentSample, set.accentSource, set.accentSourceRate / sampleRate);
    }
}

void MetronomeEngine::resampleSound (juce::AudioBuffer<float>& target, const juce::AudioBuffer<float>& source, double ratio)
{
    const int sourceLength = source.getNumSamples();
    // The ratio is source samples per output sample: 1000 samples at 44100 Hz for a 88200 Hz
    // device give a ratio of 0.5 and 2000 samples. An empty source gives length 0, which addVoice
    // skips.
    const int length = ratio > 0.0 ? (int) (sourceLength / ratio) : 0;

    target.setSize (juce::jmax (1, source.getNumChannels()), length);
    target.clear();

    if (length <= 0 || sourceLength <= 0)
        return;

    for (int ch = 0; ch < source.getNumChannels(); ++ch)
    {
        // It keeps the last input samples as state, so each channel needs a fresh one.
        juce::LagrangeInterpolator interpolator;
        // never reads past the source's end: missing input counts as zeros
        interpolator.process (ratio, source.getReadPointer (ch), target.getWritePointer (ch), length, sourceLength, 0);
    }
}

int MetronomeEngine::addVoice (juce::AudioBuffer<float>& dest, int destStart, const juce::AudioBuffer<float>& sample,
                               int position, int count) noexcept
{
    if (count <= 0 || sample.getNumSamples() == 0)
        return 0;

    // Output channels beyond the sample's last one repeat that last one, so a mono click sounds on
    // all of them.
    const int lastSourceChannel = sample.getNumChannels() - 1;

    for (int ch = 0; ch < dest.getNumChannels(); ++ch)
        dest.addFrom (ch, destStart, sample, juce::jmin (ch, lastSourceChannel), position, count);

    return count;
}

void MetronomeEngine::runSpeedTrainer() noexcept
{
    // In a bar of 4 quarter notes the first downbeat gives 1, which is below 4 and becomes 0. The
    // next three beats count 1 to 3, and the following downbeat reaches 4 and completes the bar.
    int clicks = trainerClickCount.load() + 1;

    // the count restarts on the first downbeat
    if (beatIndex == 0 && clicks < appliedBeats)
        clicks = 0;

    if (clicks >= clicksPerBeat (appliedNoteValue) * appliedBeats)
    {
        ++trainerBarCount;
        clicks = 0;
    }

    trainerClickCount = clicks;

    if (trainerBarCount.load() >= trainerInterval.load())
    {
        trainerBarCount = 0;
        bpm = juce::jlimit (minBpm, maxBpm, appliedBpm + trainerJump.load());
        bpmChanged = true;
        recalcNeeded = true; // applies from the next block
    }
}

void MetronomeEngine::render (juce::AudioBuffer<float>& clickBuffer) noexcept
{
    const int n = clickBuffer.getNumSamples();

    if (n <= 0)
        return; // a start request waits for a block that can hold its click

    // Take over the settings.
    const bool recalc = recalcNeeded.exchange (false);
    // Read after the flag is cleared: a change arriving later raises the flag again and is handled
    // in the next block.
    const int requestedBpm = bpm.load();
    const int requestedNoteValue = noteValue.load();

    if (recalc || requestedBpm != appliedBpm || requestedNoteValue != appliedNoteValue)
    {
        if (requestedNoteValue != appliedNoteValue)
            subClickCounters.fill (0);

        appliedNoteValue = requestedNoteValue;
        appliedBpm = requestedBpm;

        const int multiplier = clicksPerBeat (appliedNoteValue);
        const int tempo = juce::jlimit (minBpm, maxBpm, appliedBpm);
        // At 44100 Hz, 130 bpm in quarter notes gives 20353.85 samples: samplesPerClick takes
        // 20353 and clickFraction about 0.85. Cutting the fraction off would make the clicks run
        // ahead over time.
        const double period = 60.0 / (double) ((float) tempo * (float) multiplier) * sampleRate;
        samplesPerClick = juce::jmax (1, (int) period);
        clickFraction = juce::jlimit (0.0f, 1.0f, (float) (period - (double) samplesPerClick));
        fractionAccumulator = 0.0f;
    }

    // The upper limit also keeps beatIndex inside the accents array.
    appliedBeats = juce::jlimit (1, maxBeats, beats.load());

    const int requestedSound = soundIndex.load();

    if (requestedSound != appliedSoundIndex)
    {
        // the prepared set is only switched: a sounding click is cut here
        appliedSoundIndex = requestedSound;
        // The positions belong to the old set, whose samples may have other lengths.
        clickPosition = 0;
        accentPosition = 0;
    }

    appliedGainDb = gainDb.load();

    const auto& set = sets[(size_t) setIndexFor (appliedSoundIndex)];

    // Find the next click.
    if (startRequested.exchange (false))
    {
        // a click cut short by the last stop must not resume its tail now
        clickPosition = 0;
        accentPosition = 0;
        beatIndex = 0;
        subClickCounters.fill (0);
        fractionAccumulator = 0.0f;
        // One past the period makes a click due at once: with none pending, the offset below
        // becomes n - 1, the last sample of this block.
        samplesSinceClick = samplesPerClick + 1;
    }
    else
    {
        samplesSinceClick += n;
    }

    // Keeps the offset from going negative when a faster tempo has shortened the period below the
    // time already passed; the click then falls on sample 0.
    samplesSinceClick = juce::jmin (samplesSinceClick, samplesPerClick + n);

    bool deferred = false;

    if (! clickPending && samplesSinceClick > samplesPerClick)
    {
        fractionAccumulator += clickFraction;
        // samplesSinceClick counts up to the end of this block. With a period of 22050, a block of
        // 512 and a count of 22100, the click falls on sample 462.
        clickOffset = n - samplesSinceClick + samplesPerClick;

        if (fractionAccumulator > 1.0f)
        {
            ++clickOffset;
            fractionAccumulator -= 1.0f;
        }

        // The extra fraction sample can push the offset from n - 1 to n, just past this block. The
        // click then waits as pending and sounds on sample 0 of the next one.
        if (clickOffset >= n)
        {
            clickOffset -= n;
            clickPending = true;
            deferred = true;
        }
    }

    const auto continueVoice = [&clickBuffer] (int& position, const juce::AudioBuffer<float>& sample, int limit)
    {
        // A voice that has played out stays at its sample's length, where the count is limited to
        // 0, so it adds nothing more.
        if (position != 0)
            position += addVoice (clickBuffer, 0, sample, position,
                                  juce::jmax (0, juce::jmin (limit, sample.getNumSamples() - position)));
    };

    if (samplesSinceClick > samplesPerClick && ! deferred)
    {
        clickPending = false;

        // A lowered beat count can leave the bar past its end: the click then
        // belongs to beat 0.
        if (beatIndex >= appliedBeats)
            beatIndex = 0;

        const bool accent = accents[(size_t) beatIndex].load();

        if (trainerOn.load())
            runSpeedTrainer();

        bool mainClick = true;
        const int perBeat = clicksPerBeat (appliedNoteValue);

        if (perBeat > 1)
        {
            auto& counter = subClickCounters[(size_t) (appliedNoteValue == 1 ? 0 : appliedNoteValue == 2 ? 1 : 2)];

            if (counter >= perBeat)
                counter = 0;

            // With triplets the counter runs 0, 1, 2: the first is the main click and the other
            // two fill the beat.
            mainClick = counter == 0;
            ++counter;
        }

        clickedBeat = beatIndex;

        if (mainClick)
            beatIndex = beatIndex + 1 >= appliedBeats ? 0 : beatIndex + 1;

        // beatIndex moves on at the main click, so on a sub click the accent read above is that of
        // the coming beat and must not be used.
        const bool useAccent = mainClick && accent;
        auto& restarted = useAccent ? accentPosition : clickPosition;
        const auto& restartedSample = useAccent ? set.accentSample : set.clickSample;

        // The voice that restarts sounds up to the new onset; the other one
        // carries on through the whole block.
        continueVoice (restarted, restartedSample, clickOffset);

        if (useAccent)
            continueVoice (clickPosition, set.clickSample, n);
        else
            continueVoice (accentPosition, set.accentSample, n);

        // The return value is the number of samples mixed, which is where the next block continues
        // this voice.
        restarted = addVoice (clickBuffer, clickOffset, restartedSample, 0,
                              juce::jmin (n - clickOffset, restartedSample.getNumSamples()));

        if (mainClick)
        {
            clickFlag = ! accent;
            accentFlag = accent;
        }

        // Counts from the new onset to the block's end: offset 462 in a block of 512 leaves 50.
        samplesSinceClick = n - clickOffset;
    }
    else
    {
        // No onset here, or one deferred to the next block: both voices just carry on.
        continueVoice (clickPosition, set.clickSample, n);
        continueVoice (accentPosition, set.accentSample, n);

        if (clickPosition == 0 && accentPosition == 0)
        {
            clickFlag = false;
            accentFlag = false;
        }
    }

    // Volume: one ramp per channel from the previous block's gain.
    const float startGain = gainFromDb (previousGainDb);
    const float endGain = gainFromDb (appliedGainDb);

    for (int ch = 0; ch < clickBuffer.getNumChannels(); ++ch)
        clickBuffer.applyGainRamp (ch, 0, n, startGain, endGain);

    // The next ramp starts where this one ended, so a volume change makes no step between blocks.
    previousGainDb = appliedGainDb;
}

void MetronomeEngine::processTapTempo (const juce::AudioBuffer<float>& block) noexcept
{
    if (! tapActive.load())
        return;

    const int n = juce::jmax (0, block.getNumSamples());

    // The first tap of a sequence only starts the count; a tap at the same
    // sample as the previous one (two taps inside one block) adds no interval:
    // an interval of 0 samples would read as the slowest tempo.
    const bool firstTap = ! tapCounting.load();

    if (tapPending.exchange (false) && (firstTap || samplesSinceTap.load() > 0))
    {
        // Shifts the older intervals back, from the end so that none is overwritten before it is
        // copied.
        for (int i = tapHistory - 1; i > 0; --i)
            tapIntervals[(size_t) i] = tapIntervals[(size_t) (i - 1)].load();

        tapIntervals[0] = samplesSinceTap.load();
        tapCounting = true;
        samplesSinceTap = 0;

        if (! firstTap && tapCount.load() >= 2)
        {
            // Starting from 1, the average takes in one more interval per tap, up to 5. Intervals
            // of 22050 and 24255 at 44100 Hz average 23152.5 and give 114 bpm.
            const int k = juce::jlimit (1, tapHistory, tapAveragingCount.load());
            double sum = 0.0;

            for (int i = 0; i < k; ++i)
                sum += tapIntervals[(size_t) i].load();

            const double average = sum / k;
            tapAveragingCount = juce::jmin (k + 1, tapHistory);

            const int tempo = average > 0.0 ? (int) juce::jmin (sampleRate * 60.0 / average, (double) maxBpm + 1.0)
                                            : minBpm;
            bpm = juce::jlimit (minBpm, maxBpm, tempo);
            bpmChanged = true;
            recalcNeeded = true;
        }
    }

    // Added after the tap is handled, so intervals are measured in whole blocks. The count stops
    // at two seconds, which reads as 30 bpm and is raised to minBpm.
    if (tapCounting.load())
        samplesSinceTap = juce::jmin (samplesSinceTap.load() + n, (int) (2.0 * sampleRate));
}
