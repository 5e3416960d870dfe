#include "modules/KD_core/editor/DesktopOpener.h"

#include <memory>
#include <vector>

namespace kd
{
namespace
{
// Holds started children until they have exited; isRunning reaps them.
class ChildReaper : private juce::Timer, public juce::DeletedAtShutdown
{
public:
    ~ChildReaper() override
    {
        stopTimer();
        clearSingletonInstance();
    }

    void adopt (std::unique_ptr<juce::ChildProcess> child)
    {
        children.push_back (std::move (child));
        if (! isTimerRunning())
            startTimer (250);
    }

    juce::String program { "xdg-open" };

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (ChildReaper)

private:
    void timerCallback() override
    {
        std::erase_if (children, [] (const auto& child) { return ! child->isRunning(); });
        if (children.empty())
            stopTimer();
    }

    std::vector<std::unique_ptr<juce::ChildProcess>> children;
};

JUCE_IMPLEMENT_SINGLETON (ChildReaper)
} // namespace

void setDesktopOpenerProgram (const juce::String& programName)
{
    ChildReaper::getInstance()->program = programName;
}

bool openWithDesktop (const juce::String& target)
{
    // xdg-open would read a leading "-" as an option; our targets are absolute
    // paths and web addresses.
    if (target.isEmpty() || target.startsWithChar ('-'))
    {
        juce::Logger::writeToLog ("Refused to open \"" + target + "\"");
        return false;
    }

    auto* reaper = ChildReaper::getInstance();
    auto child = std::make_unique<juce::ChildProcess>();

    // No stream is wanted: the child's output goes where ours goes.
    if (! child->start (juce::StringArray { reaper->program, target }, 0))
    {
        juce::Logger::writeToLog ("Could not start " + reaper->program + " to open " + target);
        return false;
    }

    reaper->adopt (std::move (child));
    return true;
}
} // namespace kd
