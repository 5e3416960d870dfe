/*
 * Turns termination signals into an ordinary callback from JUCE's event loop. The signal handler
 * just writes a byte to a pipe; the loop then finds the read end readable and calls
 * drainAndNotify, which runs the callback outside signal context. The pipe is global because a
 * handler receives no object pointer.
 */
#include "app/QuitSignalWatcher.h"

#include <array>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace kd
{
namespace
{
constexpr std::array<int, 3> watchedSignals { SIGTERM, SIGINT, SIGHUP };

int pipeFds[2] = { -1, -1 };
struct sigaction previousActions[watchedSignals.size()];

extern "C" void writeQuitByte (int)
{
    const auto savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write (pipeFds[1], &byte, 1); // a full pipe already holds a request
    errno = savedErrno;
}
} // namespace

QuitSignalWatcher::QuitSignalWatcher (std::function<void()> onQuitRequested)
    : onQuit (std::move (onQuitRequested))
{
    jassert (pipeFds[0] < 0); // one watcher at a time

    // Non-blocking at both ends: the handler cannot stall on a full pipe, and the draining loop
    // ends once the pipe is empty.
    if (::pipe2 (pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        juce::Logger::writeToLog ("Could not watch for quit signals: no pipe");
        pipeFds[0] = pipeFds[1] = -1;
        return;
    }

    juce::LinuxEventLoop::registerFdCallback (pipeFds[0], [this] (int) { drainAndNotify(); });

    struct sigaction action {};
    action.sa_handler = writeQuitByte;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;

    for (size_t i = 0; i < watchedSignals.size(); ++i)
        sigaction (watchedSignals[i], &action, &previousActions[i]);

    watching = true;
}

QuitSignalWatcher::~QuitSignalWatcher()
{
    if (! watching)
        return;

    // The old actions come back before the pipe closes, so a late signal cannot write to a closed
    // or reused descriptor.
    for (size_t i = 0; i < watchedSignals.size(); ++i)
        sigaction (watchedSignals[i], &previousActions[i], nullptr);

    juce::LinuxEventLoop::unregisterFdCallback (pipeFds[0]);
    ::close (pipeFds[0]);
    ::close (pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
}

void QuitSignalWatcher::drainAndNotify()
{
    char buffer[64];
    auto received = false;

    // Several signals waiting in the pipe lead to one onQuit call.
    while (::read (pipeFds[0], buffer, sizeof (buffer)) > 0)
        received = true;

    if (received && onQuit)
        onQuit();
}
} // namespace kd
