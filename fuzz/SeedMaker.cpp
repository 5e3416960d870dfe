// Writes the harnesses' seed corpora: the real embedded files (amp models,
// saturation network, cabinet responses), states and module settings as the
// processor saves them, a legacy state, "Settings.xml" as the store writes it,
// and small impulse responses in every basic format.
//
//   fuzz_make_seeds <corpus folder>   (writes <corpus folder>/<harness>/...)

#include "fuzz/FuzzSupport.h"
#include "fuzz/StartupSequence.h"

#include "app/AppStorage.h"
#include "app/SettingsManager.h"
#include "dsp/AmpProcessor.h"
#include "dsp/CabProcessor.h"
#include "dsp/LstmModelLoader.h"
#include "dsp/VEXA1Processor.h"
#include "dsp/VEXACore.h"

#include <BinaryData.h>
#include <ModelData.h>
#include <NetworkData.h>

#include <cstdio>
#include <cstring>

namespace
{
// Set once at the start of main, before the first write; every seed path is resolved beneath it.
juce::File root;

// Creates the harness folder on first use and replaces a seed of the same name, so a second run
// refreshes its own files and leaves others in the corpus alone. With zero bytes replaceWithData
// deletes the target instead of writing an empty file, so an empty block leaves no seed.
void write (const char* harness, const juce::String& name, const void* data, size_t size)
{
    auto folder = root.getChildFile (harness);
    folder.createDirectory();
    folder.getChildFile (name).replaceWithData (data, size);
}

void write (const char* harness, const juce::String& name, const juce::MemoryBlock& block)
{
    write (harness, name, block.getData(), block.getSize());
}

// The byte count leaves out the terminating zero, so the seed holds the text alone.
void write (const char* harness, const juce::String& name, const juce::String& text)
{
    write (harness, name, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// Copies an embedded file out of one of three resource sets; a set name other than the first two
// falls through to NetworkData. A missing resource ends the program with code 1, so a renamed file
// cannot quietly thin out the corpus.
juce::MemoryBlock resource (const char* set, const char* name)
{
    int size = 0;
    const char* data = nullptr;

    if (juce::String (set) == "BinaryData")
        data = BinaryData::getNamedResource (name, size);
    else if (juce::String (set) == "ModelData")
        data = ModelData::getNamedResource (name, size);
    else
        data = NetworkData::getNamedResource (name, size);

    if (data == nullptr)
    {
        std::fprintf (stderr, "no resource %s in %s\n", name, set);
        std::exit (1);
    }

    return { data, (size_t) size };
}

// A decaying sine: the envelope is about 0.37 at sample 100 and 0.05 at sample 300, and no sample
// exceeds 1, so integer formats do not clip it. Each channel is shifted by one radian, so channel
// 0 starts at 0 and channel 1 at about 0.84, which keeps the two sides different.
juce::AudioBuffer<float> smallResponse (int channels, int length)
{
    juce::AudioBuffer<float> ir (channels, length);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            ir.setSample (ch, i, std::exp (-0.01f * (float) i) * std::sin (0.3f * (float) i + (float) ch));

    return ir;
}

// Encodes in memory and returns the finished file's bytes, or an empty block when the format
// refuses this rate, channel count or bit depth.
juce::MemoryBlock encode (juce::AudioFormat& format, const juce::AudioBuffer<float>& ir, double rate, int bits)
{
    juce::MemoryBlock block;
    auto* stream = new juce::MemoryOutputStream (block, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream, rate, (unsigned int) ir.getNumChannels(), bits, {}, 0));

    if (writer == nullptr)
    {
        // The writer takes over the stream only when it is created; after a refusal the stream is
        // still ours to delete.
        delete stream;
        return {};
    }

    writer->writeFromAudioSampleBuffer (ir, 0, ir.getNumSamples());
    // Destroying the writer completes the file and deletes the stream, which trims the block to
    // the bytes written. Returning before this could hand back an unfinished header or spare bytes
    // at the end.
    writer.reset();
    return block;
}

juce::MemoryBlock stateOf (OrvixProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }

    // A relative argument is taken from the working directory; an absolute one is used as it
    // stands.
    root = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    kd::fuzz::initialise();
    // One processor serves the whole run and its settings carry over from seed to seed, so moving
    // a block changes what later states contain.
    auto& p = kd::fuzz::liveProcessor();
    // The random name keeps two runs at the same time out of each other's scratch files.
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kd_seeds_" + juce::Uuid().toString());
    temp.createDirectory();

    // Impulse responses: the real cabinets, the spare response, small ones in every basic format.
    const auto modern = resource ("BinaryData", "ZEV_T100Orx_IR_Modern_v7_wav");
    write ("impulse_response", "cabinet_modern.wav", modern);
    write ("impulse_response", "cabinet_vintage.wav", resource ("BinaryData", "ZEV_T100Orx_IR_Vintage_v7_wav"));
    write ("impulse_response", "spare.wav", resource ("ModelData", "KDH3_IR_v4_EQv3_wav"));
    {
        juce::WavAudioFormat wav;
        juce::AiffAudioFormat aiff;
        juce::FlacAudioFormat flac;
        juce::OggVorbisAudioFormat ogg;
        write ("impulse_response", "small_16bit_stereo.wav", encode (wav, smallResponse (2, 300), 44100.0, 16));
        write ("impulse_response", "small_24bit_mono.wav", encode (wav, smallResponse (1, 200), 96000.0, 24));
        write ("impulse_response", "small_float_mono.wav", encode (wav, smallResponse (1, 120), 48000.0, 32));
        write ("impulse_response", "small.aiff", encode (aiff, smallResponse (2, 200), 48000.0, 24));
        write ("impulse_response", "small.flac", encode (flac, smallResponse (1, 400), 44100.0, 16));
        write ("impulse_response", "small.ogg", encode (ogg, smallResponse (2, 2000), 44100.0, 16));
    }

    // Whole states: as saved by default, with a custom response embedded, other choices.
    write ("state", "default.state", stateOf (p));
    {
        const auto irFile = temp.getChildFile ("ir.wav");
        juce::WavAudioFormat wav;
        // Both calls encode the same samples with the same settings, so the pointer from one
        // matches the size from the other, and both temporaries live until the statement ends.
        irFile.replaceWithData (encode (wav, smallResponse (2, 500), 48000.0, 24).getData(),
                                encode (wav, smallResponse (2, 500), 48000.0, 24).getSize());
        p.setCustomIRPath (irFile.getFullPathName());
        write ("state", "custom_ir.state", stateOf (p));
        p.setCabIrValue (3);
        // Nothing below switches this back, so the later states are saved after it as well.
        p.getGuiState().setProperty ("monoInputMode", true, nullptr);
        write ("state", "second_cabinet_mono.state", stateOf (p));
        p.setCabIrValue (1);
        write ("state", "no_cabinet.state", stateOf (p));
    }
    {
        // The earlier form: no version number, parameters as PARAM children of the root.
        juce::XmlElement legacy ("OrvixState");
        legacy.setAttribute ("cabIrValue", 2);
        legacy.setAttribute ("monoOn", 1);
        legacy.setAttribute ("ultraQualityOn", 0);
        legacy.setAttribute ("uiWidth", 1200);
        // No file of this name is ever created, so the seed covers a state whose response file
        // cannot be found.
        legacy.setAttribute ("customIrPath", temp.getChildFile ("missing.wav").getFullPathName());
        // The first pair is spelled out to fix the element type; the others can then be plain
        // braces.
        for (auto [id, value] : { std::pair { "Amp-Gain", 6.5 }, { "Input-Volume", -3.0 }, { "Gate-Enable", 1.0 }, { "Pedal", 1.0 } })
        {
            auto* param = legacy.createNewChildElement ("PARAM");
            param->setAttribute ("id", id);
            param->setAttribute ("value", value);
        }
        juce::MemoryBlock block;
        // Wraps the XML in JUCE's binary header, the form getXmlFromBinary expects, so the seed is
        // not plain text.
        juce::AudioProcessor::copyXmlToBinary (legacy, block);
        write ("state", "legacy.state", block);
    }

    // The graph and each module's settings, as the state carries them.
    p.setCabIrValue (0);
    if (auto graph = p.getModuleGraph()->createXml())
        write ("graph_xml", "graph.xml", graph->toString());

    // The order must match the module array in the module-state harness, which uses the first byte
    // modulo 3 as its index.
    juce::AudioProcessor* modules[] = { p.getAmpProcessor(), p.getCabProcessor(), p.getVexaProcessor() };
    const char* moduleNames[] = { "amp", "cab", "vexa" };
    for (int i = 0; i < 3; ++i)
    {
        juce::MemoryBlock block;
        // Takes one byte out of the literal: with i = 2 the pointer lands on the byte of value 2.
        // The length is given because the byte for i = 0 would end a string at once.
        block.append ("\0\1\2" + i, 1);
        juce::MemoryBlock state;
        modules[i]->getStateInformation (state);
        block.append (state.getData(), state.getSize());
        write ("module_state", juce::String (moduleNames[i]) + ".xml", block);
    }

    // Amp models: the first byte is the network shape the harness reads them for.
    auto model = [] (int shape, const juce::MemoryBlock& json)
    {
        juce::MemoryBlock block;
        const auto byte = (char) shape;
        block.append (&byte, 1);
        block.append (json.getData(), json.getSize());
        return block;
    };
    write ("amp_model", "ch3_noped_perf.json", model (2, resource ("ModelData", "ZEV_Tamb_100_Ch3_NoPed_perf_json")));
    write ("amp_model", "ch1_noped.json", model (1, resource ("ModelData", "ZEV_Tamb_100_Ch1_NoPed_json")));
    // Two small networks made here: shape 4 with 4 hidden units and 1 input becomes
    // small_4x1.json, shape 5 with 8 and 2 becomes small_8x2.json.
    for (auto [shape, hidden, inputs] : { std::tuple { 4, 4, 1 }, { 5, 8, 2 } })
    {
        kd::LstmWeightSet set;
        set.resize (hidden, inputs);
        // Seeded from the hidden size, so each run produces the same weights, which lie from -0.5
        // up to but not including 0.5.
        juce::Random random (hidden);
        for (auto* v : { &set.input, &set.recurrent, &set.bias, &set.dense })
            for (auto& x : *v)
                x = random.nextFloat() - 0.5f;
        const auto text = kd::lstmModelToJson (set);
        write ("amp_model", "small_" + juce::String (hidden) + "x" + juce::String (inputs) + ".json",
               model (shape, juce::MemoryBlock (text.data(), text.size())));
    }

    write ("saturation_network", "network.json", resource ("NetworkData", VEXACore::networkResourceName));

    // "Settings.xml" as the store writes it.
    {
        const auto file = temp.getChildFile ("Settings.xml");
        {
            // The store is destroyed before the file is loaded below, so the seed is the file as
            // the store left it.
            SettingsManager store (file);
            store.setBool ("rec-ogg-format", true);
            store.setString ("rec-folder-dir", "/home/player/Documents/Kalder Digital/_Riff ideas");
            store.setBool ("dont-show-value-popups", false);
            store.setInt ("last_store_version_checked", 3);
        }
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        write ("settings", "Settings.xml", bytes);
        // Well-formed XML with a root and no entries, the case where every key is missing.
        write ("settings", "empty_root.xml", juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<OrvixT_Amber100/>\n"));
    }

    // The properties file as JUCE writes it at quit, and whole settings folders
    // (Settings.xml, the properties file, a state) for the start-up harness.
    {
        auto options = kd::storage::getPropertiesOptions ("Orvix - ZEV T_Amber 100");
        // An absolute folder name replaces the per-user settings directory in getDefaultFile, so
        // the player's own properties are not touched. It has to be set before the path is asked
        // for and before PropertiesFile takes the options.
        options.folderName = temp.getFullPathName();
        const auto file = options.getDefaultFile();
        p.setCabIrValue (0);
        const auto state = stateOf (p);
        {
            juce::PropertiesFile properties (options);
            // JUCE's own Base64 form, with the byte count and a dot in front; a standard encoder's
            // text would not decode.
            properties.setValue ("filterState", state.toBase64Encoding());
            juce::XmlElement setup ("DEVICESETUP");
            setup.setAttribute ("deviceType", "ALSA");
            setup.setAttribute ("audioOutputDeviceName", "Built-in Audio Analog Stereo");
            setup.setAttribute ("audioInputDeviceName", "Built-in Audio Analog Stereo");
            setup.setAttribute ("audioDeviceRate", 48000.0);
            setup.setAttribute ("audioDeviceBufSize", 256);
            setup.setAttribute ("audioDeviceInChans", "1");
            // Stored as XML text, so the element stays owned by this scope.
            properties.setValue ("audioSetup", &setup);
            properties.setValue ("shouldMuteInput", false);
            // The ampersand is there because XML has to escape it.
            properties.setValue ("lastStateFile", "/home/player/Documents/riff & lead.state");
            properties.save();
        }
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        write ("properties_file", "saved_at_quit.settings", bytes);

        juce::MemoryBlock settingsBytes;
        // Relies on the Settings.xml that the store block above left in the scratch folder.
        temp.getChildFile ("Settings.xml").loadFileAsData (settingsBytes);
        // strlen gives the 15 separator bytes; sizeof would add the terminating zero and the split
        // would no longer match.
        const juce::MemoryBlock separator (kd::fuzz::partSeparator, std::strlen (kd::fuzz::partSeparator));

        // A null extra adds no separator, so the reader sees no third part; an empty block would
        // count as a part that is present but empty.
        const auto folder = [&] (const juce::MemoryBlock& settings, const juce::MemoryBlock& props, const juce::MemoryBlock* extra)
        {
            juce::MemoryBlock block (settings);
            block.append (separator.getData(), separator.getSize());
            block.append (props.getData(), props.getSize());
            if (extra != nullptr)
            {
                block.append (separator.getData(), separator.getSize());
                block.append (extra->getData(), extra->getSize());
            }
            return block;
        };

        write ("startup", "settings_and_properties.folder", folder (settingsBytes, bytes, nullptr));
        // Read back from the corpus, so the legacy seed has to be written first. It goes in raw,
        // since the start-up sequence encodes it itself.
        const auto legacy = root.getChildFile ("state").getChildFile ("legacy.state");
        juce::MemoryBlock legacyState;
        legacy.loadFileAsData (legacyState);
        write ("startup", "legacy_state.folder", folder (settingsBytes, bytes, &legacyState));
    }

    temp.deleteRecursively();
    std::printf ("seeds written to %s\n", root.getFullPathName().toRawUTF8());
    return 0;
}
