/*
 * Simulates audio hardware for tests behind JUCE's device interfaces, without a sound card. The
 * type holds a list of interface descriptions; createDevice() looks up an output and an input by
 * name and builds a device from them. That device is opened, started, run by process() and
 * stopped, and process() calls the started callback directly on the calling thread. Type and
 * device share liveDevice, which the constructor sets and the destructor clears, so the type must
 * outlive its devices.
 */
#include "FakeAudioDevices.h"

namespace kd::test
{
namespace
{
juce::StringArray channelNames (const juce::String& prefix, int count)
{
    juce::StringArray names;
    for (int i = 1; i <= count; ++i)
        names.add (prefix + " " + juce::String (i));
    return names;
}

// Rates and sizes come from the output interface, or the input one without it.
const FakeDeviceInfo& mainInfo (const FakeDeviceInfo& out, const FakeDeviceInfo& in)
{
    return out.name.isNotEmpty() ? out : in;
}

// Keeps only the lowest count bits: a request for channels 0 to 3 on an interface with two inputs
// leaves channels 0 and 1.
juce::BigInteger within (const juce::BigInteger& bits, int count)
{
    juce::BigInteger result;
    for (int i = 0; i < count; ++i)
        result.setBit (i, bits[i]);
    return result;
}
} // namespace

//==============================================================================
FakeDevice::FakeDevice (FakeDeviceType& owner, const FakeDeviceInfo* input, const FakeDeviceInfo* output)
    : juce::AudioIODevice (output != nullptr ? output->name : input->name, owner.getTypeName()),
      inputName (input != nullptr ? input->name : juce::String()),
      outputName (output != nullptr ? output->name : juce::String()),
      type (owner)
{
    // The description is copied, so the device keeps working after the type erases or changes its
    // entry. A missing side has to be zeroed here because a default FakeDeviceInfo has two inputs
    // and two outputs.
    if (input != nullptr)
        inputInfo = *input;
    else
        inputInfo.numInputs = inputInfo.numOutputs = 0;

    if (output != nullptr)
        outputInfo = *output;
    else
        outputInfo.numInputs = outputInfo.numOutputs = 0;

    type.liveDevice = this;
}

FakeDevice::~FakeDevice()
{
    close();
    // A newer device may have registered itself before this one is deleted; its pointer must stay.
    if (type.liveDevice == this)
        type.liveDevice = nullptr;
}

juce::StringArray FakeDevice::getOutputChannelNames() { return channelNames ("Output", outputInfo.numOutputs); }
juce::StringArray FakeDevice::getInputChannelNames() { return channelNames ("Input", inputInfo.numInputs); }


juce::Array<double> FakeDevice::getAvailableSampleRates()
{
    juce::Array<double> rates;
    for (auto r : mainInfo (outputInfo, inputInfo).rates)
        rates.add (r);
    return rates;
}

juce::Array<int> FakeDevice::getAvailableBufferSizes()
{
    juce::Array<int> sizes;
    for (auto s : mainInfo (outputInfo, inputInfo).bufferSizes)
        sizes.add (s);
    return sizes;
}

int FakeDevice::getDefaultBufferSize()
{
    const auto sizes = getAvailableBufferSizes();
    // The middle entry of the list: of 128, 256 and 512, index 3 / 2 = 1 gives 256.
    return sizes.isEmpty() ? 256 : sizes[sizes.size() / 2];
}

double FakeDevice::getCurrentSampleRate()
{
    return mainInfo (outputInfo, inputInfo).reportsItsRate ? sampleRate : 0.0;
}

juce::String FakeDevice::open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels, double rate, int size)
{
    close();
    // With errors on both sides the input's text wins. A failed open leaves the device closed, so
    // a following start() does nothing.
    lastError = inputInfo.openError.isNotEmpty() ? inputInfo.openError : outputInfo.openError;

    if (lastError.isNotEmpty())
        return lastError;

    // As real interfaces do, channels the interface does not have are dropped.
    activeInputs = within (inputChannels, inputInfo.numInputs);
    activeOutputs = within (outputChannels, outputInfo.numOutputs);
    // Rate and size are taken as given, without a check against the offered lists.
    sampleRate = rate;
    bufferSize = size;
    opened = true;
    return {};
}

void FakeDevice::close()
{
    stop();
    opened = false;
}

void FakeDevice::start (juce::AudioIODeviceCallback* newCallback)
{
    if (! opened || newCallback == nullptr)
        return;

    // The callback prepares itself before it is stored, so isPlaying() is still false during this
    // call.
    newCallback->audioDeviceAboutToStart (this);
    callback = newCallback;
}

void FakeDevice::stop()
{
    // The pointer is cleared before the callback hears of it, so a second stop(), such as the one
    // from close() or the destructor, does not notify it again.
    if (auto* old = std::exchange (callback, nullptr))
        old->audioDeviceStopped();
}

void FakeDevice::process (int numBlocks, float inputValue)
{
    if (callback == nullptr)
        return;

    const auto numIns = activeInputs.countNumberOfSetBits();
    const auto numOuts = activeOutputs.countNumberOfSetBits();
    // The buffers have at least one channel even when none is active, but the callback still gets
    // the true count, which may be 0. Active channels are packed: inputs 0 and 5 arrive as
    // channels 0 and 1.
    juce::AudioBuffer<float> ins (juce::jmax (1, numIns), bufferSize);
    juce::AudioBuffer<float> outs (juce::jmax (1, numOuts), bufferSize);

    for (int b = 0; b < numBlocks; ++b)
    {
        for (int c = 0; c < numIns; ++c)
            juce::FloatVectorOperations::fill (ins.getWritePointer (c), inputValue, bufferSize);

        // A callback that writes nothing must produce silence, not the previous block's output.
        outs.clear();
        callback->audioDeviceIOCallbackWithContext (ins.getArrayOfReadPointers(), numIns, outs.getArrayOfWritePointers(), numOuts,
                                                    bufferSize, {});
    }
}

//==============================================================================
FakeDeviceType::FakeDeviceType (const juce::String& nameOfType, std::vector<FakeDeviceInfo> interfacesToOffer)
    : juce::AudioIODeviceType (nameOfType), interfaces (std::move (interfacesToOffer))
{
}

juce::StringArray FakeDeviceType::getDeviceNames (bool wantInputNames) const
{
    juce::StringArray names;
    for (const auto& i : interfaces)
        if ((wantInputNames ? i.numInputs : i.numOutputs) > 0)
            names.add (i.name);
    return names;
}

int FakeDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    // The index counts within the filtered list for that direction, not within interfaces. A null
    // or foreign device gives -1.
    if (auto* fake = dynamic_cast<FakeDevice*> (device))
        return getDeviceNames (asInput).indexOf (asInput ? fake->inputName : fake->outputName);

    return -1;
}

const FakeDeviceInfo* FakeDeviceType::find (const juce::String& name) const
{
    // The pointer goes into the vector and is valid only until the next plug() or unplug();
    // createDevice() uses it at once.
    for (const auto& i : interfaces)
        if (i.name == name)
            return &i;
    return nullptr;
}

juce::AudioIODevice* FakeDeviceType::createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName)
{
    const auto* in = find (inputDeviceName);
    const auto* out = find (outputDeviceName);

    // One known name is enough, which gives a device with a single direction. The caller owns the
    // result.
    if (in == nullptr && out == nullptr)
        return nullptr;

    return new FakeDevice (*this, in, out);
}

void FakeDeviceType::unplug (const juce::String& interfaceName)
{
    // Removes every entry of that name. Listeners are called even when none matched.
    std::erase_if (interfaces, [&] (const FakeDeviceInfo& i) { return i.name == interfaceName; });
    callDeviceChangeListeners();
}

void FakeDeviceType::plug (const FakeDeviceInfo& info)
{
    interfaces.push_back (info);
    callDeviceChangeListeners();
}

void FakeDeviceType::setOpenError (const juce::String& interfaceName, const juce::String& error)
{
    for (auto& i : interfaces)
        if (i.name == interfaceName)
            i.openError = error;
}

std::vector<FakeDeviceInfo> standardInterfaces()
{
    FakeDeviceInfo eight { "Eight In", 8, 2 };
    FakeDeviceInfo two { "Two In", 2, 2 };
    FakeDeviceInfo one { "One In", 1, 4 };
    FakeDeviceInfo broken { "Busy Box", 2, 2 };
    broken.openError = "The interface is in use by another program";
    return { eight, two, one, broken };
}
} // namespace kd::test
