// Helper of the face's end-to-end test: makes processor states and reads the
// face's parameters back from a stored state, with the product processor.
//   face_state_tool make POWER PEDAL GAIN   prints the state (MemoryBlock base-64 text);
//                                          POWER and PEDAL are 0 or 1, GAIN 0..10
//   face_state_tool read TEXT              prints "POWER PEDAL GAIN" of that state
#include "processor/OrvixProcessor.h"

#include <iostream>

namespace
{
float plainValue (OrvixProcessor& processor, const char* id)
{
    auto* p = processor.apvts.getParameter (id);
    return p != nullptr ? p->convertFrom0to1 (p->getValue()) : -1.0f;
}

void setPlainValue (OrvixProcessor& processor, const char* id, float value)
{
    if (auto* p = processor.apvts.getParameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 (value));
}

int run (const juce::StringArray& args)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    OrvixProcessor processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    if (args.size() == 4 && args[0] == "make")
    {
        setPlainValue (processor, "Bypass", args[1].getFloatValue());
        setPlainValue (processor, "Pedal", args[2].getFloatValue());
        setPlainValue (processor, "Amp-Gain", args[3].getFloatValue());
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        std::cout << state.toBase64Encoding() << std::endl;
        return 0;
    }

    if (args.size() == 2 && args[0] == "read")
    {
        juce::MemoryBlock state;
        if (! state.fromBase64Encoding (args[1]) || state.isEmpty())
        {
            std::cerr << "not a stored state\n";
            return 2;
        }
        processor.setStateInformation (state.getData(), (int) state.getSize());
        std::cout << plainValue (processor, "Bypass") << " " << plainValue (processor, "Pedal") << " "
                  << plainValue (processor, "Amp-Gain") << std::endl;
        return 0;
    }

    std::cerr << "usage: face_state_tool make POWER PEDAL GAIN | read TEXT\n";
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);
    const auto result = run (args);
    juce::DeletedAtShutdown::deleteAll();
    return result;
}
