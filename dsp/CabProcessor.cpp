/*
 * Plays audio through a chosen impulse response, one convolver per side, then scales it by trim
 * and rate compensation. Embedded data or a caller's buffer goes through initializeIR or
 * initializeIRFromBuffer into a slot, and applyPendingSelection hands the chosen slot to both
 * convolvers. The threads meet in atomics: setSelectedIR stores the choice and raises flags, which
 * applyPendingSelection takes down on the message thread. The trim lives both in the module tree
 * and in trimGain, and setTrim keeps them in step. prepareToPlay has to come before processBlock,
 * since an unprepared convolver leaves its samples as they are.
 */
#include "dsp/CabProcessor.h"

#include "dsp/ModuleValueRanges.h"

#include "dsp/ModuleEditors.h"
#include "identifiers/Identifiers.h"

#include <cmath>

CabProcessor::CabProcessor (const void* firstData, int firstSize, const void* secondData, int secondSize,
                            bool manualBuiltIn, double firstRate, double secondRate, bool manualCustom)
    : KalderProcessorModuleBase ("Cab", 0,
                                 BusesProperties()
                                     .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                     .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      manualPrepareBuiltIn (manualBuiltIn),
      manualPrepareCustom (manualCustom)
{
    // Registration has to come first: createReaderFor asks only the registered formats, so without
    // it both built-in slots would stay empty.
    formatManager.registerBasicFormats();
    initializeIR (firstIR, firstData, firstSize, manualPrepareBuiltIn, true, firstRate);
    initializeIR (secondIR, secondData, secondSize, manualPrepareBuiltIn, true, secondRate);
    setSelectedIR (0, true);
    moduleTree.setProperty (kd::ids::convolutionOut, 5.0, nullptr);
    startTimer (20);
}

CabProcessor::~CabProcessor()
{
    // Stopped while the members still exist: the Timer base is destroyed after them, so a late
    // callback could otherwise reach convolvers already gone.
    stopTimer();
}

//==============================================================================
bool CabProcessor::initializeIR (kd::ImpulseResponse& slot, const void* data, int size, bool manual, bool noTrim, double sampleRate)
{
    if (sampleRate == 0.0)
    {
        juce::Logger::writeToLog ("Trying to initialize an IR with sampleRate 0.0!!!");
        return false;
    }

    if (data == nullptr || size <= 0)
    {
        juce::Logger::writeToLog ("CabProcessor: no impulse-response data to read; the cabinet keeps what it had");
        return false;
    }

    // The stream reads the caller's memory in place (false: no copy), so that memory must stay
    // valid until the samples have been read.
    std::unique_ptr<juce::AudioFormatReader> reader (
        formatManager.createReaderFor (std::make_unique<juce::MemoryInputStream> (data, (size_t) size, false)));

    if (reader == nullptr)
    {
        juce::Logger::writeToLog ("CabProcessor: no audio format can read the impulse-response data; the cabinet keeps what it had");
        return false;
    }

    // Checked before the length is narrowed to int and the buffer allocated: the limit, 192000 *
    // 16 = 3,072,000 samples, fits an int easily.
    if (reader->numChannels == 0 || reader->lengthInSamples <= 0 || reader->lengthInSamples > maxImpulseResponseSamples)
    {
        juce::Logger::writeToLog ("CabProcessor: the impulse-response data holds " + juce::String ((int) reader->numChannels)
                                  + " channels of " + juce::String (reader->lengthInSamples)
                                  + " samples; refused, the cabinet keeps what it had");
        return false;
    }

    // only the first channel is ever convolved: read no more than two
    const auto numChannels = juce::jmin (2, (int) reader->numChannels);
    const auto numSamples = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    if (! reader->read (&buffer, 0, numSamples, 0, true, numChannels > 1))
    {
        juce::Logger::writeToLog ("CabProcessor: the impulse-response samples could not be read; the cabinet keeps what it had");
        return false;
    }

    return initializeIRFromBuffer (slot, buffer, manual, noTrim, sampleRate);
}

bool CabProcessor::initializeIRFromBuffer (kd::ImpulseResponse& slot, const juce::AudioBuffer<float>& buffer,
                                           bool manual, bool noTrim, double sampleRate)
{
    if (sampleRate == 0.0)
    {
        juce::Logger::writeToLog ("Trying to initialize an IR with sampleRate 0.0!!!");
        return false;
    }

    // The negated comparison also refuses NaN, for which > is false, along with negative rates;
    // isfinite then catches infinity.
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
    {
        juce::Logger::writeToLog ("CabProcessor: refused an impulse response with the sample rate " + juce::String (sampleRate));
        return false;
    }

    if (buffer.getNumChannels() == 0 || buffer.getNumSamples() == 0)
    {
        juce::Logger::writeToLog ("CabProcessor: refused an empty impulse response");
        return false;
    }

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const auto* data = buffer.getReadPointer (ch);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            if (! std::isfinite (data[i]))
            {
                juce::Logger::writeToLog ("CabProcessor: refused an impulse response with samples that are not finite numbers");
                return false;
            }
        }
    }

    // Trimming and normalising work on a copy: the caller keeps its buffer as it was.
    juce::AudioBuffer<float> work (buffer);
    slot = prepareIR (work, manual, noTrim, sampleRate);
    return true;
}

// Overwrites the buffer it is given. Without manual the samples stay as they are, and the
// convolver trims and normalises them instead.
kd::ImpulseResponse CabProcessor::prepareIR (juce::AudioBuffer<float>& buffer, bool manual, bool noTrim, double sampleRate)
{
    if (manual)
    {
        juce::Logger::writeToLog ("Trimming and Normalising IR manually!");

        if (! noTrim)
        {
            constexpr float threshold = 1.0e-4f;
            const auto numChannels = buffer.getNumChannels();
            const auto numSamples = buffer.getNumSamples();
            int lead = numSamples, tail = numSamples;

            for (int ch = 0; ch < numChannels; ++ch)
            {
                const auto* data = buffer.getReadPointer (ch);
                int first = 0;
                while (first < numSamples && std::abs (data[first]) < threshold)
                    ++first;

                int after = 0;
                while (after < numSamples && std::abs (data[numSamples - 1 - after]) < threshold)
                    ++after;

                // The shortest silence over all channels is cut from each of them, which keeps the
                // channels aligned and loses no sound. With 10 samples, leads of 3 and 5 and tails
                // of 2 and 4, samples 3 to 7 remain: 10 - 3 - 2 = 5. A silent channel counts 10 at
                // both ends and so decides nothing.
                lead = juce::jmin (lead, first);
                tail = juce::jmin (tail, after);
            }

            // lead reaches numSamples only if no channel has a loud sample; one zero sample then
            // remains, never an empty buffer.
            if (numChannels == 0 || numSamples == 0 || lead >= numSamples)
            {
                buffer.setSize (juce::jmax (1, numChannels), 1);
                buffer.clear();
            }
            else
            {
                const auto newLength = juce::jmax (1, numSamples - lead - tail);
                juce::AudioBuffer<float> trimmed (numChannels, newLength);
                for (int ch = 0; ch < numChannels; ++ch)
                    trimmed.copyFrom (ch, 0, buffer, ch, lead, newLength);
                buffer = std::move (trimmed);
            }
        }

        irShapingEq.prepare (sampleRate, buffer.getNumSamples(), buffer.getNumChannels());
        irShapingEq.normaliseIR (buffer, true, sampleRate);
    }

    kd::ImpulseResponse ir;
    ir.buffer.copyFrom (buffer);
    ir.sampleRate = sampleRate;
    return ir;
}

//==============================================================================
void CabProcessor::setSelectedIR (int choice, bool loadNow)
{
    // Safe on the audio thread: atomics and the bypass parameter only.
    selectedIR.store (choice);

    // The parameter's listeners sit behind its listener lock, which the audio
    // thread must not take: the value changes here and the mixer, which starts
    // the cross-fade, hears it directly; the other listeners hear it on the
    // message thread, from applyPendingSelection.
    if (const auto bypass = choice == 1; bypassParameter->get() != bypass)
    {
        const auto value = bypass ? 1.0f : 0.0f;
        static_cast<juce::AudioProcessorParameter&> (*bypassParameter).setValue (value);
        getBypassMixer().parameterValueChanged (bypassParameter->getParameterIndex(), value);
        bypassAnnouncementPending.store (true);
    }

    updateCompensationGain();
    // Raised after the choice is stored: a pass on the message thread that sees the flag reads
    // this choice or a newer one. Several quick selections may collapse into one load.
    selectionPending.store (true);

    // Without loadNow the caller may be the audio thread: the timer (or the next
    // prepareToPlay) gives the convolvers their copies on the message thread.
    if (loadNow)
        applyPendingSelection();
}

void CabProcessor::applyPendingSelection()
{
    // Each flag is taken down before the state it announces is read, so a change arriving in
    // between raises it again and is handled on the next pass.
    if (bypassAnnouncementPending.exchange (false))
        bypassParameter->sendValueChangedMessageToListeners (bypassParameter->get() ? 1.0f : 0.0f);

    if (! selectionPending.exchange (false))
        return;

    const auto choice = selectedIR.load();
    juce::Logger::writeToLog ("entering setSelectedIR with value: " + juce::String (choice));

    const kd::ImpulseResponse* slot = nullptr;
    bool engineShapes = true; // the engine trims and normalises unless this module did

    // Choice 1 and unknown numbers leave slot null, so the convolvers keep the response they had;
    // for choice 1 the module is bypassed meanwhile.
    switch (choice)
    {
        case 0: slot = &firstIR; engineShapes = ! manualPrepareBuiltIn; break;
        case 2: slot = &customIR; engineShapes = ! manualPrepareCustom; break;
        case 3: slot = secondIRAvailable ? &secondIR : nullptr; engineShapes = ! manualPrepareBuiltIn; break;
        default: break;
    }

    if (slot == nullptr)
        return;

    if (! slot->isPresent())
    {
        juce::Logger::writeToLog ("Trying to select an IR with sampleRate 0.0!!!");
        return;
    }

    // A response that prepareIR has normalised goes over with both switched off, or the convolver
    // would shape it a second time. For built-in cabinets, prepared with noTrim, this also keeps
    // their leading silence.
    const auto trim = engineShapes ? kd::IRConvolver::Trim::yes : kd::IRConvolver::Trim::no;
    const auto normalise = engineShapes ? kd::IRConvolver::Normalise::yes : kd::IRConvolver::Normalise::no;
    leftConvolver.setImpulseResponse (*slot, trim, normalise);
    rightConvolver.setImpulseResponse (*slot, trim, normalise);
}

void CabProcessor::setExternalImpulseResponse (juce::AudioBuffer<float>& irBuffer, double sampleRate)
{
    juce::Logger::writeToLog ("entering setExternalImpulseResponse at " + juce::Time::getCurrentTime().toISO8601 (true));
    juce::Logger::writeToLog ("irBuffer.getNumChannels() = " + juce::String (irBuffer.getNumChannels()));
    juce::Logger::writeToLog ("irBuffer.getNumSamples() = " + juce::String (irBuffer.getNumSamples()));
    juce::Logger::writeToLog ("sampleRate = " + juce::String (sampleRate));

    // A new response for the choice in use reaches the convolvers too.
    if (initializeIRFromBuffer (customIR, irBuffer, manualPrepareCustom, false, sampleRate) && selectedIR.load() == 2)
    {
        // The choice itself has not changed, so the flag is raised by hand; without it
        // applyPendingSelection would return before loading.
        selectionPending.store (true);
        applyPendingSelection();
    }

    juce::Logger::writeToLog (juce::String::repeatedString ("=", 36));
}

void CabProcessor::clearExternalImpulseResponse()
{
    if (customIR.isPresent())
        juce::Logger::writeToLog ("CabProcessor: the custom impulse response was cleared");

    // Only the slot is emptied: with choice 2 in use, the convolvers go on with their own copy
    // until another response is loaded.
    customIR = {};
}

void CabProcessor::setTrim (float dB)
{
    juce::Logger::writeToLog ("CabProcessor: Setting trim to " + juce::String (dB));

    // A damaged state must not play louder than the trim's control allows (-100
    // dB and below is silence); a value that is not a number keeps the current
    // trim, and the tree is set back to what plays so the next save holds it.
    dB = kd::moduleRanges::convolutionOut.bound (dB, trimDb);
    // Updated before the tree is written, because that write can come back here through
    // valueTreePropertyChanged. The nested call bounds the same number again, and since a
    // ValueTree reports no change for an equal value, the recursion ends there.
    trimDb = dB;
    moduleTree.setProperty (kd::ids::convolutionOut, (double) dB, nullptr);
    // Decibels to a linear factor: -6 dB gives about 0.5, 5 dB about 1.78, and exactly -100 dB
    // already gives 0.
    trimGain.exchange (dB > -100.0f ? std::pow (10.0f, dB * 0.05f) : 0.0f);
}

void CabProcessor::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    if (property == kd::ids::convolutionOut)
        setTrim ((float) moduleTree.getProperty (kd::ids::convolutionOut, 5.0));
}

// The factor depends on who set the level. After manual preparation the convolver itself scales by
// response rate over engine rate, so 1 is enough here. Otherwise it normalises to a fixed energy
// at whatever rate it runs, and this factor follows the rate: about 1.41 at 48000, 1 at 96000,
// 0.71 at 192000.
void CabProcessor::updateCompensationGain() noexcept
{
    const auto choice = selectedIR.load();
    float gain;

    if ((choice == 0 || choice == 3) && manualPrepareBuiltIn)
        gain = 1.0f;
    else if (choice == 2 && manualPrepareCustom)
        gain = 1.0f;
    else
        gain = currentSampleRate > 0.0 ? (float) (1.0 / std::sqrt (currentSampleRate / 96000.0)) : 1.0f;

    compensationGain.store (gain, std::memory_order_relaxed);
}

//==============================================================================
void CabProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    currentSampleRate = sampleRate;
    KalderProcessorModuleBase::prepareToPlay (sampleRate, maximumExpectedSamplesPerBlock);
    applyPendingSelection(); // a choice made on the audio thread before the timer ran
    // The convolver's prepare takes a waiting request and builds its engine on the spot, so the
    // selection applied above sounds from the first block. In the other order it would go through
    // the loader thread and cross-fade in later.
    leftConvolver.prepare (maximumExpectedSamplesPerBlock, sampleRate);
    rightConvolver.prepare (maximumExpectedSamplesPerBlock, sampleRate);
    updateCompensationGain();
}

void CabProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processWithBypass (buffer, [this] (juce::AudioBuffer<float>& block)
    {
        const auto numChannels = block.getNumChannels();
        const auto numSamples = (size_t) block.getNumSamples();

        if (numChannels == 0 || numSamples == 0)
            return;

        float* left = block.getWritePointer (0);
        leftConvolver.process (juce::dsp::AudioBlock<float> (&left, 1, numSamples));

        if (numChannels >= 2)
        {
            float* right = block.getWritePointer (1);
            rightConvolver.process (juce::dsp::AudioBlock<float> (&right, 1, numSamples));
        }

        block.applyGain (trimGain.load() * compensationGain.load (std::memory_order_relaxed));
    });
}

// Ends a running cross-fade and resets the engine in use; the choice, the slots and the gains
// stay. releaseResources comes here too.
void CabProcessor::reset()
{
    // The weighting filter belongs to the message thread's response preparation:
    // it is reset there, never from the audio thread.
    leftConvolver.reset();
    rightConvolver.reset();
}

juce::AudioProcessorEditor* CabProcessor::createEditor()
{
    return new CabProcessorEditor (*this);
}
