#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <vector>

namespace kd
{
/*  Short messages for the user about their own files (a settings file or
    saved state that could not be read and was kept aside, settings that could
    not be written, a take of an earlier session kept) and about the audio
    device (none could be opened, or it stopped by itself). Whoever meets the
    problem posts the message; the main window shows
    them one at a time until the user dismisses each. A message posted before
    the window exists waits for it.

    Each message has a topic. A new message replaces one of the same topic that
    is still waiting, so a failure that repeats (a full disk at every save)
    waits once, with its latest text.

    Message thread only. */
class UserNotices
{
public:
    struct Notice
    {
        juce::String topic;
        juce::String text;
    };

    // The application's single board (tests may make their own).
    static UserNotices& getInstance();

    void post (const juce::String& topic, const juce::String& text);

    // Posts the answer to what the user has just done (a quit that could not
    // save): it goes before every waiting message, and a view shows it at
    // once in place of the one on screen, which waits to be shown again
    // unless the new message is of its topic.
    void postInFront (const juce::String& topic, const juce::String& text);

    // Puts a message taken off the screen unanswered back at the head of the
    // queue; not when a newer one of its topic already waits.
    void putBack (const Notice& notice);

    bool hasPending() const noexcept { return ! pending.empty(); }
    const std::vector<Notice>& getPending() const noexcept { return pending; }

    // The oldest waiting message, removed from the board; empty when none waits.
    Notice takeNext();

    // Whether a message of the topic is waiting.
    bool isPending (const juce::String& topic) const;

    // Takes back a message of the topic whose news is no longer true (the
    // device it reported plays again): a waiting one goes, and listeners hear
    // of it so that one on screen can go too.
    void withdraw (const juce::String& topic);

    void clear() { pending.clear(); }

    // Called after every post, on the message thread.
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void userNoticePosted() = 0;
        virtual void userNoticePostedInFront (const juce::String& topic) { juce::ignoreUnused (topic); userNoticePosted(); }
        virtual void userNoticeWithdrawn (const juce::String& /*topic*/) {}
    };

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

private:
    std::vector<Notice> pending;
    juce::ListenerList<Listener> listeners;
};

// Topics of the messages the application posts.
namespace notice
{
inline const juce::String unreadableFile { "unreadable-file:" };  // + the file's path
inline const juce::String refusedState { "refused-state" };
inline const juce::String settingsNotSaved { "settings-not-saved" };
inline const juce::String preferencesNotSaved { "preferences-not-saved" };
inline const juce::String sessionNotSaved { "session-not-saved" }; // the last session's, told at the next start
inline const juce::String folderNotWritable { "folder-not-writable" };
inline const juce::String audioDeviceStopped { "audio-device-stopped" };
inline const juce::String audioDeviceMissing { "audio-device-missing" };
inline const juce::String takeKept { "take-kept" };
inline const juce::String takeStopped { "take-stopped" }; // a take that could not be written
} // namespace notice
} // namespace kd
