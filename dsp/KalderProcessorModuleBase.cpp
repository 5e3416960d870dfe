/*
 * Wraps a module's processing in bypass and mute handling, and saves and restores its settings
 * tree as XML text. For each block, processWithBypass first follows the linked bypass, then
 * settles the mute state, then either returns early or runs the module's callback, with the bypass
 * mixer blending dry and wet during a fade and the mute ramp applied last. prepareToPlay must come
 * first, since it sizes the mixer and sets the ramp length. Restoring checks the data in stages
 * and touches the live tree only once all of them pass.
 */
#include "dsp/KalderProcessorModuleBase.h"

#include "outside/XmlSafety.h"

// The mixer gets a raw pointer to the bypass parameter, so bypassParameter must stay declared
// before bypassMixer: it is then built first and released last. The name also becomes the tree's
// type, and so the XML tag, which rules out an empty name.
KalderProcessorModuleBase::KalderProcessorModuleBase (const juce::String& name,
                                                      int maximumWetLatencyInSamples,
                                                      const BusesProperties& buses)
    : juce::AudioProcessor (buses),
      bypassParameter (std::make_shared<juce::AudioParameterBool> (juce::ParameterID { "bypass", 0 }, "Bypass", false)),
      moduleName (name),
      moduleTree (juce::Identifier (name)),
      bypassMixer (maximumWetLatencyInSamples, bypassParameter.get())
{
    moduleTree.addListener (this);
}

KalderProcessorModuleBase::~KalderProcessorModuleBase()
{
    moduleTree.removeListener (this);
}

void KalderProcessorModuleBase::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const auto channels = juce::jmax (getTotalNumInputChannels(), getTotalNumOutputChannels());
    // A negative block size would turn into a huge unsigned number without the lower bound of 0.
    bypassMixer.prepare ({ sampleRate, (juce::uint32) juce::jmax (0, maximumExpectedSamplesPerBlock), (juce::uint32) channels });

    muteGain.reset (sampleRate, muteRampSeconds);
    muteGain.setCurrentAndTargetValue (1.0f);
}

// The limit holds per bus, and inputs need not match outputs: mono in with stereo out is accepted,
// a three-channel bus is not.
bool KalderProcessorModuleBase::isBusesLayoutSupported (const BusesLayout& layout) const
{
    // The modules process at most a stereo pair; wider layouts, which only a
    // damaged saved graph could ask for, are refused.
    for (const auto& set : layout.inputBuses)
        if (set.size() > 2)
            return false;

    for (const auto& set : layout.outputBuses)
        if (set.size() > 2)
            return false;

    return true;
}

void KalderProcessorModuleBase::processWithBypass (juce::AudioBuffer<float>& buffer,
                                                   const std::function<void (juce::AudioBuffer<float>&)>& process)
{
    if (auto linked = linkedBypassParameter.lock(); linked != nullptr && bypassParameter != nullptr)
    {
        const auto linkedOn = linked->get();

        if (linkedOn != (bypassParameter->get()))
        {
            // Notifying through the parameter would take its listener lock on
            // the audio thread; the mixer is its only listener, so tell it directly.
            const auto value = linkedOn ? 1.0f : 0.0f;
            // The cast is needed because AudioParameterBool makes its setValue override private;
            // the base class leaves it public.
            static_cast<juce::AudioProcessorParameter&> (*bypassParameter).setValue (value);
            bypassMixer.parameterValueChanged (bypassParameter->getParameterIndex(), value);
        }
    }

    auto* flag = muteFlag.load();
    const auto muted = flag != nullptr && flag->load();

    // Setting the same target again in later blocks does not restart the ramp. Example: 0.01 s at
    // 48000 Hz is 480 samples, so with 256-sample blocks the ramp ends in the second muted block
    // and the third returns early below. With a ramp of 0 the first muted block already returns.
    if (muted)
        muteGain.setTargetValue (0.0f);
    else
        muteGain.setCurrentAndTargetValue (1.0f);

    if (muted && ! muteGain.isSmoothing())
        return;

    // Read once, so that the whole block takes one path; the mixer is asked again after mixing to
    // see whether the fade ended within this block.
    const auto fading = bypassMixer.isFading();

    if (bypassParameter->get() && ! fading)
        return;

    if (fading)
    {
        // The dry signal has to be handed over first, because process overwrites the buffer in
        // place.
        bypassMixer.pushDrySamples (juce::dsp::AudioBlock<const float> (buffer.getArrayOfReadPointers(),
                                                                        (size_t) buffer.getNumChannels(),
                                                                        (size_t) buffer.getNumSamples()));
        process (buffer);
        bypassMixer.mixWetSamples (juce::dsp::AudioBlock<float> (buffer));

        if (! bypassMixer.isFading())
            reset();
    }
    else
    {
        process (buffer);
    }

    if (muteRampSeconds > 0.0 && muteGain.isSmoothing())
    {
        juce::dsp::AudioBlock<float> (buffer).multiplyBy (muteGain);

        if (! muteGain.isSmoothing())
            reset();
    }
}

void KalderProcessorModuleBase::getStateInformation (juce::MemoryBlock& destData)
{
    destData.reset();

    if (auto xml = moduleTree.createXml())
    {
        const auto text = xml->toString();
        // The byte count leaves out the terminating zero, so a reader must go by the size.
        destData.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }
}

void KalderProcessorModuleBase::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
    {
        juce::Logger::writeToLog ("Module state for " + moduleName + " is empty, settings kept");
        return;
    }

    // JUCE's parser reads past malformed UTF-8 and recurses per nesting level.
    if (! kd::xml::isSafeToParse (data, (size_t) sizeInBytes))
    {
        juce::Logger::writeToLog ("Module state for " + moduleName + " is not readable XML, settings kept");
        return;
    }

    juce::MemoryInputStream stream (data, (size_t) sizeInBytes, false);
    juce::XmlDocument document (stream.readEntireStreamAsString());
    // Parsing happens in this call, so it has to precede the getLastParseError check below.
    const auto xml = document.getDocumentElement();

    // A truncated document parses leniently into a partial element: refuse it too.
    const auto tree = (xml != nullptr && document.getLastParseError().isEmpty()) ? juce::ValueTree::fromXml (*xml)
                                                                                 : juce::ValueTree();

    // An invalid or empty tree would empty moduleTree, and the modules'
    // listeners would then fight the copy by writing their defaults back.
    // JUCE parses a truncated document leniently into an empty element.
    if (! tree.isValid() || (tree.getNumProperties() == 0 && tree.getNumChildren() == 0))
    {
        juce::Logger::writeToLog ("Module state for " + moduleName + " is not readable XML, settings kept");
        return;
    }

    // Copies the content into the existing tree instead of replacing it, so listeners and the
    // references given out by getModuleTree see the restored values. The null undo manager keeps
    // the change out of any undo history.
    moduleTree.copyPropertiesAndChildrenFrom (tree, nullptr);
}

void KalderProcessorModuleBase::numChannelsChanged()
{
    juce::Logger::writeToLog ("numChannelsChanged called at " + juce::Time::getCurrentTime().toISO8601 (true));
    // Takes the larger of the two counts, as prepareToPlay does: one input and two outputs give 2.
    bypassMixer.setNumChannels (juce::jmax (getTotalNumInputChannels(), getTotalNumOutputChannels()));
}
