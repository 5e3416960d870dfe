#include "app/DisplayConnectionLoss.h"

#include <juce_events/juce_events.h>

#include <X11/Xlib.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace kd
{
namespace
{
std::function<bool()> sessionSaver;
// 0: nothing yet; 1: handed to the message thread; 2: saving.
std::atomic<int> stage { 0 };

// On the terminal that started the program, and in its log once it has one.
void tell (const char* text)
{
    std::fprintf (stderr, "%s\n", text);
    std::fflush (stderr);
    if (juce::Logger::getCurrentLogger() != nullptr)
        juce::Logger::writeToLog (text);
}

[[noreturn]] void saveAndEnd()
{
    tell ("The connection to the X display was lost: saving the session and ending");
    const auto saved = sessionSaver != nullptr && sessionSaver();
    if (! saved)
        tell ("The session could not be saved before the end");
    _exit (saved ? 0 : 1);
}

extern "C" int onDisplayConnectionLost (Display*)
{
    if (sessionSaver == nullptr)
    {
        // Before the program has anything of the user's (or while JUCE is not
        // running): nothing to save.
        tell ("The connection to the X display was lost: ending");
        _exit (1);
    }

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

// JUCE sets its own handler as it opens its display, before this one can be
// set again: a loss in those moments runs JUCE's, which asks the message loop
// to stop and returns, and Xlib then calls exit. What is left to do then is
// to say so (the application still exists: the orderly end deletes it before
// the process ends).
void sayWhenXlibEndedTheProgram()
{
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    if (juce::JUCEApplicationBase::getInstance() != nullptr && messages != nullptr && messages->hasStopMessageBeenSent())
        tell ("The connection to the X display was lost: ending");
}
} // namespace

void installDisplayLossHandler (std::function<bool()> saveSession)
{
    sessionSaver = std::move (saveSession);
    XSetIOErrorHandler (onDisplayConnectionLost);

    static const auto registered = std::atexit (sayWhenXlibEndedTheProgram);
    juce::ignoreUnused (registered);
}
} // namespace kd
