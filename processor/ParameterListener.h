#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

/*  Calls a function with each new normalised value (0 to 1) of one parameter,
    on the thread that changed it. A listener built without a function, or
    without a parameter, registers nowhere and is never called. */
class ParameterListener : public juce::AudioProcessorParameter::Listener
{
public:
    ParameterListener (juce::RangedAudioParameter* parameterToFollow, std::function<void (float)> onChange)
        : callback (std::move (onChange))
    {
        if (parameterToFollow != nullptr && callback)
        {
            parameter = parameterToFollow;
            parameter->addListener (this);
        }
    }

    ~ParameterListener() override
    {
        if (parameter != nullptr)
            parameter->removeListener (this);
    }

    void parameterValueChanged (int, float newValue) override
    {
        if (callback)
            callback (newValue);
    }

    void parameterGestureChanged (int, bool) override {}

private:
    juce::RangedAudioParameter* parameter = nullptr;
    std::function<void (float)> callback;

    JUCE_DECLARE_NON_COPYABLE (ParameterListener)
};
