#include "app/DisplayConnectionLoss.h"

#include <juce_events/juce_events.h>

#include <X11/Xlib.h>
#include <atomic>
#include <unistd.h>

namespace kd
{
namespace
{
std::function<bool()> sessionSaver;
XIOErrorHandler previousHandler = nullptr;
bool installed = false;
// 0: nothing yet; 1: handed to the message thread; 2: saving.
std::atomic<int> stage { 0 };

[[noreturn]] void saveAndEnd()
{
    juce::Logger::writeToLog ("The connection to the X display was lost: saving the session and ending");
    const auto saved = sessionSaver != nullptr && sessionSaver();
    if (! saved)
        juce::Logger::writeToLog ("The session could not be saved before the end");
    _exit (saved ? 0 : 1);
}

extern "C" int onDisplayConnectionLost (Display*)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // Saving that met the display again ends at once.
        if (stage.exchange (2) == 2)
            _exit (1);
        saveAndEnd();
    }

    // Another thread: the message thread saves; this one waits for the end.
    if (auto expected = 0; stage.compare_exchange_strong (expected, 1))
        juce::MessageManager::callAsync ([]
                                         {
                                             if (stage.exchange (2) != 2)
                                                 saveAndEnd();
                                         });
    juce::Thread::sleep (lossHandoverMs);
    _exit (1);
}
} // namespace

void installDisplayLossHandler (std::function<bool()> saveSession)
{
    sessionSaver = std::move (saveSession);
    if (installed)
        return;
    previousHandler = XSetIOErrorHandler (onDisplayConnectionLost);
    installed = true;
}

void removeDisplayLossHandler()
{
    if (! installed)
        return;
    XSetIOErrorHandler (previousHandler);
    previousHandler = nullptr;
    installed = false;
    sessionSaver = nullptr;
}
} // namespace kd
