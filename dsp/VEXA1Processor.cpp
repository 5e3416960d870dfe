#include "dsp/VEXA1Processor.h"

#include "dsp/ModuleValueRanges.h"

#include "dsp/ModuleEditors.h"
#include "identifiers/Identifiers.h"

#include <cmath>

namespace
{
// The high-pass after the cores: low enough to leave a five-string bass's
// B0 (30.9 Hz) untouched (-0.003 dB), as the amp's own DC filter.
constexpr float dcCutoffHz = 5.0f;
} // namespace

VEXA1Processor::VEXA1Processor()
    : KalderProcessorModuleBase ("VEXA1", 0, buses()),
      leftCore (std::make_unique<VEXACore>()),
      rightCore (std::make_unique<VEXACore>())
{
    writeDefaults();
}


VEXA1Processor::VEXA1Processor (const std::string& networkJsonText)
    : KalderProcessorModuleBase ("VEXA1", 0, buses()),
      leftCore (std::make_unique<VEXACore> (networkJsonText)),
      rightCore (std::make_unique<VEXACore> (networkJsonText))
{
    writeDefaults();
}

void VEXA1Processor::writeDefaults()
{
    // the tree handler turns these into the gains and the cores' amount
    moduleTree.setProperty (kd::ids::vexaDrive, (double) 20.0f, nullptr);
    moduleTree.setProperty (kd::ids::vexaAmount, (double) 0.4f, nullptr);
    moduleTree.setProperty (kd::ids::vexaOutBoost, (double) 3.0f, nullptr);
}

VEXA1Processor::~VEXA1Processor()
{
    juce::Logger::writeToLog ("VEXA1Processor::~VEXA1Processor()");
    masterReference.clear();
}

void VEXA1Processor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    KalderProcessorModuleBase::prepareToPlay (sampleRate, samplesPerBlock);
    leftCore->prepare (sampleRate);
    rightCore->prepare (sampleRate);
    dcFilter.setParameters (kd::TptStateVariableFilter::Type::highPass, dcCutoffHz, 1.0f / std::sqrt (2.0f));
    dcFilter.prepare ({ sampleRate, (juce::uint32) juce::jmax (1, samplesPerBlock), 2 });
}

void VEXA1Processor::reset()
{
    leftCore->reset();
    rightCore->reset();
    dcFilter.reset();
}

void VEXA1Processor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processWithBypass (buffer, [this] (juce::AudioBuffer<float>& block) { processCores (block); });
}

void VEXA1Processor::processCores (juce::AudioBuffer<float>& buffer) noexcept
{
    if (! isNetworkLoaded())
        return; // no network: the stage is transparent

    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    if (numChannels == 0 || numSamples == 0)
        return;

    if (const auto in = inputGain.load(); in != 1.0f)
        buffer.applyGain (0, numSamples, in);

    if (numChannels >= 2)
        VEXACore::processPair (*leftCore, buffer.getWritePointer (0), *rightCore, buffer.getWritePointer (1), numSamples);
    else
        leftCore->process (buffer.getWritePointer (0), numSamples);

    if (const auto out = outputGain.load(); out != 1.0f)
        buffer.applyGain (0, numSamples, out);

    if (numChannels >= 2)
    {
        // both channels in one loop: each sample's filter waits on the one
        // before, and the two chains of waiting overlap
        auto* l = buffer.getWritePointer (0);
        auto* r = buffer.getWritePointer (1);

        for (int i = 0; i < numSamples; ++i)
        {
            l[i] = dcFilter.processSample (0, l[i]);
            r[i] = dcFilter.processSample (1, r[i]);
        }
    }
    else
    {
        dcFilter.process (buffer.getWritePointer (0), numSamples);
    }
}

void VEXA1Processor::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    if (property == kd::ids::vexaDrive || property == kd::ids::vexaOutBoost)
        setTrimDB ((float) moduleTree.getProperty (kd::ids::vexaDrive, 20.0),
                   (float) moduleTree.getProperty (kd::ids::vexaOutBoost, 3.0));
    else if (property == kd::ids::vexaAmount)
        setAmount ((float) moduleTree.getProperty (kd::ids::vexaAmount, (double) 0.4f));
}

void VEXA1Processor::setTrimDB (float driveDb, float outBoostDb)
{
    juce::Logger::writeToLog ("VEXA1Processor::setTrimDB: " + juce::String (driveDb));

    // Held to the controls' ranges: a damaged state must not drive harder or
    // play louder than they allow. A value that is not a number keeps the
    // current one, and the tree is set back to what plays.
    driveDb = kd::moduleRanges::vexaDrive.bound (driveDb, currentDriveDb);
    outBoostDb = kd::moduleRanges::vexaOutBoost.bound (outBoostDb, currentOutBoostDb);
    currentDriveDb = driveDb;
    currentOutBoostDb = outBoostDb;

    inputGain.store (driveDb > -100.0f ? std::pow (10.0f, 0.05f * driveDb) : 0.0f);
    const auto outDb = outBoostDb - driveDb;
    outputGain.store (outDb > -100.0f ? std::pow (10.0f, 0.05f * outDb) : 0.0f);
    moduleTree.setProperty (kd::ids::vexaDrive, (double) driveDb, nullptr);
    moduleTree.setProperty (kd::ids::vexaOutBoost, (double) outBoostDb, nullptr);
}

void VEXA1Processor::setAmount (float amount)
{
    juce::Logger::writeToLog ("VEXA1Processor::setAmount: " + juce::String (amount));

    amount = kd::moduleRanges::vexaAmount.bound (amount, currentAmount); // a share: more would push the output past the state
    currentAmount = amount;
    moduleTree.setProperty (kd::ids::vexaAmount, (double) amount, nullptr);
    leftCore->setAmount (amount);
    rightCore->setAmount (amount);
}

juce::AudioProcessorEditor* VEXA1Processor::createEditor()
{
    return new VEXAProcessorEditor (*this);
}
