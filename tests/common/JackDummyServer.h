#pragma once

#include <juce_core/juce_core.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace kd::test
{
// A JACK server with the dummy backend (the given capture channels, 2 playback,
// 48 kHz, periods of the given samples, 2048 unless told), started for one test
// and stopped (SIGTERM, then SIGKILL) when it ends.
class JackDummyServer
{
public:
    JackDummyServer (const juce::String& serverName, int captureChannels, int periodSamples = 2048)
        : name (serverName), captures (captureChannels)
    {
        std::vector<std::string> storage;
        for (const auto& a : juce::StringArray { "jackd", "-n", name, "--no-realtime", "-d", "dummy", "-C", juce::String (captures),
                                                 "-P", "2", "-r", "48000", "-p", juce::String (periodSamples) })
            storage.push_back (a.toStdString());
        std::vector<char*> argv;
        for (auto& s : storage)
            argv.push_back (s.data());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp (&pid, "jackd", &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
    }

    ~JackDummyServer()
    {
        if (pid <= 0)
            return;
        ::kill (pid, SIGTERM);
        for (int i = 0; i < 100; ++i)
        {
            if (waitpid (pid, nullptr, WNOHANG) == pid)
                return;
            juce::Thread::sleep (50);
        }
        ::kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);
    }

    bool started() const { return pid > 0; }

    // Waits until the server lists its last capture port; false when it exits first.
    // A jack_lsp that has not ended after two seconds is killed and asked again:
    // libjack's close can wait for ever when another client (a device watch
    // opening the server again) registers at that moment.
    bool waitUntilReady (int timeoutMs) const
    {
        const auto lastCapture = "system:capture_" + juce::String (captures);
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (pid > 0 && juce::Time::getMillisecondCounter() < end)
        {
            juce::ChildProcess lsp;
            if (lsp.start (juce::StringArray { "jack_lsp", "-s", name }))
            {
                if (! lsp.waitForProcessToFinish (2000))
                    lsp.kill();
                else if (lsp.readAllProcessOutput().contains (lastCapture))
                    return true;
            }
            if (waitpid (pid, nullptr, WNOHANG) == pid)
                return false;
            juce::Thread::sleep (100);
        }
        return false;
    }

    const juce::String name;

private:
    const int captures;
    pid_t pid = -1;
};

// Whether a program is on the PATH.
inline bool programExists (const char* program)
{
    juce::ChildProcess which;
    return which.start (juce::StringArray { "sh", "-c", juce::String ("command -v ") + program })
           && which.readAllProcessOutput().trim().isNotEmpty();
}
} // namespace kd::test
