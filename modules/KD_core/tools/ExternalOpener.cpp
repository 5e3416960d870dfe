#include "modules/KD_core/tools/ExternalOpener.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace
{
// The program's full path when it is found on PATH (or given with a slash).
juce::File findProgram (const juce::String& name)
{
    if (name.containsChar ('/'))
        return juce::File::isAbsolutePath (name) ? juce::File (name) : juce::File();

    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/local/bin:/usr/bin:/bin");
    for (const auto& dir : juce::StringArray::fromTokens (path, ":", {}))
    {
        if (dir.isEmpty() || ! juce::File::isAbsolutePath (dir))
            continue;
        const auto candidate = juce::File (dir).getChildFile (name);
        if (candidate.existsAsFile() && candidate.hasReadAccess())
            return candidate;
    }
    return {};
}
} // namespace

kd::ProcessLauncher kd::makeDefaultLauncher()
{
    return [] (const juce::StringArray& arguments, std::function<void (int)> onExit)
    {
        if (arguments.isEmpty())
            return false;

        const auto program = findProgram (arguments[0]);
        if (program == juce::File())
            return false;

        // argv as the child sees it: the program's full path, then the
        // arguments as they are (no shell reads them)
        std::vector<std::string> strings;
        strings.push_back (program.getFullPathName().toStdString());
        for (int i = 1; i < arguments.size(); ++i)
            strings.push_back (arguments[i].toStdString());
        std::vector<char*> argv;
        for (auto& text : strings)
            argv.push_back (text.data());
        argv.push_back (nullptr);

        // the child's input and output go to /dev/null: nothing blocks on a pipe
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        for (int fd : { 0, 1, 2 })
            posix_spawn_file_actions_addopen (&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);

        pid_t pid = -1;
        const auto spawned = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy (&actions);

        if (spawned != 0)
            return false;

        // A thread of its own waits for the child however long it runs (a
        // handler may stay until its window closes), so it is always reaped and
        // its result is the real one; it sleeps in waitpid, costing nothing.
        std::thread ([pid, onExit]
                     {
                         int status = 0;
                         pid_t waited;
                         do
                             waited = waitpid (pid, &status, 0);
                         while (waited < 0 && errno == EINTR);

                         const int code = waited < 0          ? -1
                                          : WIFEXITED (status) ? WEXITSTATUS (status)
                                                               : 128 + (WIFSIGNALED (status) ? WTERMSIG (status) : 0);
                         if (onExit)
                             juce::MessageManager::callAsync ([onExit, code] { onExit (code); });
                     })
            .detach();
        return true;
    };
}

kd::ProcessLauncher& kd::systemLauncher()
{
    static ProcessLauncher launcher = makeDefaultLauncher();
    return launcher;
}

bool kd::openWithSystem (const juce::String& target, std::function<void (const juce::String&)> onFailure)
{
    auto report = [onFailure] (const juce::String& message)
    {
        juce::Logger::writeToLog (message);
        if (onFailure)
            onFailure (message);
    };

    if (target.isEmpty())
    {
        report ("Nothing to open.");
        return false;
    }

    const juce::StringArray arguments { "xdg-open", target };
    const bool started = systemLauncher() && systemLauncher() (arguments, [report, target] (int exitCode)
                                                               {
                                                                   if (exitCode != 0)
                                                                       report ("The system could not open " + target + " (xdg-open ended with code "
                                                                               + juce::String (exitCode) + ").");
                                                               });
    if (! started)
        report ("Could not open " + target + ": the program xdg-open could not be started.");
    return started;
}
