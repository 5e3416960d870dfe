/*
 * A queue of messages for the user with one waiting entry per topic. Posting changes the queue
 * first and then calls the listeners, which may take entries out with takeNext during that call. A
 * taken notice is no longer pending; putBack returns it to the front.
 */
#include "app/UserNotices.h"

#include <algorithm>

namespace kd
{
UserNotices& UserNotices::getInstance()
{
    static UserNotices board;
    return board;
}

void UserNotices::post (const juce::String& topic, const juce::String& text)
{
    juce::Logger::writeToLog ("Notice for the user: " + text);

    const auto same = std::find_if (pending.begin(), pending.end(), [&] (const Notice& n) { return n.topic == topic; });

    // A repeated topic keeps its place in the queue and gets the newer text.
    if (same != pending.end())
        same->text = text;
    else
        pending.push_back ({ topic, text });

    listeners.call ([] (Listener& l) { l.userNoticePosted(); });
}

void UserNotices::postInFront (const juce::String& topic, const juce::String& text)
{
    juce::Logger::writeToLog ("Notice for the user: " + text);

    pending.erase (std::remove_if (pending.begin(), pending.end(), [&] (const Notice& n) { return n.topic == topic; }),
                   pending.end());
    pending.insert (pending.begin(), { topic, text });

    listeners.call ([&] (Listener& l) { l.userNoticePostedInFront (topic); });
}

void UserNotices::putBack (const Notice& notice)
{
    // A notice of the same topic posted meanwhile wins over the one put back. No listener is
    // called.
    if (notice.text.isNotEmpty() && ! isPending (notice.topic))
        pending.insert (pending.begin(), notice);
}

UserNotices::Notice UserNotices::takeNext()
{
    if (pending.empty())
        return {};

    auto next = pending.front();
    pending.erase (pending.begin());
    return next;
}

void UserNotices::withdraw (const juce::String& topic)
{
    pending.erase (std::remove_if (pending.begin(), pending.end(), [&] (const Notice& n) { return n.topic == topic; }),
                   pending.end());
    // Called even when nothing was pending, since a listener may be showing a notice it has
    // already taken.
    listeners.call ([&] (Listener& l) { l.userNoticeWithdrawn (topic); });
}

bool UserNotices::isPending (const juce::String& topic) const
{
    return std::any_of (pending.begin(), pending.end(), [&] (const Notice& n) { return n.topic == topic; });
}
} // namespace kd
