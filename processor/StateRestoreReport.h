#pragma once

#include <juce_core/juce_core.h>

namespace kd
{
/*  What the last restore of a processor state did with its block, for a host
    that must tell the user: restored whole, restored without a part that
    could not be used (the rest is in place), or refused (nothing changed).
    The message is a short sentence for the user; it is empty when the block
    was restored whole. */
struct StateRestoreReport
{
    enum class Outcome
    {
        none,     // nothing restored yet
        restored,
        restoredInPart,
        refused
    };

    Outcome outcome = Outcome::none;
    juce::String message;

    bool wasRefused() const noexcept { return outcome == Outcome::refused; }
};

/*  A processor that says what became of the last state handed to
    setStateInformation. The standalone host asks it after every restore.
    Message thread. */
class StateRestoreReporting
{
public:
    virtual ~StateRestoreReporting() = default;
    virtual StateRestoreReport getLastStateRestoreReport() const = 0;
};
} // namespace kd
