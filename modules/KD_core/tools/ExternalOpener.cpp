#include "modules/KD_core/tools/ExternalOpener.h"

#include <thread>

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

        auto argv = arguments;
        argv.set (0, program.getFullPathName());

        auto process = std::make_shared<juce::ChildProcess>();
        // no output streams: the child's output goes to /dev/null, nothing blocks on a pipe
        if (! process->start (argv, 0))
            return false;

        // waiting on another thread reaps the child; the result comes back to the
        // message thread
        std::thread ([process, onExit]
                     {
                         int code = 0;
                         if (process->waitForProcessToFinish (120000))
                             code = (int) process->getExitCode();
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
