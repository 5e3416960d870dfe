// The audio thread's promise, checked over the whole product processor with
// every module in the chain (amp, cabinet convolution, saturation stage): once
// warmed up, processBlock never allocates, frees or waits on a lock, whatever
// the user does between blocks. The changes themselves are made between the
// blocks on this (message) thread, as the editor makes them; only processBlock
// runs with the guard armed.

#include <gtest/gtest.h>

#include "common/RealtimeGuard.h"
#include "common/StandaloneProcessor.h"
#include "dsp/AmpProcessor.h"
#include "dsp/CabProcessor.h"
#include "identifiers/Identifiers.h"
#include "processor/OrvixProcessor.h"
#include "identifiers/ParameterIds.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <functional>
#include <string>
#include <thread>

namespace juce
{
// Declared by hand so that the test can run JUCE's message queue itself, without a running message
// loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
// Runs waiting messages until the queue is empty. The limit of 200 ends the loop even when
// messages keep posting new ones.
void pumpMessages()
{
    for (int i = 0; i < 200 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

// A processor as the standalone application makes it (so the recorder and the
// metronome run inside processBlock), stereo in and out, prepared and warmed up.
struct LiveProcessor
{
    LiveProcessor (double rate, int preparedBlock)
    {
        p = kd::test::makePreparedStandaloneProcessor (rate, preparedBlock, false);
        sampleRate = rate;
        pumpMessages(); // the module set-up that prepareToPlay posts

        // Warm-up: the first blocks and the convolvers' first impulse responses.
        settle();
    }

    // Takes the value in the parameter's own units; setValueNotifyingHost expects 0 to 1, hence
    // the conversion.
    void set (const juce::ParameterID& id, float plainValue)
    {
        auto* param = p->apvts.getParameter (id.getParamID());
        param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
    }

    // Runs one block of `length` samples with the guard armed around processBlock.
    void block (int length)
    {
        // The last argument keeps the memory already held, so lengths up to the 16384 samples
        // reserved below need no new allocation.
        buffer.setSize (2, length, false, false, true);

        // The sine runs on across blocks because it is computed from position, and the right
        // channel is one radian ahead. Of every 27000 samples the last 9000 are silent: at
        // position 18000, 18000 / 9000 % 3 is 2, so the gain is 0.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                buffer.setSample (ch, i, 0.3f * std::sin (0.05f * (float) (position + i) + (float) ch)
                                             * (((position + i) / 9000) % 3 == 2 ? 0.0f : 1.0f)); // with silent stretches

        // Armed only after the input is written and disarmed before the report is built, since the
        // string work below may allocate and would be counted against processBlock.
        kd::test::RealtimeGuard guard;
        p->processBlock (buffer, midi);
        guard.disarm();

        // Keeps the text of the first fault alone; later ones only add to the count, as they often
        // follow from the first.
        if (guard.violations() > 0 && firstFault.empty())
            firstFault = guard.firstViolation() + " in block " + std::to_string (blocks) + " (" + std::to_string (length) + " samples)";

        faults += guard.violations();
        position += length;
        ++blocks;
    }

    // Plays for a while in real time, letting the message thread's timers and
    // the convolution's background loader do their work between the blocks.
    void settle (int numBlocks = 60, int length = 256)
    {
        // The pause gives background threads real time to work: the 60 blocks of the warm-up take
        // at least 120 ms. Pumping and sleeping happen outside the guard, so what they allocate is
        // not counted.
        for (int b = 0; b < numBlocks; ++b)
        {
            block (length);
            pumpMessages();
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    std::unique_ptr<OrvixProcessor> p;
    juce::AudioBuffer<float> buffer { 2, 16384 };
    juce::MidiBuffer midi;
    double sampleRate = 0.0;
    int position = 0, blocks = 0, faults = 0;
    std::string firstFault;
};

// Writes a mono 24-bit WAV under a unique name, so that test runs side by side do not share a
// file. The level decays by a factor of e every twentieth of the length: every 1000 samples for a
// length of 20000.
juce::File writeImpulseResponseFile (double rate, int length)
{
    auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("rt_ir_" + juce::Uuid().toString() + ".wav");
    juce::AudioBuffer<float> ir (1, length);

    for (int i = 0; i < length; ++i)
        ir.setSample (0, i, std::exp (-(float) i / (0.05f * (float) length)) * (i % 7 == 0 ? 0.5f : -0.2f));

    juce::WavAudioFormat wav;
    // The writer owns the stream and is destroyed on return, so the file is closed before the
    // caller reads it.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), rate, 1, 24, {}, 0));

    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (ir, 0, length);

    return file;
}

// One row of the test below: the rate and block size to prepare with, and the actions to run on a
// processor that is already warmed up.
struct Scenario
{
    const char* name;
    double rate;
    int preparedBlock;
    std::function<void (LiveProcessor&)> run;
};
} // namespace

TEST (ProcessorScenarios, ProcessBlockNeverAllocatesOrLocksWhateverTheUserDoes)
{
    // The file is at 44.1 kHz while the scenario that loads it runs at 48 kHz, so the two rates
    // differ on purpose of the load.
    const auto irFile = writeImpulseResponseFile (44100.0, 20000);

    const Scenario scenarios[] = {
        { "steady play at 44.1 kHz", 44100.0, 256, [] (LiveProcessor& l) { l.settle (200); } },
        { "steady play at 48 kHz", 48000.0, 256, [] (LiveProcessor& l) { l.settle (200); } },
        { "steady play at 96 kHz", 96000.0, 256, [] (LiveProcessor& l) { l.settle (200); } },

        { "knob sweeps across all three channels", 48000.0, 256, [] (LiveProcessor& l)
          {
              // Up from 0 to 10 in steps of 0.1, one change per block, then down in jumps of 0.7,
              // which ends at 0.2.
              for (int step = 0; step <= 100; ++step)
              {
                  l.set (kd::params::ampGain, (float) step * 0.1f);
                  l.block (256);
              }
              for (int step = 100; step >= 0; step -= 7)
              {
                  l.set (kd::params::ampGain, (float) step * 0.1f);
                  l.block (256);
              }
          } },

        { "pedal and power toggles", 48000.0, 256, [] (LiveProcessor& l)
          {
              // The pedal changes with a period of two rounds and the power with a period of
              // three, so six rounds go through all four combinations of the two.
              for (int round = 0; round < 12; ++round)
              {
                  l.set (kd::params::pedal, round % 2 == 0 ? 1.0f : 0.0f);
                  l.settle (4);
                  l.set (kd::params::bypass, round % 3 == 0 ? 0.0f : 1.0f); // power off, then on
                  l.settle (10);
              }
          } },

        { "quality switches", 48000.0, 256, [] (LiveProcessor& l)
          {
              for (int round = 0; round < 10; ++round)
              {
                  l.set (kd::ids::dspQuality, (float) (round % 2));
                  l.settle (5);
              }
          } },

        { "every cabinet choice and a custom impulse response arriving", 48000.0, 256, [&irFile] (LiveProcessor& l)
          {
              // Visits each choice from 0 to 3, with 40 blocks after each so that an impulse
              // response loaded in the background can arrive while blocks are playing.
              for (int choice : { 3, 1, 0, 2, 3, 0 })
              {
                  l.p->setCabIrValue (choice);
                  l.settle (40);
              }
              // A failed ASSERT leaves only this lambda; the loop at the end still checks the
              // faults and goes on to the next scenario.
              ASSERT_TRUE (l.p->setCustomIRPath (irFile.getFullPathName()));
              l.settle (60);
              // Setting a custom path must also select it, as choice 2. More than three hand-overs
              // must have been counted, which shows that the convolver did swap responses during
              // play.
              EXPECT_EQ (l.p->getCabProcessor()->getSelectedIR(), 2);
              EXPECT_GT (l.p->getCabProcessor()->getLeftConvolver().getNumHandOvers(), 3);
          } },

        { "gate threshold and enable changes", 48000.0, 256, [] (LiveProcessor& l)
          {
              // Four changes land before the same block, then a second block runs without any. The
              // gate is off in rounds 4, 9, 14 and 19; the threshold climbs from -90 to -14 while
              // input goes from -12 to 7 and output from 6 to -13.
              for (int round = 0; round < 20; ++round)
              {
                  l.set (kd::params::gateEnable, round % 5 == 4 ? 0.0f : 1.0f);
                  l.set (kd::params::gateThreshold, -90.0f + 4.0f * (float) round);
                  l.set (kd::params::inputVolume, -12.0f + (float) round);
                  l.set (kd::params::outputVolume, 6.0f - (float) round);
                  l.block (256);
                  l.block (256);
              }
          } },

        { "metronome started, stopped, retuned and its sound changed", 48000.0, 256, [] (LiveProcessor& l)
          {
              auto& m = l.p->metronome;
              m.bpm = 300;
              m.startRequested = true;
              m.playing = true;
              for (int round = 0; round < 30; ++round)
              {
                  m.bpm = 40 + 9 * round;
                  m.soundIndex = round % 3;
                  m.noteValue = round % 4;
                  // Rounds 9, 19 and 29 stop the metronome for one block and start it again, with
                  // the start requested before playing is set, as at the top.
                  if (round % 10 == 9)
                  {
                      m.playing = false;
                      l.block (256);
                      m.startRequested = true;
                      m.playing = true;
                  }
                  // Writes the fields of a tap by hand, the pending flag last, so the next block
                  // finds the count already raised.
                  if (round == 12)
                  {
                      m.tapActive = true;
                      ++m.tapCount;
                      m.tapPending = true;
                  }
                  l.settle (3);
              }
              m.playing = false;
          } },

        { "a take recorded and stopped", 48000.0, 256, [] (LiveProcessor& l)
          {
              const auto take = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                    .getChildFile ("rt_take_" + juce::Uuid().toString() + ".wav");
              ASSERT_TRUE (l.p->recorder.startRecording (take));
              l.settle (80);
              l.p->recorder.stop();
              l.settle (5);
              // The file must be longer than the 44 bytes of a plain WAV header. The blocks after
              // stop() run with the recorder idle, still under the guard.
              EXPECT_GT (take.getSize(), 44);
              take.deleteFile();
          } },

        { "tuner opened with mute while tuning", 48000.0, 256, [] (LiveProcessor& l)
          {
              l.p->tuner.tunerActive = true;
              l.p->tuner.muteWhileTuning = true;
              for (int round = 0; round < 40; ++round)
              {
                  l.block (256);
                  l.p->tuner.bufferReady = false; // as the editor's timer does after each analysis
              }
              l.p->tuner.muteWhileTuning = false;
              l.settle (10);
              l.p->tuner.tunerActive = false;
          } },

        { "tuner at 192 kHz, its windows analysed as the editor's timer does", 192000.0, 256, [] (LiveProcessor& l)
          {
              // With a decimation of 8 the tuner works at 192000 / 8 = 24000 samples a second.
              EXPECT_EQ (l.p->tuner.getDecimation(), 8); // set by prepareToPlay
              l.p->tuner.tunerActive = true;
              int windows = 0;
              // Plays 400 x 256 = 102400 samples, 12800 after decimation, in which at least three
              // windows must fill. The pitch is found between blocks, outside the guard, and the
              // flag is cleared only once the window has been read.
              for (int round = 0; round < 400; ++round)
              {
                  l.block (256);
                  if (l.p->tuner.bufferReady.load())
                  {
                      l.p->tuner.detector.getPitch (l.p->tuner.analysisBuffer.getReadPointer (0));
                      l.p->tuner.bufferReady = false;
                      ++windows;
                  }
              }
              EXPECT_GE (windows, 3);
              l.p->tuner.tunerActive = false;
          } },

        { "blocks of 1 to 4096 samples and longer than prepared (1024)", 48000.0, 1024, [] (LiveProcessor& l)
          {
              // The list runs three times so that a block of one sample also follows one of 8192,
              // eight times the prepared size.
              for (int round = 0; round < 3; ++round)
                  for (int length : { 1, 17, 64, 256, 1024, 4096, 8192 })
                      l.block (length);
          } },

        { "blocks of 1 to 4096 samples, prepared for 4096", 96000.0, 4096, [] (LiveProcessor& l)
          {
              for (int round = 0; round < 3; ++round)
                  for (int length : { 1, 17, 64, 256, 1024, 4096 })
                      l.block (length);
          } },

        { "a host that asks for blocks of 16384", 48000.0, 16384, [] (LiveProcessor& l)
          {
              // The longest block equals the room reserved in LiveProcessor's buffer; 5000 between
              // them makes the length shrink and grow again.
              for (int length : { 16384, 5000, 16384 })
                  l.block (length);
          } },
    };

    for (const auto& s : scenarios)
    {
        SCOPED_TRACE (s.name);
        // A new processor for each scenario keeps the state left by one out of the next. Faults of
        // the warm-up are set aside and cleared, so a failure tells whether it came before or
        // during the actions; both counts must be 0.
        LiveProcessor live (s.rate, s.preparedBlock);
        const auto warmUpFaults = live.faults;
        const auto warmUpFault = live.firstFault;
        live.faults = 0;
        live.firstFault.clear();

        s.run (live);

        EXPECT_EQ (warmUpFaults, 0) << "while warming up: " << warmUpFault;
        EXPECT_EQ (live.faults, 0) << live.firstFault;
    }

    irFile.deleteFile();
}

// The cabinet may be re-selected from the audio thread (without loading). The
// bypass change that "no cabinet" makes must not take the parameter's listener
// lock there, and its listeners still hear of it, later, on the message thread.
TEST (ProcessorScenarios, CabinetSelectionOnTheAudioThreadNeitherLocksNorLosesTheBypassListeners)
{
    // Records the values announced, in order, so that the last one can be compared with the
    // current choice.
    struct Counter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float v) override { values.push_back (v); }
        void parameterGestureChanged (int, bool) override {}
        std::vector<float> values;
    };

    LiveProcessor live (48000.0, 256);
    auto* cab = live.p->getCabProcessor();
    Counter counter;
    cab->bypassParameter->addListener (&counter);
    // Room made beforehand keeps push_back from allocating, so a call made while the guard is
    // armed would not be blamed on the listener's own vector.
    counter.values.reserve (16);

    // Bypass goes on, off, stays off and goes on again: only choice 1 sets it.
    for (int choice : { 1, 0, 3, 1 })
    {
        SCOPED_TRACE (choice);
        kd::test::RealtimeGuard guard;
        cab->setSelectedIR (choice, false);
        guard.disarm();
        EXPECT_EQ (guard.violations(), 0) << guard.firstViolation();
        // The parameter itself must change at once, before any message has run; only the
        // announcement may wait.
        EXPECT_EQ (cab->bypassParameter->get(), choice == 1);

        live.settle (20); // the fade runs on the audio thread, the announcement on the message thread
        ASSERT_FALSE (counter.values.empty());
        // The values are never cleared, so for choice 3 the last entry may still be the 0
        // announced for choice 0.
        EXPECT_EQ (counter.values.back(), choice == 1 ? 1.0f : 0.0f);
    }

    EXPECT_EQ (live.faults, 0) << live.firstFault;
    // The counter is destroyed before the processor, being declared after it, so it must be taken
    // off the list first.
    cab->bypassParameter->removeListener (&counter);
}
