#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kd
{
/*  Tells its owner when a component starts or stops showing: the component
    or one of its parents is made visible or invisible, or the component joins
    or leaves a window. Work that only serves what is drawn (a timer that reads
    a level, a panel that polls for changes) runs between the two calls, so a
    hidden panel costs no wake-ups. onShowingChanged is not called for the
    state at construction: the owner reads isShowing() then.

    Message thread only. Construct it after the component's own members it
    calls into, as its last member or outside it. */
class ShowingWatcher : private juce::ComponentMovementWatcher
{
public:
    ShowingWatcher (juce::Component& componentToWatch, std::function<void (bool showing)> onShowingChanged)
        : juce::ComponentMovementWatcher (&componentToWatch), watched (componentToWatch), onChange (std::move (onShowingChanged))
    {
    }

private:
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override {}
    void componentVisibilityChanged() override
    {
        if (onChange)
            onChange (watched.isShowing());
    }

    juce::Component& watched;
    std::function<void (bool)> onChange;

    JUCE_DECLARE_NON_COPYABLE (ShowingWatcher)
};
} // namespace kd
