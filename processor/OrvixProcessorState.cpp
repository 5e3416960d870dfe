#include "processor/OrvixProcessorBase.h"

#include "dsp/KalderProcessorModuleBase.h"
#include "identifiers/Identifiers.h"
#include "outside/OutsideInput.h"
#include "outside/XmlSafety.h"
#include "processor/StateInputChecks.h"

#include <cmath>
#include <cstring>
#include <set>

// The processor state as JUCE's binary-wrapped XML with the root "OrvixState";
// the custom impulse response goes in it as WAV data, read and written in
// OrvixProcessorCustomIr.cpp. Everything here runs on the message thread.
//
// State blocks come from outside (the standalone restores one at every start,
// and a user may load any file as a state), so every count, rate and nesting
// depth is checked before anything is allocated, and a block that cannot be
// used leaves the running state as it was.

using namespace kd::stateinput;

namespace
{
namespace g = kd::ids::graph;

// Root and attribute names of the processor state.
const juce::String stateTag { "OrvixState" };
const juce::String versionNumberAttr { "versionNumber" };
const juce::String versionNumberText { "1.0.415" };
const juce::String uiWidthAttr { "uiWidth" };
const juce::String monoOnAttr { "monoOn" };
const juce::String cabIrValueAttr { "cabIrValue" };
const juce::String ultraQualityOnAttr { "ultraQualityOn" };
const juce::String customIrPathAttr { "customIrPath" };
const juce::String customIrWavDataAttr { "customIrWavData" };
const juce::String customIrSampleRateAttr { "customIrSampleRate" };
const juce::String paramTag { "PARAM" };
const juce::String idAttr { "id" };
const juce::String valueAttr { "value" };

// The largest module state we take (bytes); ours are a few hundred.
constexpr juce::int64 maxModuleStateBytes = 1 << 20;

// JUCE's binary XML block (magic, byte count, UTF-8 text), parsed strictly:
// a cut or damaged document is refused rather than taken in part, and so is
// one that JUCE's parser cannot take safely (kd::outside::parseBinaryXml).
std::unique_ptr<juce::XmlElement> parseStateBlock (const void* data, int sizeInBytes)
{
    auto result = juce::Result::ok();
    auto xml = kd::outside::parseBinaryXml (data, (size_t) juce::jmax (0, sizeInBytes), result);

    if (xml == nullptr)
        juce::Logger::writeToLog (result.getErrorMessage());

    return xml;
}

// Resumes processing on every way out of a restore.
struct ScopedSuspend
{
    explicit ScopedSuspend (juce::AudioProcessor& p) : processor (p) { processor.suspendProcessing (true); }
    ~ScopedSuspend() { processor.suspendProcessing (false); }
    juce::AudioProcessor& processor;
};
} // namespace

//==============================================================================
void OrvixProcessorBase::getStateInformation (juce::MemoryBlock& destData)
{
    juce::Logger::writeToLog ("entering getStateInformation (base orvix)");

    juce::XmlElement xml (stateTag);
    xml.setAttribute (versionNumberAttr, versionNumberText);

    if (auto parameters = apvts.copyState().createXml())
        xml.addChildElement (parameters.release());

    xml.setAttribute (uiWidthAttr, uiWidth);
    xml.setAttribute (monoOnAttr, (bool) guiState.getProperty (kd::ids::monoInputMode, true) ? 1 : 0);
    xml.setAttribute (cabIrValueAttr, cabIrValue.load());

    if (dspQualityParam == nullptr)
        juce::Logger::writeToLog ("Warning: dspQualityParam is nullptr");

    xml.setAttribute (ultraQualityOnAttr, dspQualityParam != nullptr && dspQualityParam->getIndex() == 1 ? 1 : 0);
    xml.setAttribute (customIrPathAttr, customIrPath);
    xml.setAttribute (customIrWavDataAttr, encodeCustomIR (customIrBuffer, customIrSampleRate));
    xml.setAttribute (customIrSampleRateAttr, customIrSampleRate);

    if (auto graphXml = moduleGraph->createXml())
        xml.addChildElement (graphXml.release());

    destData.reset();
    copyXmlToBinary (xml, destData);
}

void OrvixProcessorBase::setStateInformation (const void* data, int sizeInBytes)
{
    juce::Logger::writeToLog ("entering setStateInformation at " + juce::Time::getCurrentTime().toISO8601 (true));
    const ScopedSuspend suspension (*this);
    lastStateRestore = restoreState (data, sizeInBytes);
}

kd::StateRestoreReport OrvixProcessorBase::restoreState (const void* data, int sizeInBytes)
{
    using Outcome = kd::StateRestoreReport::Outcome;
    const kd::StateRestoreReport damaged { Outcome::refused, "The saved state is damaged or was not saved by this program." };

    legacyIrProblem = IrFileProblem::none;
    legacyIrPath = {};
    legacyIrReason = {};

    // A response path in another encoding than UTF-8 (older versions wrote
    // what the system gave them) costs the path, not the whole state.
    juce::MemoryBlock repaired;
    const auto pathUnreadable = kd::outside::emptyAttributeWithInvalidUtf8 (data, (size_t) juce::jmax (0, sizeInBytes),
                                                                           customIrPathAttr.toRawUTF8(), repaired);

    if (pathUnreadable)
    {
        juce::Logger::writeToLog ("The state's impulse-response path is not UTF-8 text; the state is loaded without it.");
        data = repaired.getData();
        sizeInBytes = (int) repaired.getSize();
    }

    auto xml = parseStateBlock (data, sizeInBytes);

    if (xml == nullptr)
    {
        juce::Logger::writeToLog ("Error: stateXml is null. Can not load state.");
        return damaged;
    }

    bool legacyCabinetLost = false;

    if (! xml->hasAttribute (versionNumberAttr))
    {
        juce::Logger::writeToLog ("Loading legacy state");
        const auto legacyCabinet = xml->getIntAttribute (cabIrValueAttr, 0);
        xml = convertLegacyState (data, sizeInBytes);

        if (xml == nullptr)
            return damaged;

        legacyCabinetLost = legacyCabinet == 2 && xml->getIntAttribute (cabIrValueAttr, 0) != 2;

        // The emptied path named no file: that is told below, not as a failed
        // load of a file without a name.
        if (pathUnreadable)
            legacyIrProblem = IrFileProblem::none;
    }

    if (! xml->getTagName().equalsIgnoreCase (stateTag))
    {
        juce::Logger::writeToLog ("Error: state root is " + xml->getTagName().quoted() + ", not " + stateTag + ". Can not load state.");
        return { Outcome::refused, "The file holds settings of another program, not a saved state of this one." };
    }

    // Everything that can refuse the block was checked above; from here the
    // block is taken. An embedded impulse response that cannot be used is
    // left out: one damaged attribute must not cost every other setting.
    juce::String irProblem;
    const auto savedRate = xml->getDoubleAttribute (customIrSampleRateAttr, 0.0);
    const auto wavText = xml->getStringAttribute (customIrWavDataAttr);
    juce::AudioBuffer<float> restoredIr;

    if (wavText.isNotEmpty())
    {
        juce::MemoryBlock wavBytes;

        if (! decodeBase64Checked (wavText, wavBytes, maxEmbeddedWavBytes))
        {
            juce::Logger::writeToLog ("Error: customIrWavData is damaged. The state is loaded without it.");
            irProblem = "is damaged";
        }
        else if (! isUsableIrRate (savedRate))
        {
            juce::Logger::writeToLog ("Error: customIrSampleRate " + juce::String (savedRate) + " is out of range. The state is loaded without its impulse response.");
            irProblem = "has no usable sample rate";
        }
        else
        {
            // Written as WAV; an AIFF file placed here by hand is read by the
            // same reader, after the same header walk, as a file chosen by the user.
            juce::WavAudioFormat wav;
            juce::AiffAudioFormat aiff;
            const auto isAiff = wavBytes.getSize() >= 4 && std::memcmp (wavBytes.getData(), "FORM", 4) == 0;

            if (! readIRFromWavData (wavBytes.getData(), wavBytes.getSize(), restoredIr, isAiff ? static_cast<juce::AudioFormat&> (aiff) : wav, 0, savedRate)
                || restoredIr.getNumSamples() <= 0)
            {
                juce::Logger::writeToLog ("Error: customIrWavData is not a usable WAV file. The state is loaded without it.");
                restoredIr.setSize (0, 0);
                irProblem = "could not be read";
            }
        }
    }

    auto cabinet = juce::jlimit (0, 3, xml->getIntAttribute (cabIrValueAttr, 0));

    // The custom cabinet without a response would keep playing whatever the
    // convolvers held before, while the state says there is none: what plays
    // and what is saved agree only with the cabinet off.
    const auto customCabinetLost = cabinet == 2 && restoredIr.getNumSamples() <= 0;

    if (customCabinetLost)
    {
        cabinet = 1;

        if (irProblem.isEmpty() && legacyIrProblem == IrFileProblem::none)
            irProblem = "is missing";
    }

    uiWidth = juce::jlimit (minUiWidth, maxUiWidth, xml->getIntAttribute (uiWidthAttr, 1000));

    guiState.setProperty (kd::ids::monoInputMode, xml->getBoolAttribute (monoOnAttr, true), nullptr);
    updateChannelConfig();

    cabIrValue.store (cabinet);

    if (dspQualityParam != nullptr)
        dspQualityParam->setValueNotifyingHost (xml->getBoolAttribute (ultraQualityOnAttr, true) ? 1.0f : 0.0f);
    else
        juce::Logger::writeToLog ("Warning: dspQualityParam is nullptr");

    // A path that is not absolute would be taken against whatever folder the
    // program runs in: like any unusable path it names no file (the embedded
    // response still plays).
    customIrPath = xml->getStringAttribute (customIrPathAttr);
    if (customIrPath.isNotEmpty() && fileForPath (customIrPath) == juce::File())
    {
        juce::Logger::writeToLog ("The state's impulse-response path is not absolute and names no file: " + customIrPath);
        customIrPath = {};
    }
    customIrSampleRate = restoredIr.getNumSamples() > 0 ? savedRate : 0.0;
    customIrBuffer = std::move (restoredIr);

    auto* parameters = xml->getChildByName (apvts.state.getType());
    juce::Logger::writeToLog ("Loading param tree, found: " + juce::String (parameters != nullptr ? "yes" : "no"));

    if (parameters != nullptr)
    {
        // JUCE gives a parameter missing from the tree its default value, and
        // a value that is not a finite number would reach the gains as NaN.
        // Both keep the parameter's current value instead, so the quality
        // set above from "ultraQualityOn" survives a tree without it.
        for (auto* param : getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);

            if (ranged == nullptr)
                continue;

            const auto current = (double) ranged->convertFrom0to1 (ranged->getValue());
            auto* saved = parameters->getChildByAttribute (idAttr, ranged->paramID);

            if (saved == nullptr)
            {
                saved = parameters->createNewChildElement (paramTag);
                saved->setAttribute (idAttr, ranged->paramID);
                saved->setAttribute (valueAttr, current);
            }
            else if (! std::isfinite (saved->getDoubleAttribute (valueAttr, current)))
            {
                saved->setAttribute (valueAttr, current);
            }
        }

        apvts.replaceState (juce::ValueTree::fromXml (*parameters));
    }

    auto* graphXml = xml->getChildByName (g::filterGraph);
    juce::Logger::writeToLog ("Loading graph state, found: " + juce::String (graphXml != nullptr ? "yes" : "no"));

    if (graphXml != nullptr)
    {
        juce::Logger::writeToLog ("Loading graph state");
        restoreGraphState (*graphXml);
    }

    updateNodeChannelsAndConnections();
    initializeModules();
    updateChannelConfig();
    onSetStateUpdate();

    // The file a legacy state names is reported as a failed load of that
    // file, as the editor reports any other.
    raiseIrErrorFlag (legacyIrProblem, legacyIrPath, legacyIrReason);

    if (irProblem.isEmpty() && pathUnreadable)
        return { Outcome::restoredInPart,
                 "The saved state's impulse-response file name is not readable text; the state was loaded without it"
                     + juce::String (customCabinetLost || legacyCabinetLost ? ", with the cabinet off." : ".") };

    if (irProblem.isEmpty())
        return { Outcome::restored, {} };

    return { Outcome::restoredInPart,
             "The saved state's impulse response " + irProblem + "; the state was loaded without it"
                 + (customCabinetLost ? ", with the cabinet off." : ".") };
}

//==============================================================================
void OrvixProcessorBase::restoreGraphState (const juce::XmlElement& graphXml)
{
    if (! graphXml.hasTagName (g::filterGraph))
    {
        juce::Logger::writeToLog ("No graph state found in XML");
        return;
    }

    // Only saved modules that may go to a live module are built: the same
    // node id, the same factory id, and a state whose root is the live
    // module's own tree. Anything else would hand one module's settings to
    // another, and a crafted graph of thousands of nodes would build them all.
    juce::XmlElement accepted (g::filterGraph);
    std::set<juce::uint32> taken;

    for (auto* filter : graphXml.getChildWithTagNameIterator (g::filter))
    {
        juce::String uidText, factoryText, instanceText;

        for (auto* e : filter->getChildWithTagNameIterator (g::property))
        {
            const auto name = e->getStringAttribute (g::name);

            if (name == g::uid)
                uidText = e->getStringAttribute (g::value);
            else if (name == g::factoryId)
                factoryText = e->getStringAttribute (g::value);
            else if (name == kd::ids::nodeInstanceId.toString())
                instanceText = e->getStringAttribute (g::value);
        }

        const auto uid = uidText.getIntValue();
        juce::AudioProcessorGraph::Node* live = uid > 0 ? moduleGraph->graph.getNodeForId (juce::AudioProcessorGraph::NodeID ((juce::uint32) uid))
                                                         : nullptr;

        if (live == nullptr || factoryText.isEmpty())
        {
            juce::Logger::writeToLog ("Node not found in graph. Factory ID: " + factoryText + " Instance ID: " + instanceText);
            continue;
        }

        auto* module = dynamic_cast<KalderProcessorModuleBase*> (live->getProcessor());

        if (module == nullptr)
            continue; // graph input and output keep no state

        const auto liveFactory = live->properties[g::factoryId];
        juce::MemoryBlock state;
        const auto* stateXml = filter->getChildByName (g::state);
        const auto decoded = stateXml != nullptr && decodeBase64Checked (stateXml->getAllSubText(), state, maxModuleStateBytes);
        std::unique_ptr<juce::XmlElement> root;

        if (decoded && state.getSize() > 0 && kd::xml::isSafeToParse (state.getData(), state.getSize()))
            root = juce::parseXML (state.toString());

        if ((int) liveFactory != factoryText.getIntValue() || liveFactory.isVoid() || root == nullptr
            || root->getTagName() != module->getName() || taken.count ((juce::uint32) uid) > 0)
        {
            juce::Logger::writeToLog ("Module state refused for node " + uidText + ": factory ID " + factoryText + " does not match "
                                      + liveFactory.toString() + " or the state is not " + module->getName().quoted());
            continue;
        }

        taken.insert ((juce::uint32) uid);
        accepted.addChildElement (new juce::XmlElement (*filter));
    }

    ModuleGraph saved (moduleConstructorMap.get());
    saved.restoreFromXml (accepted);

    for (auto* node : saved.graph.getNodes())
    {
        auto* live = moduleGraph->graph.getNodeForId (node->nodeID);

        if (live == nullptr)
            continue; // not reached: only live ids were accepted

        juce::Logger::writeToLog ("Found Node of type: " + node->getProcessor()->getName()
                                  + " with instance ID: " + node->properties[kd::ids::nodeInstanceId].toString());
        juce::MemoryBlock state;
        node->getProcessor()->getStateInformation (state);
        live->getProcessor()->setStateInformation (state.getData(), (int) state.getSize());
    }
}

//==============================================================================
std::unique_ptr<juce::XmlElement> OrvixProcessorBase::convertLegacyState (const void* data, int sizeInBytes)
{
    const auto old = parseStateBlock (data, sizeInBytes);

    if (old == nullptr)
    {
        juce::Logger::writeToLog ("Error: oldStateXml is null. Can not load state.");
        return {};
    }

    juce::Logger::writeToLog ("old state:" + old->toString());

    // Any root tag is allowed, so only the content can tell an older state of
    // this processor from another program's document: one of its attributes or
    // parameters must be there.
    const auto knowsAttribute = [&]
    {
        for (const auto& name : { uiWidthAttr, monoOnAttr, cabIrValueAttr, ultraQualityOnAttr, customIrPathAttr })
            if (old->hasAttribute (name))
                return true;
        return false;
    }();

    const auto knowsParameter = [&]
    {
        for (auto* child : old->getChildWithTagNameIterator (paramTag))
            if (apvts.getParameter (child->getStringAttribute (idAttr)) != nullptr)
                return true;
        return false;
    }();

    if (! knowsAttribute && ! knowsParameter)
    {
        juce::Logger::writeToLog ("Error: the document holds nothing of this processor. Can not load state.");
        return {};
    }

    auto parameters = std::make_unique<juce::XmlElement> (apvts.state.getType());

    for (auto* child : old->getChildWithTagNameIterator (paramTag))
    {
        const auto value = child->getDoubleAttribute (valueAttr, 0.0);

        // Left out, the parameter keeps its current value, as in the restore
        // of a current state (and JUCE cannot write a NaN as text).
        if (! std::isfinite (value))
            continue;

        auto* param = parameters->createNewChildElement (paramTag);
        param->setAttribute (idAttr, child->getStringAttribute (idAttr));
        param->setAttribute (valueAttr, value);
    }

    auto xml = std::make_unique<juce::XmlElement> (stateTag);
    xml->addChildElement (parameters.release());

    for (int i = 0; i < old->getNumAttributes(); ++i)
        xml->setAttribute (old->getAttributeName (i), old->getAttributeValue (i));

    if (old->hasAttribute (customIrPathAttr))
    {
        const auto path = old->getStringAttribute (customIrPathAttr);
        const auto cabinet = xml->getIntAttribute (cabIrValueAttr, 0);

        if (cabinet == 2 || fileForPath (path).existsAsFile())
        {
            // Read aside and embedded: the running response changes only if
            // the whole state is taken, through the restore's own steps.
            juce::AudioBuffer<float> buffer;
            double rate = 0.0;
            legacyIrProblem = readCustomIrFile (formatManager, path, buffer, rate, &legacyIrReason);
            legacyIrPath = path;

            if (legacyIrProblem == IrFileProblem::none)
            {
                xml->setAttribute (customIrWavDataAttr, encodeCustomIR (buffer, rate));
                xml->setAttribute (customIrSampleRateAttr, rate);
            }
            else if (cabinet == 2)
            {
                xml->setAttribute (cabIrValueAttr, 1);
            }
        }
        else
        {
            xml->removeAttribute (customIrPathAttr);
        }
    }

    juce::Logger::writeToLog ("new state tree: " + xml->toString());
    return xml;
}
