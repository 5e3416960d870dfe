#include "processor/OrvixProcessorBase.h"

#include "dsp/CabProcessor.h"
#include "dsp/KalderProcessorModuleBase.h"
#include "outside/AudioFileSafety.h"
#include "identifiers/Identifiers.h"
#include "outside/OutsideInput.h"
#include "outside/XmlSafety.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

// The processor state as JUCE's binary-wrapped XML with the root "OrvixState",
// the custom impulse response embedded as WAV data, and the user's impulse
// response files. Everything here runs on the message thread.
//
// State blocks come from outside (the standalone restores one at every start,
// and a user may load any file as a state), so every count, rate and nesting
// depth is checked before anything is allocated, and a block that cannot be
// used leaves the running state as it was.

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

// The largest embedded impulse response: one second of one 32-bit channel at
// the highest rate accepted, plus room for the WAV header (bytes).
constexpr juce::int64 maxEmbeddedWavBytes = (juce::int64) OrvixProcessorBase::maxIrSampleRate * 4 + 65536;

// The largest module state we take (bytes); ours are a few hundred.
constexpr juce::int64 maxModuleStateBytes = 1 << 20;

// More channels than this are never an impulse response. JUCE's WAV reader
// reads through a fixed buffer and loops for ever on frames larger than it
// (about 1440 channels of 32 bits); the header is checked before it is read.
constexpr unsigned int maxIrFileChannels = 64;

// The largest impulse-response file opened (bytes): 15 s of eight 32-bit
// channels at 768 kHz is 369 MB. Only its headers and first second are read.
constexpr juce::int64 maxIrFileBytes = (juce::int64) 512 * 1024 * 1024;

// An impulse-response file opened through the outside-file checks, its header
// walked, and a reader made; or why not, with the error flag it raises.
struct IrReader
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::String problem;
    OrvixProcessorBase::IrFileProblem flag = OrvixProcessorBase::IrFileProblem::none;
    bool unsupportedType = false; // opened, but not a file any reader takes
};

IrReader openIrReader (juce::AudioFormatManager& formats, const juce::File& file)
{
    IrReader opened;
    auto result = juce::Result::ok();

    // Only a regular file with bytes in it can hold a response: a named pipe
    // would block the open for ever, a device would never end, and a state
    // file from elsewhere may name either. The stream reads the file that was
    // checked, whatever the path names later.
    auto stream = kd::outside::openFile (file, maxIrFileBytes, result);

    if (stream == nullptr || stream->getTotalLength() <= 0)
    {
        opened.problem = stream == nullptr ? result.getErrorMessage() : "\"" + file.getFileName() + "\" is empty.";
        opened.flag = OrvixProcessorBase::IrFileProblem::fileError;
        return opened;
    }

    // A chunk claiming more than the file holds would have JUCE's reader take
    // it all; a channel count beyond any response's reaches JUCE's channel
    // layouts before the caller's checks could see it.
    const auto* unsafe = kd::audiofile::whyUnsafeToRead (*stream, maxIrFileChannels);

    if (unsafe != nullptr || ! stream->setPosition (0))
    {
        opened.problem = "\"" + file.getFileName() + "\" has a damaged header"
                         + (unsafe != nullptr ? ": " + juce::String (unsafe) + "." : juce::String ("."));
        opened.flag = OrvixProcessorBase::IrFileProblem::readError;
        opened.unsupportedType = true;
        return opened;
    }

    opened.reader.reset (formats.createReaderFor (std::move (stream)));

    if (opened.reader == nullptr)
    {
        opened.problem = "\"" + file.getFileName() + "\" is not an audio file this program reads.";
        opened.flag = OrvixProcessorBase::IrFileProblem::fileError;
        opened.unsupportedType = true;
    }

    return opened;
}

// A rate as a message gives it: whole hertz ("2000000", not JUCE's "2e+06").
juce::String hertzText (double rate)
{
    return std::isfinite (rate) && std::abs (rate) < 1.0e15 ? juce::String ((juce::int64) std::llround (rate)) : juce::String (rate);
}

bool isUsableIrRate (double rate) noexcept
{
    return std::isfinite (rate) && rate >= OrvixProcessorBase::minIrSampleRate && rate <= OrvixProcessorBase::maxIrSampleRate;
}

// Decodes JUCE's "count.data" base-64 text through the checked decoder.
bool decodeBase64Checked (const juce::String& text, juce::MemoryBlock& block, juce::int64 maxBytes)
{
    return kd::outside::decodeBase64 (text, block, maxBytes).wasOk();
}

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

juce::File fileForPath (const juce::String& path)
{
    // juce::File takes absolute paths only; anything else names no file.
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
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
void writeBufferAsWav (const juce::AudioBuffer<float>& buffer, juce::MemoryBlock& block, juce::AudioFormat& format, double sampleRate)
{
    if (buffer.getNumSamples() <= 0 || buffer.getNumChannels() <= 0)
        return;

    auto* stream = new juce::MemoryOutputStream (block, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream, sampleRate, 1, 32, {}, 0));

    if (writer == nullptr)
    {
        delete stream; // a writer that was not made does not own the stream
        return;
    }

    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

bool readIRFromWavData (const void* data, size_t numBytes, juce::AudioBuffer<float>& destination, juce::AudioFormat& format,
                        int maxSamples, double targetRate)
{
    if (data == nullptr || numBytes == 0)
        return false;

    if (juce::MemoryInputStream headers (data, numBytes, false); ! kd::audiofile::isSafeToRead (headers, maxIrFileChannels))
        return false;

    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::MemoryInputStream (data, numBytes, true), true));

    if (reader == nullptr)
        return false;

    // The header's rate and length are checked before anything is allocated.
    const auto fileRate = reader->sampleRate;

    if (! isUsableIrRate (fileRate) || reader->lengthInSamples <= 0 || reader->numChannels == 0 || reader->numChannels > maxIrFileChannels)
        return false;

    // The part of a file that is used unless the caller asks for less.
    const auto limit = maxSamples > 0 ? (juce::int64) maxSamples : (juce::int64) (OrvixProcessorBase::usedIrSeconds * fileRate);
    const auto n = (int) juce::jmin (reader->lengthInSamples, limit);
    const auto channels = juce::jmin ((int) reader->numChannels, 2);

    juce::AudioBuffer<float> file (channels, n);
    file.clear();

    if (! reader->read (&file, 0, n, 0, true, true))
        return false;

    const auto ratio = fileRate / targetRate;
    destination.setSize (0, 0);

    if (ratio == 1.0)
    {
        destination.makeCopyOf (file);
        return true;
    }

    // A target of 0 (a state without a rate) or out of range gives no samples.
    const auto outSamples = isUsableIrRate (targetRate) ? (int) std::floor ((double) n / ratio) : 0;
    destination.setSize (channels, outSamples);

    for (int ch = 0; ch < channels; ++ch)
    {
        juce::LagrangeInterpolator interpolator;
        interpolator.reset();
        // Reads no further than the file's samples; beyond them it takes zeros.
        interpolator.process (ratio, file.getReadPointer (ch), destination.getWritePointer (ch), outSamples, n, 0);
    }

    return true;
}

//==============================================================================
juce::String OrvixProcessorBase::encodeCustomIR (const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    if (buffer.getNumSamples() <= 0 || buffer.getNumChannels() <= 0)
        return {};

    juce::WavAudioFormat wav;
    juce::MemoryBlock block;
    writeBufferAsWav (buffer, block, wav, sampleRate);
    return block.getSize() > 0 ? block.toBase64Encoding() : juce::String();
}

juce::AudioBuffer<float> OrvixProcessorBase::decodeCustomIR (const juce::String& text, double sampleRate)
{
    juce::AudioBuffer<float> result;
    juce::MemoryBlock block;

    if (! decodeBase64Checked (text, block, maxEmbeddedWavBytes))
        return result;

    juce::WavAudioFormat wav;
    readIRFromWavData (block.getData(), block.getSize(), result, wav, 0, sampleRate);
    return result;
}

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

//==============================================================================
bool OrvixProcessorBase::setCustomIRPath (juce::StringRef path)
{
    juce::Logger::writeToLog ("entering setCustomIRPath (base orvix)");

    juce::AudioBuffer<float> loaded;
    double fileRate = 0.0;

    juce::String why;

    if (const auto problem = readCustomIrFile (formatManager, juce::String (path), loaded, fileRate, &why); problem != IrFileProblem::none)
    {
        raiseIrErrorFlag (problem, juce::String (path), why);
        return false;
    }

    customIrBuffer = std::move (loaded);
    customIrSampleRate = fileRate;

    if (cabProcessor != nullptr)
        cabProcessor->setExternalImpulseResponse (customIrBuffer, customIrSampleRate);

    customIrPath = juce::String (path);
    setCabIrValue (2);
    return true;
}

void OrvixProcessorBase::raiseIrErrorFlag (IrFileProblem problem, const juce::String& path, const juce::String& why)
{
    if (problem != IrFileProblem::none)
    {
        const juce::ScopedLock lock (failedIrPathLock);
        failedIrPath = path;
        failedIrReason = why;
    }

    switch (problem)
    {
        case IrFileProblem::fileError: irFileError.exchange (true); break;
        case IrFileProblem::readError: irReadError.exchange (true); break;
        case IrFileProblem::tooLong: irTooLongError.exchange (true); break;
        case IrFileProblem::none: break;
    }
}

OrvixProcessorBase::IrFileProblem OrvixProcessorBase::readCustomIrFile (juce::AudioFormatManager& formats, const juce::String& path,
                                                                        juce::AudioBuffer<float>& buffer, double& sampleRate, juce::String* why)
{
    const auto file = fileForPath (path);
    const auto refuse = [&] (IrFileProblem problem, const juce::String& reason)
    {
        juce::Logger::writeToLog ("Error: " + reason);
        if (why != nullptr)
            *why = reason;
        return problem;
    };

    auto opened = openIrReader (formats, file);
    auto& reader = opened.reader;

    if (reader == nullptr)
        return refuse (opened.flag, opened.problem);

    // The header is checked before anything is allocated: a file without
    // samples or without a usable rate would otherwise "load" as nothing, and
    // a crafted rate or length would ask for gigabytes.
    const auto name = "\"" + file.getFileName() + "\"";
    const auto fileRate = reader->sampleRate;
    const auto length = reader->lengthInSamples;

    if (! isUsableIrRate (fileRate))
        return refuse (IrFileProblem::readError, name + " has a sample rate of " + hertzText (fileRate) + " Hz; an impulse response needs "
                                                     + juce::String ((int) minIrSampleRate) + " to " + juce::String ((int) maxIrSampleRate) + " Hz.");

    if (length <= 0)
        return refuse (IrFileProblem::readError, name + " holds no samples.");

    if (reader->numChannels == 0 || reader->numChannels > maxIrFileChannels)
        return refuse (IrFileProblem::readError, name + " has " + juce::String (reader->numChannels) + " channels; an impulse response has 1 to "
                                                     + juce::String (maxIrFileChannels) + ".");

    const auto seconds = (double) length / fileRate;

    if (seconds > maxIrFileSeconds)
    {
        juce::Logger::writeToLog ("Error: IR too long: " + juce::String (length) + " samples, " + juce::String (seconds) + " seconds");
        if (why != nullptr)
            *why = name + " lasts " + juce::String (length) + " samples at " + hertzText (fileRate) + " Hz ("
                   + juce::String (seconds, 1) + " seconds); an impulse response may last at most " + juce::String ((int) maxIrFileSeconds)
                   + " seconds.";
        return IrFileProblem::tooLong;
    }

    const auto channels = reader->numChannels >= 2 ? 2 : 1;
    const auto numSamples = (int) juce::jmin ((juce::int64) (usedIrSeconds * fileRate), length);

    juce::AudioBuffer<float> loaded (channels, numSamples);
    loaded.clear();

    if (! reader->read (&loaded, 0, numSamples, 0, true, true))
        return refuse (IrFileProblem::readError, name + " could not be read to the end of its first second: the file is cut short or damaged.");

    // A float file may hold NaN or Inf: the cabinet refuses such a response, so
    // nothing of it is kept here either (it would be saved with the state).
    for (int ch = 0; ch < loaded.getNumChannels(); ++ch)
    {
        const auto* x = loaded.getReadPointer (ch);

        if (! std::all_of (x, x + loaded.getNumSamples(), [] (float v) { return std::isfinite (v); }))
            return refuse (IrFileProblem::readError, name + " holds samples that are not numbers (NaN or infinity).");
    }

    buffer = std::move (loaded);
    sampleRate = fileRate;
    return IrFileProblem::none;
}

OrvixProcessorBase::IrFileCheck OrvixProcessorBase::checkIrFile (const juce::File& file)
{
    const auto opened = openIrReader (formatManager, file);
    return { opened.reader != nullptr, opened.unsupportedType, opened.problem };
}

juce::String OrvixProcessorBase::getFailedIrPath() const
{
    const juce::ScopedLock lock (failedIrPathLock);
    return failedIrPath;
}

juce::String OrvixProcessorBase::getFailedIrReason() const
{
    const juce::ScopedLock lock (failedIrPathLock);
    return failedIrReason;
}

void OrvixProcessorBase::clearIrErrorFlags()
{
    irFileError.exchange (false);
    irReadError.exchange (false);
    irTooLongError.exchange (false);
}
