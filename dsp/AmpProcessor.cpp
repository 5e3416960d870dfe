/*
 * Runs the first two channels of a buffer through a pair of amp DSPs and keeps their gain settings
 * in step with the module tree. A changed tree property is passed to a setter, which bounds the
 * value, applies it to both DSPs and writes the bounded value back. The pedal choice goes straight
 * to the DSPs and is not stored in the tree here.
 */
#include "dsp/AmpProcessor.h"

#include "dsp/ModuleEditors.h"
#include "dsp/ModuleValueRanges.h"
#include "identifiers/Identifiers.h"

#include <cmath>

AmpProcessor::AmpProcessor()
    : KalderProcessorModuleBase ("Amp", 0,
                                 BusesProperties()
                                     .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                     .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    moduleTree.setProperty (kd::ids::ampClipperIn, -3.0, nullptr);
    moduleTree.setProperty (kd::ids::ampClipperOut, 3.0, nullptr);
    moduleTree.setProperty (kd::ids::ampDspOut, 0.0, nullptr);
}

void AmpProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    leftDSP.prepare (sampleRate, maximumExpectedSamplesPerBlock);
    rightDSP.prepare (sampleRate, maximumExpectedSamplesPerBlock);
}

void AmpProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The buffer is processed in place, so returning here passes the input through unchanged.
    if (bypassParameter->get())
        return;

    // A mono buffer uses leftDSP alone, and channels beyond the second are left as they came.
    if (buffer.getNumChannels() > 1)
        UnidialAmpDSP<>::processStereo (leftDSP, buffer.getWritePointer (0), rightDSP, buffer.getWritePointer (1),
                                        buffer.getNumSamples());
    else if (buffer.getNumChannels() > 0)
        leftDSP.process (buffer.getWritePointer (0), buffer.getNumSamples());
}

void AmpProcessor::reset()
{
    leftDSP.reset();
    rightDSP.reset();
}

void AmpProcessor::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    // The clipper gains are applied as a pair, so a change to either one rereads both.
    if (property == kd::ids::ampClipperIn || property == kd::ids::ampClipperOut)
    {
        setClipperIOParams ((float) moduleTree.getProperty (kd::ids::ampClipperIn, -3.0),
                            (float) moduleTree.getProperty (kd::ids::ampClipperOut, 3.0));
    }
    else if (property == kd::ids::ampDspOut)
    {
        setOutputGain ((float) moduleTree.getProperty (kd::ids::ampDspOut, 0.0));
    }
}

void AmpProcessor::setOutputGain (float outDB)
{
    // Both DSPs get the same gains, so the left one's current value serves as the fallback for
    // both.
    const auto bounded = kd::moduleRanges::ampDspOut.bound (outDB, leftDSP.getOutputGainDB());
    leftDSP.setInputOutputGainDB (0.0f, bounded);
    rightDSP.setInputOutputGainDB (0.0f, bounded);

    // NaN compares unequal to everything, so it also enters this branch and is replaced in the
    // tree.
    if (bounded != outDB)
    {
        juce::Logger::writeToLog ("AmpProcessor: amp output " + juce::String (outDB) + " dB taken as " + juce::String (bounded));
        moduleTree.setProperty (kd::ids::ampDspOut, (double) bounded, nullptr);
    }
}

void AmpProcessor::setClipperIOParams (float inDB, float outDB)
{
    juce::Logger::writeToLog ("AmpProcessor::setClipperIOParams: " + juce::String (inDB) + " " + juce::String (outDB));
    inDB = kd::moduleRanges::ampClipperIn.bound (inDB, leftDSP.getClipperInDB());
    outDB = kd::moduleRanges::ampClipperOut.bound (outDB, leftDSP.getClipperOutDB());
    leftDSP.setClipperIOParams (inDB, outDB);
    rightDSP.setClipperIOParams (inDB, outDB);
    // setProperty notifies listeners only when a value differs, so a notification that leads back
    // here ends once the tree holds the bounded values.
    moduleTree.setProperty (kd::ids::ampClipperIn, (double) inDB, nullptr);
    moduleTree.setProperty (kd::ids::ampClipperOut, (double) outDB, nullptr);
}

void AmpProcessor::setPedalChoice (int choice)
{
    for (auto* dsp : { &leftDSP, &rightDSP })
    {
        // The check sits inside the loop, so a refused choice is logged twice and changes neither
        // DSP.
        if (choice == 0 || choice == 1)
            dsp->setPedal (choice);
        else
            juce::Logger::writeToLog ("Invalid choice selected");
    }
}

juce::AudioProcessorEditor* AmpProcessor::createEditor()
{
    return new AmpProcessorEditor (*this);
}
