/*
 * Sets up the stereo bus layout and the shared parameters, and keeps the channel configuration in
 * the "GuiState" tree in step with the buses. The static builders run while the base class is
 * still being constructed, so they use no member. Channel counts and "monoInputMode" feed
 * computeChannelConfig, and updateChannelConfig writes its result into the tree. Writes to
 * "monoInputMode" come back through the tree listener, which copies the flag into an atomic for
 * the audio thread.
 */
#include "processor/KalderProcessorBase.h"

#include "identifiers/Identifiers.h"

KalderProcessorBase::KalderProcessorBase (juce::AudioProcessorValueTreeState& parameterState)
    : juce::AudioProcessor (getBusesProperties()),
      apvtsPtr (&parameterState)
{
    juce::Logger::writeToLog ("entering kalder processor base, address is " + juce::String ((juce::pointer_sized_int) this));

    // Listening starts before the first write, so that write already goes through
    // valueTreePropertyChanged and sets the mirror.
    guiState.addListener (this);
    guiState.setProperty (kd::ids::monoInputMode, true, nullptr);
    updateChannelConfig();
    KalderProcessorBase::numChannelsChanged();
    updateChannelConfig();
}

KalderProcessorBase::~KalderProcessorBase()
{
    juce::Logger::writeToLog ("exiting kalder processor base, address is " + juce::String ((juce::pointer_sized_int) this));
    // The tree keeps a plain pointer to its listener, so this object takes itself off before it
    // goes.
    guiState.removeListener (this);
}

juce::AudioProcessor::BusesProperties KalderProcessorBase::getBusesProperties()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

bool KalderProcessorBase::isBusesLayoutSupported (const BusesLayout& layout) const
{
    // A layout without buses counts as 0 channels, which passes the limits below.
    const auto in = layout.inputBuses.isEmpty() ? 0 : layout.getMainInputChannels();
    const auto out = layout.outputBuses.isEmpty() ? 0 : layout.getMainOutputChannels();

    // Under AAX, stereo in with mono out is refused; other wrappers may have it.
    if (wrapperType == wrapperType_AAX && in > out)
        return false;

    if (in > 2)
        return false;

    return out <= 2;
}

void KalderProcessorBase::numChannelsChanged()
{
    // The counts are written first, so a listener woken by "channelConfig" finds them current.
    guiState.setProperty (kd::ids::numInputChannels, getTotalNumInputChannels(), nullptr);
    guiState.setProperty (kd::ids::numOutputChannels, getTotalNumOutputChannels(), nullptr);
    updateChannelConfig();
}

// With one input the outputs decide: 1 in and 2 out gives 2, 1 in and 1 out gives 0. No input at
// all gives 1. From two inputs on, the mono switch decides and the outputs are not looked at.
int KalderProcessorBase::computeChannelConfig() const noexcept
{
    const auto numIns = getTotalNumInputChannels();
    const auto numOuts = getTotalNumOutputChannels();

    if (numIns < 2)
    {
        if (numIns == 1 && numOuts == 2)
            return 2;

        if (numIns == 1 && numOuts == 1)
            return 0;

        return 1;
    }

    // Relaxed order is enough, since the flag guards no other data.
    return monoInputMirror.load (std::memory_order_relaxed) ? 2 : 1;
}

void KalderProcessorBase::updateChannelConfig()
{
    // Setting an equal value wakes no listener, so repeated calls cost little.
    guiState.setProperty (juce::Identifier (kd::ids::channelConfig), computeChannelConfig(), nullptr);
}

juce::String KalderProcessorBase::getChannelConfigName (int config)
{
    static const char* const names[] = { "Mono", "Stereo", "Mono to Stereo" };
    return juce::isPositiveAndBelow (config, 3) ? juce::String (names[config]) : juce::String ("Unknown");
}

void KalderProcessorBase::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    if (property == kd::ids::monoInputMode)
    {
        refreshMonoInputMirror();
        // Part of the saved state but not a parameter: a host that keeps the
        // state hears of it this way.
        updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
    }
}

void KalderProcessorBase::refreshMonoInputMirror()
{
    // A tree without the property reads as true, the same as the mirror's initial value.
    monoInputMirror.store ((bool) guiState.getProperty (kd::ids::monoInputMode, true));
}

juce::String KalderProcessorBase::makeNameFromId (const juce::ParameterID& id)
{
    // "DSP-Quality" becomes "DSP Quality".
    return id.getParamID().replaceCharacters ("-", " ");
}

ParameterVector KalderProcessorBase::createParameters()
{
    ParameterVector params;
    // The 1 is an index into the choices, so the default is "High".
    params.push_back (std::make_unique<juce::AudioParameterChoice> (kd::ids::dspQuality, makeNameFromId (kd::ids::dspQuality),
                                                                    juce::StringArray { "Normal", "High" }, 1));
    return params;
}

void KalderProcessorBase::addFloatParameter (ParameterVector& params, const juce::ParameterID& id,
                                             juce::NormalisableRange<float> range, float defaultValue)
{
    params.push_back (std::make_unique<juce::AudioParameterFloat> (id, makeNameFromId (id), range, defaultValue));
}

void KalderProcessorBase::addBoolParameter (ParameterVector& params, const juce::ParameterID& id, bool defaultValue)
{
    params.push_back (std::make_unique<juce::AudioParameterBool> (id, makeNameFromId (id), defaultValue));
}

void KalderProcessorBase::addAndConnectBoolParameterWithCustomNames (ParameterVector& params, const juce::ParameterID& id,
                                                                     juce::StringRef name, bool defaultValue,
                                                                     const juce::String& label, const juce::String& onText,
                                                                     const juce::String& offText)
{
    // The texts are captured by copy because the parameter keeps the function long after this
    // call's references have ended.
    auto attributes = juce::AudioParameterBoolAttributes()
                          .withLabel (label)
                          .withStringFromValueFunction ([onText, offText] (bool value, int) { return value ? onText : offText; });
    params.push_back (std::make_unique<juce::AudioParameterBool> (id, juce::String (name), defaultValue, attributes));
}
