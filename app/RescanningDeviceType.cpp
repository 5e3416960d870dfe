/*
 * Wraps one audio device type and passes the queries on to it, so that a later scan can swap in a
 * new one while the device manager keeps the same object. Scanning compares the name lists from
 * before and after the swap and calls the listeners when they differ; changes the inner type
 * reports itself reach them through the forwarder. The free functions put the wrapper round ALSA's
 * type in a manager and scan the manager's types.
 */
#include "app/RescanningDeviceType.h"

// Passes the inner type's own device-change calls on to this type's listeners.
struct RescanningDeviceType::Forwarder : public juce::AudioIODeviceType::Listener
{
    explicit Forwarder (RescanningDeviceType& o) : owner (o) {}
    void audioDeviceListChanged() override { owner.callDeviceChangeListeners(); }
    RescanningDeviceType& owner;
};

// The name is read from first before the body moves it away, and the forwarder exists before adopt
// registers it.
RescanningDeviceType::RescanningDeviceType (std::unique_ptr<juce::AudioIODeviceType> first, Factory factory)
    : juce::AudioIODeviceType (first->getTypeName()), makeType (std::move (factory)), forwarder (std::make_unique<Forwarder> (*this))
{
    adopt (std::move (first));
}

RescanningDeviceType::~RescanningDeviceType()
{
    if (inner != nullptr)
        inner->removeListener (forwarder.get());
}

void RescanningDeviceType::adopt (std::unique_ptr<juce::AudioIODeviceType> type)
{
    jassert (type != nullptr);
    inner = std::move (type);
    inner->addListener (forwarder.get());
}

void RescanningDeviceType::scanForDevices()
{
    // The first scan uses the type given at construction and compares no lists.
    if (! scanned)
    {
        scanned = true;
        inner->scanForDevices();
        return;
    }

    const auto inputsBefore = inner->getDeviceNames (true);
    const auto outputsBefore = inner->getDeviceNames (false);

    // The old type goes first: JUCE's ALSA type resets the library's error
    // handler when it is destroyed, and the new one must install it again.
    inner->removeListener (forwarder.get());
    // Needed although adopt assigns over inner: makeType() runs before that assignment, so without
    // the reset both types would exist at once.
    inner.reset();
    adopt (makeType());
    inner->scanForDevices();

    // The same names in another order count as a change too.
    if (inner->getDeviceNames (true) != inputsBefore || inner->getDeviceNames (false) != outputsBefore)
        callDeviceChangeListeners();
}

juce::StringArray RescanningDeviceType::getDeviceNames (bool wantInputNames) const
{
    return inner->getDeviceNames (wantInputNames);
}

int RescanningDeviceType::getDefaultDeviceIndex (bool forInput) const
{
    return inner->getDefaultDeviceIndex (forInput);
}

int RescanningDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    return inner->getIndexOfDevice (device, asInput);
}

bool RescanningDeviceType::hasSeparateInputsAndOutputs() const
{
    return inner->hasSeparateInputsAndOutputs();
}

juce::AudioIODevice* RescanningDeviceType::createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName)
{
    return inner->createDevice (outputDeviceName, inputDeviceName);
}

//==============================================================================
void kd::installRescanningDeviceTypes (juce::AudioDeviceManager& manager)
{
    juce::OwnedArray<juce::AudioIODeviceType> types;
    manager.createAudioDeviceTypes (types);

    while (! types.isEmpty())
    {
        // Taking from the front keeps the order, and removeAndReturn ends the array's ownership,
        // so the type is not deleted twice.
        std::unique_ptr<juce::AudioIODeviceType> type (types.removeAndReturn (0));

        if (type->getTypeName() == "ALSA")
            manager.addAudioDeviceType (std::make_unique<RescanningDeviceType> (
                std::move (type),
                [] { return std::unique_ptr<juce::AudioIODeviceType> (juce::AudioIODeviceType::createAudioIODeviceType_ALSA()); }));
        else
            manager.addAudioDeviceType (std::move (type));
    }
}

void kd::rescanAudioDevices (juce::AudioDeviceManager& manager)
{
    for (auto* type : manager.getAvailableDeviceTypes())
        type->scanForDevices();
}
