// Helper of the end-to-end test: makes processor states with the power on or off
// and reads the power back from a stored state, using the product processor.
//   app_state_tool make on|off   prints the state (MemoryBlock base-64 text), then
//                                the latency in samples at 48 kHz, 2048-sample blocks
//   app_state_tool power TEXT    prints 1 or 0: the power switch of that state
#include "app/PluginFactory.h"

#include <iostream>

namespace
{
juce::RangedAudioParameter* findPower (juce::AudioProcessor& processor)
{
    for (auto* p : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::RangedAudioParameter*> (p); withId != nullptr && withId->getParameterID() == "Bypass")
            return withId;

    return nullptr;
}

int run (const juce::StringArray& args)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    auto* power = processor != nullptr ? findPower (*processor) : nullptr;

    if (power == nullptr)
    {
        std::cerr << "no processor with a power switch\n";
        return 2;
    }

    if (args.size() == 2 && args[0] == "make")
    {
        power->setValueNotifyingHost (args[1] == "on" ? 1.0f : 0.0f);

        juce::MemoryBlock state;
        processor->getStateInformation (state);

        processor->setRateAndBufferSizeDetails (48000.0, 2048);
        processor->prepareToPlay (48000.0, 2048);
        const auto latency = processor->getLatencySamples();
        processor->releaseResources();

        std::cout << state.toBase64Encoding() << "\n" << latency << std::endl;
        return 0;
    }

    if (args.size() == 2 && args[0] == "power")
    {
        juce::MemoryBlock state;

        if (! state.fromBase64Encoding (args[1]) || state.isEmpty())
        {
            std::cerr << "not a stored state\n";
            return 2;
        }

        processor->setStateInformation (state.getData(), (int) state.getSize());
        std::cout << (power->getValue() > 0.5f ? 1 : 0) << std::endl;
        return 0;
    }

    std::cerr << "usage: app_state_tool make on|off | power TEXT\n";
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;

    for (auto i = 1; i < argc; ++i)
        args.add (argv[i]);

    const auto result = run (args);
    juce::DeletedAtShutdown::deleteAll();
    return result;
}
