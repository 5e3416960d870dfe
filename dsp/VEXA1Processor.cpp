#include "dsp/VEXA1Processor.h"

#include "processor/Identifiers.h"

VEXA1Processor::VEXA1Processor()
    : KalderProcessorModuleBase ("VEXA1", 0,
                                 BusesProperties()
                                     .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                     .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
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
}

void VEXA1Processor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processWithBypass (buffer, [] (juce::AudioBuffer<float>&) {});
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
    inputGain.store (driveDb > -100.0f ? std::pow (10.0f, 0.05f * driveDb) : 0.0f);
    const auto outDb = outBoostDb - driveDb;
    outputGain.store (outDb > -100.0f ? std::pow (10.0f, 0.05f * outDb) : 0.0f);
    moduleTree.setProperty (kd::ids::vexaDrive, (double) driveDb, nullptr);
    moduleTree.setProperty (kd::ids::vexaOutBoost, (double) outBoostDb, nullptr);
}

void VEXA1Processor::setAmount (float amount)
{
    juce::Logger::writeToLog ("VEXA1Processor::setAmount: " + juce::String (amount));
    moduleTree.setProperty (kd::ids::vexaAmount, (double) amount, nullptr);
    amountValue.store (amount);
}
