#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The processor's parameter IDs. "DSP-Quality" lives in Identifiers.h and
// "Pedal" in the product's own header. Each including unit holds its own copy.
namespace kd::params
{
static const juce::ParameterID gateEnable { "Gate-Enable", 1 };       // bool
static const juce::ParameterID gateThreshold { "Gate-Threshold", 1 }; // dB
static const juce::ParameterID bypass { "Bypass", 2 };                // bool, shown as "Power"
static const juce::ParameterID ampGain { "Amp-Gain", 1 };             // 0..10
static const juce::ParameterID inputVolume { "Input-Volume", 1 };     // dB
static const juce::ParameterID outputVolume { "Output-Volume", 1 };   // dB
} // namespace kd::params
