#include "processor/OrvixProcessorBase.h"

#include "dsp/AmpProcessor.h"
#include "dsp/CabProcessor.h"

// Preparing for playback and the per-block processing: power, levels, gate,
// the module chain, the power crossfade, meters and the practice tools.

namespace
{
// Gain of the stereo-to-mono downmix: -6 dB.
constexpr float downmixGain = 0.5011872f;
// Below this the input counts as silent: 2^-23.
constexpr float silenceThreshold = 1.1920929e-7f;

float decibelsToGain (float dB) noexcept
{
    return juce::Decibels::decibelsToGain (dB);
}

// Largest input sample taken as it is: +30 dBFS, far above anything an
// interface or a host delivers, far below where a stage's squares and gains
// leave the float range.
constexpr float inputLimit = 32.0f;

// A host or driver glitch can hand over samples that are not numbers,
// infinite or absurdly large. Once inside, they stay in the state of every
// stage they pass (gate, filters, networks, the dry path's delay) and silence
// the amplifier for good. They become silence or the limit before any stage
// sees them. In place, on the input channels.
void keepInputSound (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* samples = buffer.getWritePointer (ch);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto v = samples[i];

            if (! (std::abs (v) <= inputLimit))
                samples[i] = std::isnan (v) ? 0.0f : std::copysign (inputLimit, v);
        }
    }
}
} // namespace

//==============================================================================
int OrvixProcessorBase::getLatencyForSampleRate() const
{
    const auto rate = processSpec.sampleRate;
    auto near = [rate] (double r) { return std::abs (rate - r) < 0.0001; };

    if (near (44100.0) || near (48000.0))
        return 3;

    if (near (176400.0) || near (192000.0))
        return 13;

    return 0;
}

void OrvixProcessorBase::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    juce::Logger::writeToLog ("entering prepareToPlay (base orvix)");

    samplesPerBlock = juce::jmax (1, samplesPerBlock);
    setRateAndBufferSizeDetails (sampleRate, samplesPerBlock);
    const auto numChannels = juce::jmax (getTotalNumInputChannels(), getTotalNumOutputChannels());
    processSpec = { sampleRate, (juce::uint32) samplesPerBlock, (juce::uint32) numChannels };

    // Every buffer the audio thread uses, sized for the largest chunk.
    maxBlockSize = samplesPerBlock;
    maxChannels = juce::jmax (2, numChannels);
    for (auto* b : { &workBuffer, &processedBuffer, &clickBuffer, &dryBuffer })
    {
        b->setSize (maxChannels, maxBlockSize);
        b->clear();
    }
    spareMidi.ensureSize (256);

    const auto fadeLength = (int) std::floor (0.2 * sampleRate);
    for (auto* g : { &powerDryGain, &powerWetGain })
    {
        g->reset (fadeLength);
        g->setCurrentAndTargetValue (g->getTargetValue());
    }

    const auto latency = getLatencyForSampleRate();
    setLatencySamples (latency);
    bypassDelay.prepare (maxChannels, maxBypassDelay);
    bypassDelay.setDelay (juce::jlimit (0, maxBypassDelay, latency));

    monoGate.reset();
    monoGate.prepare ({ sampleRate, (juce::uint32) samplesPerBlock, 1 });
    stereoGate.reset();
    stereoGate.prepare ({ sampleRate, (juce::uint32) samplesPerBlock, (juce::uint32) maxChannels });
    gateMix.reset (sampleRate, gateFadeSeconds);
    gateMix.setCurrentAndTargetValue (gateEnableValue->load() > 0.5f ? 1.0f : 0.0f);
    gateThresholdDb = gateThresholdValue->load();
    gateGlideStep = (float) (gateGlideDbPerSecond / sampleRate);
    monoGate.setThreshold (gateThresholdDb);
    stereoGate.setThreshold (gateThresholdDb);

    for (auto* meter : { &inputMeter, &postGateMeter, &outputMeter })
        meter->prepare (processSpec);

    lastInputGainDb = inputVolumeValue->load();
    lastOutputGainDb = outputVolumeValue->load();

    appliedCabIrValue.exchange (cabIrValue.load());
    if (cabProcessor != nullptr)
        cabProcessor->setSelectedIR (cabIrValue.load(), true);

    updateDspQuality();

    if (ampProcessor != nullptr)
    {
        const auto knob = ampGainValue->load() * 0.1f;
        ampProcessor->leftDSP.setKnob (knob, true);
        ampProcessor->rightDSP.setKnob (knob, true);
    }

    updateNodeChannelsAndConnections();
    moduleGraph->graph.prepareToPlay (sampleRate, samplesPerBlock);
    graphPrepared = true;

    tuner.prepare (sampleRate);

    if (wrapperType == wrapperType_Standalone)
    {
        recorder.setSampleRate (sampleRate);
        metronome.setSampleRate (samplesPerBlock, sampleRate);
    }
}

void OrvixProcessorBase::releaseResources()
{
    monoGate.reset();
    stereoGate.reset();
    moduleGraph->graph.releaseResources();
    graphPrepared = false;
}

//==============================================================================
template <typename ProcessChunk>
void OrvixProcessorBase::forEachPreparedChunk (juce::AudioBuffer<float>& buffer, ProcessChunk&& process)
{
    const auto numSamples = buffer.getNumSamples();

    if (getTotalNumInputChannels() <= 0 || getTotalNumOutputChannels() <= 0 || numSamples <= 0 || maxBlockSize <= 0)
        return;

    // Blocks longer than prepared run in prepared-size pieces, so no buffer
    // ever grows on this thread. The referencing buffers do not allocate.
    const auto numChannels = juce::jmin (buffer.getNumChannels(), maxChannels);

    for (int start = 0; start < numSamples; start += maxBlockSize)
    {
        juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), numChannels, start,
                                        juce::jmin (maxBlockSize, numSamples - start));
        process (chunk, start);
    }
}

void OrvixProcessorBase::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    forEachPreparedChunk (buffer, [&] (juce::AudioBuffer<float>& chunk, int start)
                          {
                              processChunk (chunk, start == 0 ? midi : spareMidi);
                              spareMidi.clear();
                          });
}

void OrvixProcessorBase::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    forEachPreparedChunk (buffer, [&] (juce::AudioBuffer<float>& chunk, int)
                          {
                              const auto numChannels = chunk.getNumChannels(), length = chunk.getNumSamples();
                              keepInputSound (chunk, juce::jmin (getTotalNumInputChannels(), numChannels), length);
                              fillDryBuffer (chunk, numChannels, length);

                              for (int ch = 0; ch < numChannels; ++ch)
                                  chunk.copyFrom (ch, 0, dryBuffer, ch, 0, length);
                          });
}

void OrvixProcessorBase::fillDryBuffer (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    // The power switch's dry signal: the input through the latency-matching
    // delay, fed every block so the line never holds stale audio, with a
    // mono input copied to both outputs.
    dryBuffer.setSize (numChannels, numSamples, false, false, true);

    for (int ch = 0; ch < numChannels; ++ch)
        bypassDelay.process (ch, buffer.getReadPointer (ch), dryBuffer.getWritePointer (ch), numSamples);

    if (getTotalNumInputChannels() == 1 && getTotalNumOutputChannels() == 2 && numChannels >= 2)
        dryBuffer.copyFrom (1, 0, dryBuffer, 0, 0, numSamples);
}

void OrvixProcessorBase::fillWorkBuffer (const juce::AudioBuffer<float>& buffer, int config, int numSamples)
{
    workBuffer.setSize (config == 0 ? 1 : 2, numSamples, false, false, true);
    workBuffer.clear();

    if (config == 2 && getTotalNumInputChannels() >= 2 && buffer.getNumChannels() >= 2)
    {
        // Downmix at -6 dB; the device buffer itself stays untouched.
        workBuffer.copyFrom (0, 0, buffer.getReadPointer (0), numSamples, downmixGain);
        workBuffer.addFrom (0, 0, buffer.getReadPointer (1), numSamples, downmixGain);
        return;
    }

    workBuffer.copyFrom (0, 0, buffer, 0, 0, numSamples);

    if (workBuffer.getNumChannels() == 2 && buffer.getNumChannels() >= 2)
        workBuffer.copyFrom (1, 0, buffer, 1, 0, numSamples);
}

void OrvixProcessorBase::copyFromWorkBuffer (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination,
                                             int numChannels, int numSamples)
{
    destination.copyFrom (0, 0, source, 0, 0, numSamples);

    if (numChannels >= 2)
        destination.copyFrom (1, 0, source, source.getNumChannels() == 2 ? 1 : 0, 0, numSamples);
    else if (source.getNumChannels() == 2)
        destination.addFrom (0, 0, source, 1, 0, numSamples);
}

void OrvixProcessorBase::applyGainRamp (juce::AudioBuffer<float>& buffer, float fromDb, float toDb, int numSamples)
{
    const auto g0 = decibelsToGain (fromDb);
    const auto g1 = decibelsToGain (toDb);

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        buffer.applyGainRamp (ch, 0, numSamples, g0, g1);
}

void OrvixProcessorBase::processChunk (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const auto n = buffer.getNumSamples();
    const auto numIns = getTotalNumInputChannels();
    const auto numChannels = buffer.getNumChannels();

    for (int ch = numIns; ch < numChannels; ++ch)
        buffer.clear (ch, 0, n);

    keepInputSound (buffer, juce::jmin (numIns, numChannels), n);
    fillDryBuffer (buffer, numChannels, n);

    const auto powerOff = bypassValue->load() < 0.5f;
    const auto config = computeChannelConfig();
    fillWorkBuffer (buffer, config, n);

    // The tuner listens whether or not the amplifier is powered.
    tuner.pushSamples (workBuffer);
    const auto tunerMutes = tuner.tunerActive.load() && tuner.muteWhileTuning.load();

    if (powerOff && powerWetGain.getCurrentValue() <= 0.0f && ! powerWetGain.isSmoothing())
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            if (tunerMutes)
                buffer.clear (ch, 0, n);
            else
                buffer.copyFrom (ch, 0, dryBuffer, ch, 0, n);
        }

        runPracticeTools (buffer, numChannels, n);
        return;
    }

    const auto inputDb = inputVolumeValue->load();
    applyGainRamp (workBuffer, lastInputGainDb, inputDb, n);
    lastInputGainDb = inputDb;

    inputMeter.process (juce::dsp::AudioBlock<const float> (workBuffer.getArrayOfReadPointers(), (size_t) workBuffer.getNumChannels(), (size_t) n));
    inputMeter.newDataFlag.exchange (true);
    inputSilent.store (inputMeter.getLatestPeak (0) < silenceThreshold && inputMeter.getLatestPeak (1) < silenceThreshold);

    runGate (workBuffer, n);

    postGateMeter.process (juce::dsp::AudioBlock<const float> (workBuffer.getArrayOfReadPointers(), (size_t) workBuffer.getNumChannels(), (size_t) n));
    postGateMeter.newDataFlag.exchange (true);

    if (graphPrepared)
        renderChain (workBuffer, midi);

    const auto outputDb = outputVolumeValue->load();
    applyGainRamp (workBuffer, lastOutputGainDb, outputDb, n);
    lastOutputGainDb = outputDb;

    if (powerOff || powerWetGain.getCurrentValue() < 1.0f || powerWetGain.isSmoothing())
    {
        processedBuffer.setSize (numChannels, n, false, false, true);
        processedBuffer.clear();
        copyFromWorkBuffer (workBuffer, processedBuffer, numChannels, n);
        processPowerCrossfade (buffer, numChannels, n, powerOff);
    }
    else
    {
        copyFromWorkBuffer (workBuffer, buffer, numChannels, n);
    }

    // The tuner's mute silences the dry side of a running fade as well.
    if (tunerMutes)
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.clear (ch, 0, n);

    outputMeter.process (juce::dsp::AudioBlock<const float> (buffer.getArrayOfReadPointers(), (size_t) numChannels, (size_t) n));
    outputMeter.newDataFlag.exchange (true);

    runPracticeTools (buffer, numChannels, n);
}

void OrvixProcessorBase::runGate (juce::AudioBuffer<float>& work, int numSamples) noexcept
{
    const auto on = gateEnableValue->load() > 0.5f;
    gateMix.setTargetValue (on ? 1.0f : 0.0f);

    const auto threshold = gateThresholdValue->load();
    const auto gliding = threshold != gateThresholdDb;

    if (gateMix.getCurrentValue() <= 0.0f && ! gateMix.isSmoothing())
    {
        // Off: the threshold waits where it was set, for when the gate comes back.
        if (gliding)
        {
            gateThresholdDb = threshold;
            monoGate.setThreshold (threshold);
            stereoGate.setThreshold (threshold);
        }
        return;
    }

    const auto numChannels = work.getNumChannels();
    auto& gate = numChannels == 1 ? monoGate : stereoGate;
    auto* const* x = work.getArrayOfWritePointers();

    if (! gateMix.isSmoothing() && ! gliding)
    {
        // On and settled: the gate alone.
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                x[ch][i] = gate.processSample (ch, x[ch][i]);
        return;
    }

    // A switch fading or a threshold gliding: sample by sample. Below its
    // threshold the gate's gain falls as the square of the level over the
    // threshold, at once, so a jump of the threshold would step the gain of
    // a ringing note by twice as many dB.
    for (int i = 0; i < numSamples; ++i)
    {
        if (gateThresholdDb != threshold)
        {
            gateThresholdDb = threshold > gateThresholdDb ? juce::jmin (threshold, gateThresholdDb + gateGlideStep)
                                                          : juce::jmax (threshold, gateThresholdDb - gateGlideStep);
            gate.setThreshold (gateThresholdDb);
        }

        const auto mix = gateMix.getNextValue();
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto v = x[ch][i];
            x[ch][i] = v + mix * (gate.processSample (ch, v) - v);
        }
    }

    // The other gate (the other channel layout) takes the threshold too.
    if (gliding && gateThresholdDb == threshold)
    {
        monoGate.setThreshold (threshold);
        stereoGate.setThreshold (threshold);
    }
}

void OrvixProcessorBase::processPowerCrossfade (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, bool powerOff)
{
    if (powerOff)
    {
        if (powerWetGain.getTargetValue() > 0.0f)
        {
            powerDryGain.setTargetValue (1.0f);
            powerWetGain.setTargetValue (0.0f);
        }
    }
    else if (powerDryGain.getTargetValue() > 0.0f)
    {
        powerDryGain.setTargetValue (0.0f);
        powerWetGain.setTargetValue (1.0f);
    }

    // A finished fade: one side alone.
    auto& chosen = powerOff ? powerDryGain : powerWetGain;
    if (! chosen.isSmoothing() && chosen.getCurrentValue() >= 1.0f)
    {
        const auto& source = powerOff ? dryBuffer : processedBuffer;
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.copyFrom (ch, 0, source, ch, 0, numSamples);
        return;
    }

    powerDryGain.applyGain (dryBuffer, numSamples);
    powerWetGain.applyGain (processedBuffer, numSamples);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        buffer.copyFrom (ch, 0, dryBuffer, ch, 0, numSamples);
        buffer.addFrom (ch, 0, processedBuffer, ch, 0, numSamples);
    }
}

void OrvixProcessorBase::runPracticeTools (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    if (wrapperType != wrapperType_Standalone)
        return;

    if (recorder.isRecording())
        recorder.write (buffer.getArrayOfReadPointers(), numSamples);

    if (metronome.isTapActive())
        metronome.processTapTempo (buffer);

    if (metronome.isPlaying())
    {
        clickBuffer.setSize (numChannels, numSamples, false, false, true);
        clickBuffer.clear();
        metronome.render (clickBuffer);
        buffer.addFrom (0, 0, clickBuffer, 0, 0, numSamples);

        if (numChannels >= 2)
            buffer.addFrom (1, 0, clickBuffer, 1, 0, numSamples);
    }
}
