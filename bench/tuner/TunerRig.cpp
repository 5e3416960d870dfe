#include "TunerRig.h"

#include "modules/KD_core/tools/TunerAnalyser.h"
#include "modules/KD_core/tools/TunerNote.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace tunerbench
{
double foldedCents (double pitch, double trueHz)
{
    const double cents = 1200.0 * std::log2 (pitch / trueHz);
    return cents - 1200.0 * std::round (cents / 1200.0);
}

std::vector<double> NoteRun::errorsAfterFirst() const
{
    std::vector<double> errors;
    bool first = true;

    for (const auto& r : readings)
    {
        if (! (r.pitch > 0.0f) || (afterPlaying && r.windowStartSeconds < 0.0))
            continue;
        if (! first)
            errors.push_back (foldedCents (r.pitch, trueHz));
        first = false;
    }

    return errors;
}

void prepareAnalyser (TunerAnalyser& analyser, double rate)
{
    analyser.prepare (rate);
}

NoteRun runTuner (const std::vector<float>& note, double rate, double trueHz, int blockSize, double tickPhaseSeconds,
                  double tailSeconds, size_t pluckSample)
{
    constexpr double tickSeconds = 1.0 / 30.0;
    constexpr float referencePitch = 440.0f;

    NoteRun run;
    run.trueHz = trueHz;
    run.afterPlaying = pluckSample > 0;
    run.trueNote = TunerNote::fromPitch ((float) trueHz, referencePitch).index;

    auto analyser = std::make_unique<TunerAnalyser>();
    prepareAnalyser (*analyser, rate);
    analyser->tunerActive = true;

    // the display's state (TunerComponent::updatePitch)
    int shownNote = -1;
    int silentTicks = 0;
    auto showPitch = [&] (float pitch) {
        if (const auto shown = TunerNote::fromPitch (pitch, referencePitch); shown.isNote())
        {
            shownNote = shown.index;
            silentTicks = 0;
        }
        else if (shownNote >= 0 && silentTicks++ >= TunerNote::noPitchTicksToClear - 1)
        {
            silentTicks = 0;
            shownNote = -1;
        }
    };

    const auto total = note.size() + (size_t) (tailSeconds * rate);
    juce::AudioBuffer<float> block (1, blockSize);
    const double pluckSeconds = (double) pluckSample / rate;
    const double noteSeconds = (double) note.size() / rate - pluckSeconds; // from the pluck to the note's end
    double nextTick = pluckSeconds + tickPhaseSeconds;
    // ticks before the pluck, a whole number of tick periods earlier
    while (nextTick - tickSeconds > 0.0)
        nextTick -= tickSeconds;
    bool hadPitch = false;
    bool noteShown = false;
    double windowStart = 0.0;

    // the input's rms over the window's length before a time
    std::vector<double> energy (note.size() + 1, 0.0);
    for (size_t i = 0; i < note.size(); ++i)
        energy[i + 1] = energy[i] + (double) note[i] * (double) note[i];
    auto levelDbAt = [&] (double seconds) {
        const auto to = (size_t) std::clamp (seconds * rate, 0.0, (double) note.size());
        const auto length = (size_t) analyser->getCollectionLength();
        const auto from = to > length ? to - length : 0;
        const double mean = to > from ? (energy[to] - energy[from]) / (double) (to - from) : 0.0;
        return 10.0 * std::log10 (std::max (mean, 1.0e-30));
    };

    for (size_t start = 0; start < total; start += (size_t) blockSize)
    {
        auto* data = block.getWritePointer (0);
        for (int i = 0; i < blockSize; ++i)
            data[i] = start + (size_t) i < note.size() ? note[start + (size_t) i] : 0.0f;

        const bool pending = analyser->bufferReady.load();
        analyser->pushSamples (block);
        const double now = (double) (start + (size_t) blockSize) / rate;

        // a window handed over in this block ended where the next one's
        // collection began: as many device samples before the block's end as
        // that has collected beyond the overlap it starts with
        if (! pending && analyser->bufferReady.load())
        {
            const int sinceEnd = analyser->fifoIndex - (TunerAnalyser::windowSize - TunerAnalyser::hopSize) * analyser->getDecimation();
            windowStart = now - (double) (sinceEnd + analyser->getCollectionLength()) / rate - pluckSeconds;
        }

        // the editor's ticks that fall in this block happen after it
        for (; nextTick <= now; nextTick += tickSeconds)
        {
            float pitch = -1.0f;
            const bool analysed = ! analyser->inputSilent.load() && analyser->bufferReady.load();

            if (analysed)
            {
                pitch = analyser->detector.getPitch (analyser->analysisBuffer.getReadPointer (0));
                analyser->bufferReady = false;
            }

            if (analysed || analyser->inputSilent.load())
                showPitch (pitch);

            // every tick from the pluck on: what stays of the playing before
            if (nextTick >= pluckSeconds && nextTick - pluckSeconds <= noteSeconds)
            {
                noteShown = noteShown || shownNote == run.trueNote;
                if (run.afterPlaying && ! noteShown && shownNote >= 0)
                    run.hangSeconds = nextTick - pluckSeconds;
            }

            if (! analysed)
                continue;

            if (nextTick < pluckSeconds)
                continue; // what was played before the note

            // a window that runs past the end of the rendered note holds its cut
            // to digital silence, which no instrument plays
            if (windowStart + (double) analyser->getCollectionLength() / rate > noteSeconds)
                continue;

            run.readings.push_back ({ nextTick - pluckSeconds, pitch, shownNote, windowStart, levelDbAt (nextTick) });

            if (hadPitch && shownNote >= 0 && shownNote != run.trueNote)
            {
                run.wrongNote = true;
                run.wrongLoud = run.wrongLoud || run.readings.back().levelDb > NoteRun::loudDb;
            }
            hadPitch = hadPitch || (pitch > 0.0f && (pluckSample == 0 || windowStart >= 0.0));
        }
    }

    // settling: the first reading from which every later one is a pitch within 5
    // cents, while the input is above loudDb (a note that fades into the floor
    // ends in readings of no pitch or of a few cents off)
    size_t last = run.readings.size();
    while (last > 0 && ! (run.readings[last - 1].levelDb > NoteRun::loudDb))
        --last;

    for (size_t i = last; i-- > 0;)
    {
        const auto& r = run.readings[i];
        if (! (r.pitch > 0.0f) || std::abs (foldedCents (r.pitch, trueHz)) > 5.0)
            break;
        run.settleSeconds = r.seconds;
    }

    // the name settles at the first reading from which the display shows the
    // note's own name on every later one while the input is above loudDb
    for (size_t i = last; i-- > 0;)
    {
        if (run.readings[i].shownNote != run.trueNote)
            break;
        run.nameSettleSeconds = run.readings[i].seconds;
    }

    return run;
}
} // namespace tunerbench
