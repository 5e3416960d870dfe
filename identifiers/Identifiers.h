#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/*  The shared vocabulary: property names of "GuiState" and of the modules' own
    trees, parameter IDs, and the tag and attribute names of the graph XML.

    Every constant here is an inline variable: one object for the whole program,
    built once during static initialisation and immutable afterwards, so any
    thread may read it without a lock.

    Groups, in declaration order: processor-state names, graph-XML names,
    module-property names, product names. */

namespace kd::ids
{
//==============================================================================
// Processor-state names
inline const juce::Identifier isPresetBeingLoaded { "isPresetBeingLoaded" }; // defined, unused
inline const juce::Identifier numInputChannels { "numInputChannels" };       // int
inline const juce::Identifier numOutputChannels { "numOutputChannels" };     // int
inline const juce::Identifier monoInputMode { "monoInputMode" };             // bool, true when missing
inline const juce::ParameterID dspQuality { "DSP-Quality", 3 };              // "Normal" / "High"
inline const juce::String channelConfig { "channelConfig" };                 // 0 Mono, 1 Stereo, 2 Mono to Stereo

//==============================================================================
// Graph-XML names
namespace graph
{
    inline const juce::String x { "x" };
    inline const juce::String y { "y" };
    inline const juce::String factoryId { "factoryId" };
    inline const juce::String uid { "uid" };
    inline const juce::String value { "value" };
    inline const juce::String name { "name" };
    inline const juce::String type { "type" };
    inline const juce::String typeBool { "bool" };
    inline const juce::String typeInt { "int" };
    inline const juce::String typeFloat { "float" };
    inline const juce::String typeString { "string" };
    inline const juce::String state { "STATE" };
    inline const juce::String property { "PROPERTY" };
    inline const juce::String filterGraph { "FILTERGRAPH" };
    inline const juce::String connection { "CONNECTION" };
    inline const juce::String srcFilter { "srcFilter" };
    inline const juce::String srcChannel { "srcChannel" };
    inline const juce::String dstFilter { "dstFilter" };
    inline const juce::String dstChannel { "dstChannel" };
    inline const juce::String layout { "LAYOUT" };
    inline const juce::String filter { "FILTER" };
    inline const juce::String inputs { "INPUTS" };
    inline const juce::String outputs { "OUTPUTS" };
    inline const juce::String bus { "BUS" };
    inline const juce::String index { "index" };
    inline const juce::String disabled { "disabled" };
} // namespace graph

//==============================================================================
// Module-property names. Only the EQ names have users; the rest are defined
// for the module family and kept with their texts and versions.
inline const juce::Identifier pitchLeft { "pitchLeft" };
inline const juce::Identifier pitchRight { "pitchRight" };
inline const juce::Identifier pitchMax { "pitchMax" };
inline const juce::Identifier modDepth { "modDepth" };
inline const juce::Identifier modDepthMax { "modDepthMax" };
inline const juce::Identifier modDepthStart { "modDepthStart" };
inline const juce::Identifier modLfoFreq { "modLfoFreq" };
inline const juce::Identifier modMaxDelayLength { "modMaxDelayLength" };
inline const juce::Identifier mute1 { "mute1" };
inline const juce::Identifier mute1_05 { "mute1_05" };
inline const juce::Identifier mute2 { "mute2" };
inline const juce::Identifier mute2_05 { "mute2_05" };
inline const juce::Identifier delayLeft { "delayLeft" };
inline const juce::Identifier delayRight { "delayRight" };
inline const juce::Identifier panLeft { "panLeft" };
inline const juce::Identifier panRight { "panRight" };
inline const juce::Identifier delayRampTime { "delayRampTime" };
inline const juce::Identifier wetTrimDB { "wetTrimDB" };
inline const juce::Identifier wetGain { "wetGain" };
inline const juce::Identifier dryGain { "dryGain" };
inline const juce::Identifier bypassPitchers { "bypassPitchers" };
inline const juce::Identifier bypassModulators { "bypassModulators" };
inline const juce::Identifier allPassFreq { "allPassFreq" };
inline const juce::Identifier bypassAllPass { "bypassAllPass" };
inline const juce::Identifier polarity { "polarity" };
inline const juce::Identifier window { "window" };

inline const juce::ParameterID amount { "amount", 1 };
inline const juce::ParameterID depth { "depth", 2 };
inline const juce::ParameterID doublerPower { "doubler_power", 3 };
inline const juce::ParameterID pitch { "pitch", 1 };
inline const juce::ParameterID maxDelayMS { "maxDelayMS", 2 };
inline const juce::ParameterID windowFunction { "windowFunction", 3 };

// Seven-band EQ: frequency (Hz), gain (dB), Q, then the on switches.
inline const juce::Identifier lowCutFreq { "lowCutFreq" };
inline const juce::Identifier lowCutQ { "lowCutQ" };
inline const juce::Identifier lowShelfFreq { "lowShelfFreq" };
inline const juce::Identifier lowShelfGain { "lowShelfGain" };
inline const juce::Identifier lowShelfQ { "lowShelfQ" };
inline const juce::Identifier lowMidPeakFreq { "lowMidPeakFreq" };
inline const juce::Identifier lowMidPeakGain { "lowMidPeakGain" };
inline const juce::Identifier lowMidPeakQ { "lowMidPeakQ" };
inline const juce::Identifier midMidPeakFreq { "midMidPeakFreq" };
inline const juce::Identifier midMidPeakGain { "midMidPeakGain" };
inline const juce::Identifier midMidPeakQ { "midMidPeakQ" };
inline const juce::Identifier highMidPeakFreq { "highMidPeakFreq" };
inline const juce::Identifier highMidPeakGain { "highMidPeakGain" };
inline const juce::Identifier highMidPeakQ { "highMidPeakQ" };
inline const juce::Identifier highShelfFreq { "highShelfFreq" };
inline const juce::Identifier highShelfGain { "highShelfGain" };
inline const juce::Identifier highShelfQ { "highShelfQ" };
inline const juce::Identifier highCutFreq { "highCutFreq" };
inline const juce::Identifier highCutQ { "highCutQ" };
inline const juce::Identifier lowCutOn { "lowCutOn" };
inline const juce::Identifier lowShelfOn { "lowShelfOn" };
inline const juce::Identifier lowMidPeakOn { "lowMidPeakOn" };
inline const juce::Identifier midMidPeakOn { "midMidPeakOn" };
inline const juce::Identifier highMidPeakOn { "highMidPeakOn" };
inline const juce::Identifier highShelfOn { "highShelfOn" };
inline const juce::Identifier highCutOn { "highCutOn" };

inline const juce::ParameterID pan { "pan", 1 };
inline const juce::ParameterID maxWet { "maxWet", 1 };
inline const juce::ParameterID monoVolume { "monoVolume", 2 };

//==============================================================================
// Product names: "GuiState" properties, module-tree properties, node property.
inline const juce::Identifier vexaDrive { "vexaDrive" };                   // dB
inline const juce::Identifier vexaAmount { "vexaAmount" };                 // mix 0..1
inline const juce::Identifier vexaOutBoost { "vexaOutBoost" };             // dB
inline const juce::Identifier convolutionOut { "convolutionOut" };         // dB, cabinet output trim
inline const juce::Identifier ampClipperIn { "ampClipperIn" };             // dB
inline const juce::Identifier ampClipperOut { "ampClipperOut" };           // dB
inline const juce::Identifier ampDspOut { "ampDspOut" };                   // dB
inline const juce::Identifier crossOver1 { "crossOver1" };                 // knob position 0..1
inline const juce::Identifier crossOver2 { "crossOver2" };                 // knob position 0..1
inline const juce::Identifier ampDspBypass { "ampDspBypass" };             // bool
inline const juce::Identifier vexaBypass { "vexaBypass" };                 // bool
inline const juce::Identifier showReferenceImage { "showReferenceImage" }; // bool
inline const juce::Identifier inputPeakL { "inputPeakL" };                 // linear peak
inline const juce::Identifier inputPeakR { "inputPeakR" };
inline const juce::Identifier outputPeakL { "outputPeakL" };
inline const juce::Identifier outputPeakR { "outputPeakR" };
inline const juce::Identifier postGatePeakL { "postGatePeakL" };
inline const juce::Identifier postGatePeakR { "postGatePeakR" };
inline const juce::Identifier meterDecayTime { "meterDecayTime" };         // ms
inline const juce::Identifier nodeInstanceId { "nodeInstanceId" };         // int
} // namespace kd::ids
