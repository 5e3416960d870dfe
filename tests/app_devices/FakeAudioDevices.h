#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <vector>

namespace kd::test
{
// What one fake interface offers.
struct FakeDeviceInfo
{
    FakeDeviceInfo() = default;
    FakeDeviceInfo (const juce::String& interfaceName, int inputs, int outputs)
        : name (interfaceName), numInputs (inputs), numOutputs (outputs)
    {
    }

    juce::String name;
    int numInputs = 2;
    int numOutputs = 2;
    std::vector<double> rates { 44100.0, 48000.0 };
    std::vector<int> bufferSizes { 128, 256, 512 };
    juce::String openError;        // when set, open() fails with this text
    bool reportsItsRate = true;    // false: getCurrentSampleRate() answers 0
};

class FakeDeviceType;

/*  A device made of an input interface and an output interface of the fake type.
    It has no thread: the test calls process() to run device blocks on its own
    thread, which makes every level deterministic. */
class FakeDevice : public juce::AudioIODevice
{
public:
    FakeDevice (FakeDeviceType& owner, const FakeDeviceInfo* input, const FakeDeviceInfo* output);
    ~FakeDevice() override;

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override;
    juce::Array<int> getAvailableBufferSizes() override;
    int getDefaultBufferSize() override;

    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels, double sampleRate,
                       int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return lastError; }

    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override;
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    // Runs device blocks with every active input at a constant value.
    void process (int numBlocks, float inputValue);

    const juce::String inputName, outputName;

private:
    FakeDeviceType& type;
    FakeDeviceInfo inputInfo, outputInfo;
    bool opened = false;
    juce::String lastError;
    juce::AudioIODeviceCallback* callback = nullptr;
    juce::BigInteger activeInputs, activeOutputs;
    double sampleRate = 0.0;
    int bufferSize = 0;
};

/*  A device type of fake interfaces. Interfaces can be plugged and unplugged at
    run time; either tells the device manager, as a hot-plug aware type does. */
class FakeDeviceType : public juce::AudioIODeviceType
{
public:
    explicit FakeDeviceType (const juce::String& nameOfType, std::vector<FakeDeviceInfo> interfaces);

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

    void unplug (const juce::String& interfaceName);
    void plug (const FakeDeviceInfo& info);
    // The interface's next opens fail with the text (empty: they succeed again),
    // without a word to the device manager, as a driver that lost its hardware.
    void setOpenError (const juce::String& interfaceName, const juce::String& error);

    FakeDevice* liveDevice = nullptr; // the newest device object, null once deleted

private:
    const FakeDeviceInfo* find (const juce::String& name) const;

    std::vector<FakeDeviceInfo> interfaces;
};

// The interfaces most tests use: 8, 2 and 1 inputs, one that fails to open.
std::vector<FakeDeviceInfo> standardInterfaces();
} // namespace kd::test
