/*
 * Fetches a small JSON document over http on a background thread and hands the parsed record over
 * through a future. A successful start sets the address and the future and launches the thread;
 * run then passes the result of fetch to the promise. Every failure in fetch or parse ends as a
 * null record. The running stream is shared with the destructor under streamLock, so that a
 * blocked fetch can be cancelled.
 */
#include "processor/NewsRequest.h"

#include "outside/NumberTextSafety.h"

NewsRequest::NewsRequest() : juce::Thread ("News request")
{
}

NewsRequest::~NewsRequest()
{
    // The flag has to be set before the lock is taken: fetch tests it under the same lock, so
    // either fetch gives up or its stream is found here.
    signalThreadShouldExit();
    {
        // Closes the socket under a blocked connect or read.
        const juce::ScopedLock sl (streamLock);
        if (activeStream != nullptr)
            activeStream->cancel();
    }
    // Waits up to 10000 ms, twice the connection timeout.
    stopThread (2 * timeoutMs);
}

bool NewsRequest::isFetchableAddress (const juce::String& address)
{
    const juce::URL candidate (address);
    return address.startsWithIgnoreCase ("http://") && candidate.isWellFormed() && candidate.getDomain().isNotEmpty();
}

bool NewsRequest::start (const juce::String& address)
{
    // A later call changes nothing, even with another address. This also keeps get_future to one
    // call; a second would throw.
    if (started)
        return true;

    if (address.startsWithIgnoreCase ("https://"))
    {
        juce::Logger::writeToLog ("News: https is not available in this build, not fetching " + address);
        return false;
    }

    if (! isFetchableAddress (address))
    {
        juce::Logger::writeToLog ("News: not an http address, not fetching: " + address);
        return false;
    }

    url = juce::URL (address);
    result = promise.get_future();
    started = true;
    // Comes last, because the thread reads url and fulfils the promise behind result.
    startThread();
    return true;
}

std::unique_ptr<NewsRecord> NewsRequest::parse (const juce::String& json)
{
    // JUCE's JSON parser reads numbers with a reader that overflows on long exponents.
    juce::var document;
    if (json.length() > maxDocumentBytes || ! kd::text::hasBoundedExponents (json.toRawUTF8(), json.getNumBytesAsUTF8())
        || juce::JSON::parse (json, document).failed() || ! document.isObject())
        return {};

    const auto version = document.getProperty ("storeVersion", {});
    const auto link = document.getProperty ("link", {});

    // Larger numbers arrive as int64: 3000000000 is above the int limit of 2147483647 and is
    // refused. A missing version, a string or 1.0 fails the type test.
    if (! (version.isInt() || version.isInt64()) || (juce::int64) version < 0 || (juce::int64) version > std::numeric_limits<int>::max())
        return {};
    if (! link.isString())
        return {};

    const auto linkText = link.toString();
    juce::URL linkUrl (linkText);
    // Unlike the document's own address, the link may be https, since it is not fetched here.
    if (! (linkText.startsWithIgnoreCase ("http://") || linkText.startsWithIgnoreCase ("https://")) || ! linkUrl.isWellFormed()
        || linkUrl.getDomain().isEmpty())
        return {};

    auto record = std::make_unique<NewsRecord>();
    record->storeVersion = (int) version;
    // Moved, not copied: JUCE's copy assignment of a URL hands memcpy a null
    // pointer for the empty post data.
    record->link = std::move (linkUrl);
    return record;
}

std::unique_ptr<NewsRecord> NewsRequest::fetch()
{
    juce::WebInputStream stream (url, false);
    // No redirect is followed, so a 302 answer fails the status test below.
    stream.withConnectionTimeout (timeoutMs).withNumRedirectsToFollow (0);

    {
        const juce::ScopedLock sl (streamLock);
        if (threadShouldExit())
            return {};
        activeStream = &stream;
    }

    // Declared after stream and so destroyed before it on every return, which keeps activeStream
    // from pointing at a dead stream.
    struct ClearActive
    {
        NewsRequest& owner;
        ~ClearActive()
        {
            const juce::ScopedLock sl (owner.streamLock);
            owner.activeStream = nullptr;
        }
    } clearActive { *this };

    if (! stream.connect (nullptr) || stream.getStatusCode() != 200)
    {
        juce::Logger::writeToLog ("News: no document at " + url.toString (false) + " (status "
                                  + juce::String (stream.getStatusCode()) + ")");
        return {};
    }

    juce::MemoryOutputStream body;
    char buffer[4096];
    // Limits the whole body, since a slow sender could keep each single read within its own
    // timeout.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! stream.isExhausted() && ! threadShouldExit())
    {
        const auto n = stream.read (buffer, (int) sizeof (buffer));
        if (n <= 0)
            break;
        body.write (buffer, (size_t) n);
        if (body.getDataSize() > (size_t) maxDocumentBytes)
        {
            juce::Logger::writeToLog ("News: document larger than 64 KiB, ignored");
            return {};
        }
        if (juce::Time::getMillisecondCounter() > deadline)
        {
            juce::Logger::writeToLog ("News: document not complete within the time limit, ignored");
            return {};
        }
    }

    // A cancelled read ends the loop too, so a partial body is dropped here without a log line.
    if (threadShouldExit())
        return {};

    auto record = parse (body.toUTF8());
    if (record == nullptr)
        juce::Logger::writeToLog ("News: the document is not a news record, ignored");
    return record;
}

void NewsRequest::run()
{
    // A null record also makes the future ready, so its reader can tell a failed fetch from a
    // running one.
    promise.set_value (fetch());
}
