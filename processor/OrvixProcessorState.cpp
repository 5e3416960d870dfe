#include "processor/OrvixProcessorBase.h"

// The processor state as JUCE's binary-wrapped XML with the root "OrvixState".
// For now it carries the parameter tree only; the custom impulse response,
// the input mode, the cabinet choice and the graph join it with the full
// state format.

void OrvixProcessorBase::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement xml ("OrvixState");

    if (auto parameters = apvts.copyState().createXml())
        xml.addChildElement (parameters.release());

    destData.reset();
    copyXmlToBinary (xml, destData);
}

void OrvixProcessorBase::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName ("OrvixState"))
    {
        juce::Logger::writeToLog ("Error: stateXml is null. Can not load state.");
        return;
    }

    if (auto* parameters = xml->getChildByName (apvts.state.getType()))
        apvts.replaceState (juce::ValueTree::fromXml (*parameters));

    onSetStateUpdate();
}
