#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <future>
#include <memory>

// What the news document says: the version of the maker's store page and a
// link to it.
struct NewsRecord
{
    int storeVersion = 0;
    juce::URL link;
};

/*  The news document fetch: at most one per processor, on a thread of its own,
    started by the editor with the address from the settings. The result arrives
    through a future that the editor polls; nothing fetched is run, saved or
    opened here. Plain http only in this build (no TLS): an https address is
    refused with a log line. Destroying the request cancels a fetch in flight.

    start: message thread. The future: read by one editor at a time. */
class NewsRequest : private juce::Thread
{
public:
    NewsRequest();
    ~NewsRequest() override;

    // Starts the fetch of address unless one was started before. Returns whether
    // a fetch is now under way or done. Refuses (with a log line) anything but
    // an absolute http address.
    bool start (const juce::String& address);

    bool hasStarted() const noexcept { return started; }

    // A record from a news document: {"storeVersion": int >= 0, "link": "http(s)://..."}.
    // Empty for anything else.
    static std::unique_ptr<NewsRecord> parse (const juce::String& json);

    // Whether address names a document this build may fetch.
    static bool isFetchableAddress (const juce::String& address);

    juce::URL url;
    std::future<std::unique_ptr<NewsRecord>> result; // no shared state until started

    static constexpr int timeoutMs = 5000;
    static constexpr int maxDocumentBytes = 64 * 1024;

private:
    void run() override;
    std::unique_ptr<NewsRecord> fetch();

    bool started = false;
    std::promise<std::unique_ptr<NewsRecord>> promise;
    juce::CriticalSection streamLock;
    juce::WebInputStream* activeStream = nullptr; // guarded by streamLock
};
