// Helper of the end-to-end tests: makes processor states and reads parameters
// back from a stored state, with the product processor as the application makes it.
//   kd_state_tool make [ID=VALUE ...]   sets each parameter to its plain VALUE, then prints
//                                      the state (MemoryBlock base-64 text) and the latency
//                                      in samples at 48 kHz with 2048-sample blocks
//   kd_state_tool read TEXT ID ...     prints the plain value of each parameter in that state
// An unknown parameter ID, a value that is not a number or a text that is not a
// stored state ends it with code 2 and a message.
#include "StandaloneProcessor.h"
#include "app/PluginFactory.h"

#include <cmath>
#include <iostream>

namespace
{
juce::RangedAudioParameter* findParameter (juce::AudioProcessor& processor, const juce::String& id)
{
    for (auto* p : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::RangedAudioParameter*> (p); withId != nullptr && withId->getParameterID() == id)
            return withId;

    std::cerr << "no parameter " << id << "\n";
    return nullptr;
}

bool isNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    return trimmed.isNotEmpty() && trimmed.containsOnly ("0123456789.-+eE")
           && std::isfinite (trimmed.getDoubleValue());
}

int make (juce::AudioProcessor& processor, const juce::StringArray& assignments)
{
    for (const auto& assignment : assignments)
    {
        const auto value = assignment.fromFirstOccurrenceOf ("=", false, false);

        if (! assignment.contains ("=") || ! isNumber (value))
        {
            std::cerr << "not a parameter assignment: " << assignment << "\n";
            return 2;
        }

        auto* parameter = findParameter (processor, assignment.upToFirstOccurrenceOf ("=", false, false));

        if (parameter == nullptr)
            return 2;

        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value.getFloatValue()));
    }

    juce::MemoryBlock state;
    processor.getStateInformation (state);

    processor.setRateAndBufferSizeDetails (48000.0, 2048);
    processor.prepareToPlay (48000.0, 2048);
    const auto latency = processor.getLatencySamples();
    processor.releaseResources();

    std::cout << state.toBase64Encoding() << "\n" << latency << std::endl;
    return 0;
}

int read (juce::AudioProcessor& processor, const juce::String& text, const juce::StringArray& ids)
{
    juce::MemoryBlock state;

    if (! state.fromBase64Encoding (text) || state.isEmpty())
    {
        std::cerr << "not a stored state\n";
        return 2;
    }

    processor.setStateInformation (state.getData(), (int) state.getSize());

    juce::StringArray values;
    for (const auto& id : ids)
    {
        auto* parameter = findParameter (processor, id);

        if (parameter == nullptr)
            return 2;

        values.add (juce::String (parameter->convertFrom0to1 (parameter->getValue())));
    }

    std::cout << values.joinIntoString (" ") << std::endl;
    return 0;
}

int run (const juce::StringArray& args)
{
    auto processor = kd::test::asStandalone ([] { return std::unique_ptr<juce::AudioProcessor> (createPluginFilter()); });

    if (processor == nullptr)
    {
        std::cerr << "no processor\n";
        return 2;
    }

    if (args.size() >= 1 && args[0] == "make")
        return make (*processor, juce::StringArray (args.begin() + 1, args.size() - 1));

    if (args.size() >= 3 && args[0] == "read")
        return read (*processor, args[1], juce::StringArray (args.begin() + 2, args.size() - 2));

    std::cerr << "usage: kd_state_tool make [ID=VALUE ...] | read TEXT ID ...\n";
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::StringArray args;

    for (auto i = 1; i < argc; ++i)
        args.add (argv[i]);

    const auto result = run (args);
    juce::DeletedAtShutdown::deleteAll();
    return result;
}
