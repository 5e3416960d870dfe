#pragma once

#include "dsp/TreeConnectedLevelMeterProcessor.h"
#include "dsp/WholeSampleDelay.h"
#include "processor/GuiStateListener.h"
#include "processor/KalderProcessorBase.h"
#include "processor/ModuleGraph.h"
#include "processor/StateRestoreReport.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

class AmpProcessor;
class CabProcessor;
class VEXA1Processor;

/*  The processor of the product family: parameters, the five-node module
    graph (input, amp, cabinet, saturation stage, output), gates, meters, the
    power switch with its latency-matched dry path, and the dispatch of
    parameters and "GuiState" values to the modules.

    Threads: construction, wiring, module set-up, prepareToPlay and the
    dispatch on the message thread; processBlock on the audio thread. The
    audio thread reads parameters, the mono-input flag and the meters' peaks
    through atomics and never logs, locks or allocates. */
class OrvixProcessorBase : public KalderProcessorBase,
                           public juce::AudioProcessorValueTreeState::Listener,
                           public juce::AudioProcessorParameter::Listener,
                           public kd::StateRestoreReporting
{
public:
    OrvixProcessorBase (std::unique_ptr<ModuleConstructorMap> constructors,
                        juce::AudioProcessorValueTreeState::ParameterLayout layout);
    ~OrvixProcessorBase() override;

    //==============================================================================
    static ModuleConstructorMap getModuleConstructors();
    static ParameterVector createParameters();

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    void setNonRealtime (bool isNonRealtime) noexcept override;
    void numChannelsChanged() override;

    // Whole processor state as binary-wrapped "OrvixState" XML. Message
    // thread. A block that cannot be used changes nothing; an embedded
    // impulse response that cannot be used is left out and the rest restored.
    // getLastStateRestoreReport says which, and why.
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    kd::StateRestoreReport getLastStateRestoreReport() const override { return lastStateRestore; }
    // Turns a state of the earlier form into an "OrvixState" document, with
    // the custom impulse response it names read from its file and embedded.
    // Changes nothing in the running processor. Null when unreadable.
    virtual std::unique_ptr<juce::XmlElement> convertLegacyState (const void* data, int sizeInBytes);
    // Copies saved module states into the live modules of the same node id
    // and factory id. Message thread.
    void restoreGraphState (const juce::XmlElement& graphXml);

    // The custom impulse response as "customIrWavData" text (a one-channel
    // 32-bit WAV in JUCE's base-64 form) and back. No processor state used.
    static juce::String encodeCustomIR (const juce::AudioBuffer<float>& buffer, double sampleRate);
    static juce::AudioBuffer<float> decodeCustomIR (const juce::String& text, double sampleRate);

    // The user's impulse response file. Message thread. Returns true when it
    // was loaded and selected; a failure raises one error flag and keeps the
    // previous response, path and choice.
    bool setCustomIRPath (juce::StringRef path);

    // Why an impulse-response file could not be used: each names the error
    // flag it raises.
    enum class IrFileProblem
    {
        none,
        fileError,  // missing, not a regular file, or no format reads it
        readError,  // opened, but its samples could not be used
        tooLong     // longer than maxIrFileSeconds
    };

    // Reads an impulse-response file as setCustomIRPath takes it (at most one
    // second, one or two channels) into the buffer and rate, touching nothing
    // else. On failure `why`, when given, receives the reason: a sentence that
    // begins with the file's name in quotation marks and says what the system
    // refused or what is wrong with the file. Message thread (any thread for a
    // caller with its own manager).
    static IrFileProblem readCustomIrFile (juce::AudioFormatManager& formats, const juce::String& path,
                                           juce::AudioBuffer<float>& buffer, double& sampleRate, juce::String* why = nullptr);
    juce::String getCustomIRPath() const { return customIrPath; }

    // The checks setCustomIRPath makes before reading samples (a regular file,
    // a sane header, a format JUCE reads); never blocks on a pipe or device.
    struct IrFileCheck
    {
        bool readable = true;
        bool unsupportedType = false; // opened, but no reader takes it (not audio, a damaged header)
        juce::String problem;         // why not, as readCustomIrFile's `why`
    };
    IrFileCheck checkIrFile (const juce::File& file); // message thread
    bool canReadIrFile (const juce::File& file) { return checkIrFile (file).readable; }
    void clearIrErrorFlags();
    // The path of the file whose load raised the error flags last (also a file
    // an old saved state named), for the message that reports it, and why it
    // failed (as readCustomIrFile's `why`; empty when not known). Any thread.
    juce::String getFailedIrPath() const;
    juce::String getFailedIrReason() const;

    // Impulse responses: sample rates accepted (Hz), the longest file
    // accepted (seconds) and the part of it used (seconds, from its start).
    static constexpr double minIrSampleRate = 8000.0;
    static constexpr double maxIrSampleRate = 768000.0;
    static constexpr double maxIrFileSeconds = 15.0;
    static constexpr double usedIrSeconds = 1.0;
    // Editor widths the state may carry (pixels).
    static constexpr int minUiWidth = 500;
    static constexpr int maxUiWidth = 5000;

    //==============================================================================
    virtual int getLatencyForSampleRate() const;
    // Wires the graph for the current channel configuration. Does nothing
    // when the wiring already matches; otherwise rewires with processing
    // suspended and prepares the modules whose layout changed. Message thread.
    virtual void updateNodeChannelsAndConnections();
    virtual void initializeModules();

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    void initializeGraph();
    void initMonoInputMode();
    void initDspQuality();
    void updateDspQuality();

    // Cabinet choice: 0 first built-in cabinet, 1 none, 2 custom, 3 second
    // built-in cabinet. Stored and handed to the cabinet here, on the
    // message thread; the audio thread never selects a cabinet.
    void setCabIrValue (int choice);
    // Hands a cabinet choice written straight into cabIrValue to the cabinet.
    // Message thread (the channel-configuration timer calls it too).
    void applyCabinetChoice();

    ModuleGraph* getModuleGraph() noexcept { return moduleGraph.get(); }
    juce::Timer& getChannelConfigTimer() noexcept { return *channelConfigTimer; }

    // Message thread. An open editor calls runEditorFrame on each of its frames
    // (display refreshes, or its own timer where the display gives none): it
    // does the timer's work, meters included, at up to meterRateHz on average,
    // and the processor's timer stays stopped until the editor calls
    // editorFramesEnded (as it closes), so that an open window costs no timer
    // of the processor's own.
    void runEditorFrame() { channelConfigTimer->runEditorFrame(); }
    void editorFramesEnded() { channelConfigTimer->editorFramesEnded(); }
    AmpProcessor* getAmpProcessor() noexcept { return ampProcessor; }
    CabProcessor* getCabProcessor() noexcept { return cabProcessor; }
    VEXA1Processor* getVexaProcessor() noexcept { return vexaProcessor; }

    //==============================================================================
    juce::AudioProcessorValueTreeState apvts;
    std::function<void()> onSetStateUpdate = [] {};

    // Published by the processor's timer while an editor is open.
    kd::TreeConnectedLevelMeterProcessor<2> inputMeter { 0, 60.0f };
    kd::TreeConnectedLevelMeterProcessor<2> outputMeter { 0, 60.0f };
    kd::TreeConnectedLevelMeterProcessor<2> postGateMeter { 1, 60.0f };
    std::atomic<bool> inputSilent { false }; // audio thread

    // The user's impulse response.
    juce::String customIrPath;
    juce::AudioFormatManager formatManager;
    juce::AudioBuffer<float> customIrBuffer;
    double customIrSampleRate = 0.0;
    std::atomic<bool> irFileError { false }, irReadError { false }, irTooLongError { false };

    int uiWidth = 900;
    std::atomic<int> cabIrValue { 0 };
    std::atomic<int> appliedCabIrValue { 0 };

protected:
    // The processor's one timer, on the message thread: hands the cabinet its
    // choice and any selection made elsewhere, follows the channel
    // configuration and, while an editor is open, publishes the meters, whose
    // fall follows the time between publishes. It ticks at meterRateHz while an
    // editor is open and at configRateHz otherwise; while an editor runs its
    // frames it does not tick at all.
    class ChannelConfigTimerCallback : public juce::Timer
    {
    public:
        explicit ChannelConfigTimerCallback (OrvixProcessorBase& p) : owner (&p) {}
        void timerCallback() override;
        void runEditorFrame();
        void editorFramesEnded();

        static constexpr int configRateHz = 30, meterRateHz = 60;

    private:
        void poll();
        void publishMeters (bool editorOpen);

        OrvixProcessorBase* owner;
        int lastConfig = 0;
        double lastPublishMs = 0.0; // 0: not published at the last tick
        double nextFrameMs = 0.0;   // when the next editor frame does the work
        bool editorFrames = false;  // an editor runs the work: the timer is stopped
    };

    void connectNodes (juce::AudioProcessorGraph::Node* source, juce::AudioProcessorGraph::Node* destination, bool stereo);
    void connectMonoToStereo (juce::AudioProcessorGraph::Node* source, juce::AudioProcessorGraph::Node* destination, int sourceOutputs);
    void setNodeChannels (juce::AudioProcessorGraph::Node* node, int numIns, int numOuts);
    static void updateNodePositions (juce::AudioProcessorGraph& graph);

    std::unique_ptr<ModuleConstructorMap> moduleConstructorMap;
    std::unique_ptr<ModuleGraph> moduleGraph;
    AmpProcessor* ampProcessor = nullptr;
    CabProcessor* cabProcessor = nullptr;
    VEXA1Processor* vexaProcessor = nullptr;
    juce::AudioProcessorGraph::Node::Ptr inputNode, outputNode, ampNode, cabNode, vexaNode;

    std::atomic<float>* bypassValue = nullptr;
    std::atomic<float>* ampGainValue = nullptr;
    std::atomic<float>* gateEnableValue = nullptr;
    std::atomic<float>* gateThresholdValue = nullptr;
    std::atomic<float>* inputVolumeValue = nullptr;
    std::atomic<float>* outputVolumeValue = nullptr;
    juce::AudioParameterChoice* watchedChoiceParameter = nullptr; // nothing sets it

private:
    // The chain as the graph's connections wire it, for the audio thread:
    // modules in signal order with their channel counts, and which channel
    // of the last module feeds each output. Built on the message thread
    // whenever the wiring changes, with processing suspended.
    struct ChainPlan
    {
        static constexpr int maxModules = 8;
        std::array<juce::AudioProcessor*, maxModules> modules {};
        std::array<int, maxModules> channels {};
        int numModules = 0;
        std::array<int, 2> outputSource { -1, -1 };
        int numOutputs = 0;
    };

    kd::StateRestoreReport restoreState (const void* data, int sizeInBytes);
    // Raises the problem's flag and records the path it is about and why.
    void raiseIrErrorFlag (IrFileProblem problem, const juce::String& path, const juce::String& why);

    kd::StateRestoreReport lastStateRestore;
    // Set by convertLegacyState when the file its state names could not be
    // read; raised as an error flag only once that state is taken.
    IrFileProblem legacyIrProblem = IrFileProblem::none;
    juce::String legacyIrPath; // the file of legacyIrProblem
    juce::String legacyIrReason; // and why

    juce::String failedIrPath, failedIrReason; // see getFailedIrPath; under failedIrPathLock
    mutable juce::CriticalSection failedIrPathLock;

    void buildChainPlan();
    void renderChain (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept;
    void buildGuiStateUpdateFunctions();
    // Runs process (chunk, start) over the block in pieces of at most the
    // prepared size; nothing when there is no input, output or prepared size.
    template <typename ProcessChunk>
    void forEachPreparedChunk (juce::AudioBuffer<float>& buffer, ProcessChunk&& process);
    void processChunk (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    void fillDryBuffer (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples);
    void fillWorkBuffer (const juce::AudioBuffer<float>& buffer, int config, int numSamples);
    void runPracticeTools (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples);
    void processPowerCrossfade (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, bool powerOff);
    void runGate (juce::AudioBuffer<float>& work, int numSamples) noexcept;
    static void applyGainRamp (juce::AudioBuffer<float>& buffer, float fromDb, float toDb, int numSamples);
    static void copyFromWorkBuffer (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination, int numChannels, int numSamples);

    juce::AudioBuffer<float> workBuffer, processedBuffer, clickBuffer, dryBuffer;
    juce::MidiBuffer spareMidi;
    juce::dsp::NoiseGate<float> monoGate, stereoGate;
    kd::WholeSampleDelay bypassDelay; // the dry signal's latency match, up to maxBypassDelay samples
    static constexpr int maxBypassDelay = 100;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> powerDryGain, powerWetGain;

    // The gate's switch fades it in and out, and its threshold glides, so
    // that neither steps the gain of a ringing note. Audio thread.
    static constexpr double gateFadeSeconds = 0.02;
    static constexpr double gateGlideDbPerSecond = 200.0; // the threshold's; the gain below it moves twice as fast
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gateMix;
    float gateThresholdDb = -60.0f; // where the gates' threshold is now
    float gateGlideStep = 0.01f;    // dB per sample
    float lastInputGainDb = -100.0f;
    float lastOutputGainDb = -100.0f;
    int maxBlockSize = 0;           // largest chunk the audio thread processes; 0 until prepared
    int maxChannels = 2;            // rows of the audio thread's buffers
    bool graphPrepared = false;
    ChainPlan chainPlan;

    GuiStateUpdateFunctions guiStateUpdateFunctions;
    std::unique_ptr<GuiStateListener> guiStateListener;
    std::unique_ptr<ChannelConfigTimerCallback> channelConfigTimer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvixProcessorBase)
};

// Writes a one-channel 32-bit WAV of the buffer's first channel into the
// block; writes nothing for a buffer without samples.
void writeBufferAsWav (const juce::AudioBuffer<float>& buffer, juce::MemoryBlock& block, juce::AudioFormat& format, double sampleRate);
// Reads an impulse response from in-memory file data, at most maxSamples of
// the file (0: the part of a file that is used, usedIrSeconds), resampled to
// targetRate.
// Leaves the destination unchanged and returns false when the data is not a
// usable file (no reader, no samples, a rate out of range).
bool readIRFromWavData (const void* data, size_t numBytes, juce::AudioBuffer<float>& destination, juce::AudioFormat& format,
                        int maxSamples, double targetRate);
