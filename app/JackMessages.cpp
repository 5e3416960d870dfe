#include "app/JackMessages.h"

#include <juce_events/juce_events.h>

#include <dlfcn.h>

namespace
{
using MessageFunction = void (*) (const char*);
using SetMessageFunction = void (*) (MessageFunction);

void logJackMessage (const char* message)
{
    if (message != nullptr && juce::MessageManager::existsAndIsCurrentThread())
        juce::Logger::writeToLog ("JACK: " + juce::String::fromUTF8 (message));
}
} // namespace

void kd::routeJackMessagesToLog()
{
    // The same library JUCE's JACK type loads; the handle stays open for the
    // life of the process, as JUCE's does, so the functions stay set.
    static void* const library = []
    {
        auto* handle = dlopen ("libjack.so.0", RTLD_LAZY);
        return handle != nullptr ? handle : dlopen ("libjack.so", RTLD_LAZY);
    }();

    if (library == nullptr)
        return;

    for (const auto* name : { "jack_set_error_function", "jack_set_info_function" })
        if (auto set = reinterpret_cast<SetMessageFunction> (dlsym (library, name)))
            set (&logJackMessage);
}
