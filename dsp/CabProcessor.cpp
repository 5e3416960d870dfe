#include "dsp/CabProcessor.h"

#include "processor/Identifiers.h"

CabProcessor::CabProcessor (const void* firstData, int firstSize, const void* secondData, int secondSize,
                            bool manualBuiltIn, double firstRate, double secondRate, bool manualCustom)
    : KalderProcessorModuleBase ("Cab", 0,
                                 BusesProperties()
                                     .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                     .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      manualPrepareBuiltIn (manualBuiltIn),
      manualPrepareCustom (manualCustom)
{
    juce::ignoreUnused (firstData, firstSize, secondData, secondSize, firstRate, secondRate);
    setSelectedIR (0, true);
    moduleTree.setProperty (kd::ids::convolutionOut, 5.0, nullptr);
}

void CabProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    currentSampleRate = sampleRate;
    KalderProcessorModuleBase::prepareToPlay (sampleRate, maximumExpectedSamplesPerBlock);
    updateCompensationGain();
}

void CabProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processWithBypass (buffer, [] (juce::AudioBuffer<float>&) {});
}

void CabProcessor::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    if (property == kd::ids::convolutionOut)
        setTrim ((float) moduleTree.getProperty (kd::ids::convolutionOut, 5.0));
}

void CabProcessor::setSelectedIR (int choice, bool loadNow)
{
    juce::ignoreUnused (loadNow);
    juce::Logger::writeToLog ("entering setSelectedIR with value: " + juce::String (choice));
    selectedIR.store (choice);
    bypassParameter->setValueNotifyingHost (choice == 1 ? 1.0f : 0.0f);
    updateCompensationGain();
}

void CabProcessor::setExternalImpulseResponse (juce::AudioBuffer<float>& irBuffer, double sampleRate)
{
    juce::Logger::writeToLog ("entering setExternalImpulseResponse at " + juce::Time::getCurrentTime().toISO8601 (true));
    juce::Logger::writeToLog ("irBuffer.getNumChannels() = " + juce::String (irBuffer.getNumChannels()));
    juce::Logger::writeToLog ("irBuffer.getNumSamples() = " + juce::String (irBuffer.getNumSamples()));
    juce::Logger::writeToLog ("sampleRate = " + juce::String (sampleRate));
    juce::Logger::writeToLog (juce::String::repeatedString ("=", 36));
}

void CabProcessor::setTrim (float dB)
{
    juce::Logger::writeToLog ("CabProcessor: Setting trim to " + juce::String (dB));
    moduleTree.setProperty (kd::ids::convolutionOut, (double) dB, nullptr);
    trimGain.exchange (dB > -100.0f ? std::pow (10.0f, dB * 0.05f) : 0.0f);
}

void CabProcessor::updateCompensationGain()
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
