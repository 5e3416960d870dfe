/*
 * Runs the website news check against a small local HTTP server and looks at what it leaves in the
 * settings store and on the editor. A test sets up a TemporaryStore, writes the server's address
 * into it, builds a processor and an editor, starts the check and pumps messages until the outcome
 * is in. The processor holds the request and the editor shows the dots, so the two can be
 * destroyed separately to test shutdown. The address filter and the JSON parser are also tested
 * directly, without a server.
 */
#include "EditorTestHelpers.h"
#include "modules/KD_core/editor/EditorSettings.h"
#include "modules/KD_core/editor/WebsiteNewsManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
const juce::String versionKey { "last_store_version_checked" };

// A one-shot HTTP server on 127.0.0.1 answering the first request with a fixed
// response (or never answering).
class NewsServer : private juce::Thread
{
public:
    // Port 0 lets the system pick a free port. The listener is bound before the thread starts, so
    // address() is valid as soon as the constructor returns.
    explicit NewsServer (juce::String responseToSend, bool answer = true)
        : juce::Thread ("test news server"), response (std::move (responseToSend)), shouldAnswer (answer)
    {
        listener.createListener (0, "127.0.0.1");
        startThread();
    }

    // The exit flag is set before the listener closes, so that a thread woken from its wait for a
    // connection sees the flag and leaves. stopThread then allows it 3 seconds to finish.
    ~NewsServer() override
    {
        signalThreadShouldExit();
        listener.close();
        stopThread (3000);
    }

    juce::String address() const { return "http://127.0.0.1:" + juce::String (listener.getBoundPort()) + "/kd.json"; }
    int connections() const { return numConnections.load(); }

private:
    void run() override
    {
        std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());
        // A connection that turns up during shutdown is neither counted nor answered.
        if (client == nullptr || threadShouldExit())
            return;
        // Counted before anything is read or sent, so a test can see the connection even when no
        // answer ever follows.
        ++numConnections;

        char buffer[2048];
        client->waitUntilReady (true, 2000);
        client->read (buffer, sizeof (buffer), false);

        if (! shouldAnswer)
        {
            // Staying in this loop keeps client alive and the connection open; returning earlier
            // would close it, and the other side would see an end instead of silence.
            while (! threadShouldExit())
                wait (20);
            return;
        }
        client->write (response.toRawUTF8(), (int) response.getNumBytesAsUTF8());
        client->close();
    }

    juce::StreamingSocket listener;
    juce::String response;
    bool shouldAnswer;
    // Written by the server thread and read by the test's thread.
    std::atomic<int> numConnections { 0 };
};

// Content-Length counts UTF-8 bytes, not characters, to match what run() writes. A body of "{}"
// gives a length of 2.
juce::String httpResponse (int status, const juce::String& body)
{
    return "HTTP/1.0 " + juce::String (status) + " X\r\nContent-Type: application/json\r\nContent-Length: "
           + juce::String (body.getNumBytesAsUTF8()) + "\r\n\r\n" + body;
}

// Members are destroyed in reverse order, so the override goes before the store it points to, and
// the store before its folder.
struct TemporaryStore
{
    TemporaryStore() : store (folder.getFile().getChildFile ("Settings.xml")) {}
    juce::TemporaryFile folder;
    SettingsManager store;
    kd::ScopedEditorSettingsOverride useIt { &store };
};

// What one run of the check leaves behind, for a document, a stored version and
// whether the server can be reached.
TEST (NewsCheck, ServerAnswersTable)
{
    // A valid, newer record padded with 71680 characters, so that only its size can be the reason
    // for ignoring it.
    const auto big = "{\"storeVersion\": 9, \"link\": \"http://a.example/\", \"pad\": \"" + juce::String::repeatedString ("x", 70 * 1024) + "\"}";

    struct Case
    {
        const char* name;
        juce::String response; // empty: nothing listens
        int stored;            // -1: no key yet
        bool dots;
        int storedAfter; // -1: still no key
    };
    // The dots need a version above the stored one: 5 against 3 shows them and leaves 3 stored
    // until the news is read, while 5 or 2 against 5 changes nothing. With no key yet, a valid
    // version is stored without dots. A rejected document or a failed fetch leaves the store as it
    // was, even with a version of 9.
    const Case cases[] = {
        { "newer", httpResponse (200, R"({"storeVersion": 5, "link": "https://a.example/news"})"), 3, true, 3 },
        { "equal", httpResponse (200, R"({"storeVersion": 5, "link": "https://a.example/news"})"), 5, false, 5 },
        { "older", httpResponse (200, R"({"storeVersion": 2, "link": "https://a.example/news"})"), 5, false, 5 },
        { "first sight", httpResponse (200, R"({"storeVersion": 4, "link": "http://a.example/"})"), -1, false, 4 },
        { "malformed", httpResponse (200, R"({"storeVersion": "5", "link": 3)"), 3, false, 3 },
        { "negative version", httpResponse (200, R"({"storeVersion": -1, "link": "http://a.example/"})"), -1, false, -1 },
        { "link not web", httpResponse (200, R"({"storeVersion": 9, "link": "file:///etc/passwd"})"), 3, false, 3 },
        { "huge", httpResponse (200, big), 3, false, 3 },
        { "404", httpResponse (404, R"({"storeVersion": 9, "link": "http://a.example/"})"), 3, false, 3 },
        { "refused", {}, 3, false, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TemporaryStore store;
        // For -1 the key stays absent, which is a different case from a stored 0.
        if (c.stored >= 0)
            store.store.setInt (versionKey, c.stored);

        std::unique_ptr<NewsServer> server;
        juce::String address = "http://127.0.0.1:9/kd.json"; // discard port: nothing listens
        if (c.response.isNotEmpty())
        {
            server = std::make_unique<NewsServer> (c.response);
            address = server->address();
        }
        store.store.setString ("news-url", address);

        kd::test::FrameworkTestProcessor processor;
        kd::test::FrameworkTestEditor editor (processor);
        WebsiteNewsManager::checkWebsiteNewsAsync (editor.newsManager);

        ASSERT_TRUE (kd::test::pumpMessagesUntil ([&] { return processor.newsRequest.hasStarted(); }, 30000));
        // The outcome of this wait is not asserted here; the check on result below fails if time
        // ran out.
        kd::test::pumpMessagesUntil ([&] { return ! processor.newsRequest.result.valid(); }, 8000);
        kd::test::pumpMessagesFor (50);

        EXPECT_FALSE (processor.newsRequest.result.valid()); // the result was taken
        EXPECT_EQ (editor.dotsVisible, c.dots);
        EXPECT_EQ (store.store.hasValue (versionKey) ? store.store.getString (versionKey).getIntValue() : -1, c.storedAfter);

        // "See Our Products" stores the version seen and hides the dots.
        editor.burgerMenu.seeOurProductsItem.onClick = nullptr; // the browser is not wanted here
        editor.newsManager->markNewsRead();
        EXPECT_FALSE (editor.dotsVisible);
        // The one row that shows the dots carries version 5, so marking it read moves the store
        // from 3 to 5.
        if (c.dots)
        {
            EXPECT_EQ (store.store.getString (versionKey).getIntValue(), 5);
        }
    }
}

// With no address the check never touches the network, and "See Our Products"
// stores 1.
TEST (NewsCheck, NoAddressNoConnection)
{
    TemporaryStore store;
    // This server's address is never stored; it runs only so that its connection count can be
    // checked.
    NewsServer server (httpResponse (200, R"({"storeVersion": 5, "link": "http://a.example/"})"));

    kd::test::FrameworkTestProcessor processor;
    kd::test::FrameworkTestEditor editor (processor);
    WebsiteNewsManager::checkWebsiteNewsAsync (editor.newsManager);
    kd::test::pumpMessagesFor (800);

    EXPECT_FALSE (processor.newsRequest.hasStarted());
    EXPECT_EQ (server.connections(), 0);
    EXPECT_FALSE (store.store.hasValue (versionKey));

    editor.newsManager->markNewsRead();
    EXPECT_EQ (store.store.getString (versionKey), "1");
}

TEST (NewsCheck, HttpsAndOddAddressesAreRefused)
{
    kd::test::LogCapture log;
    for (const auto* address : { "https://a.example/kd.json", "ftp://a.example/kd.json", "file:///etc/passwd", "not a url" })
    {
        SCOPED_TRACE (address);
        NewsRequest request;
        EXPECT_FALSE (request.start (address));
        EXPECT_FALSE (request.hasStarted());
        EXPECT_FALSE (request.result.valid());
    }
    // One LogCapture spans the four addresses, so exactly one of them may log this line.
    EXPECT_EQ (log.count ("https is not available"), 1);
}

// Closing the editor before the check runs: the check does nothing at all.
TEST (NewsCheck, EditorClosedWithinHalfASecond)
{
    TemporaryStore store;
    NewsServer server (httpResponse (200, R"({"storeVersion": 5, "link": "http://a.example/"})"));
    store.store.setString ("news-url", server.address());

    kd::test::FrameworkTestProcessor processor;
    auto editor = std::make_unique<kd::test::FrameworkTestEditor> (processor);
    WebsiteNewsManager::checkWebsiteNewsAsync (editor->newsManager);
    kd::test::pumpMessagesFor (100);
    // The processor outlives the editor here, so its request can still be inspected after the
    // wait.
    editor.reset();
    kd::test::pumpMessagesFor (800);

    EXPECT_FALSE (processor.newsRequest.hasStarted());
    EXPECT_EQ (server.connections(), 0);
}

// A server that accepts and never answers: the message thread keeps running its
// timers while the fetch waits, and quitting (destroying the request) is prompt.
TEST (NewsCheck, NeverAnsweringServerBlocksNothing)
{
    TemporaryStore store;
    NewsServer server ({}, false);
    store.store.setString ("news-url", server.address());

    auto processor = std::make_unique<kd::test::FrameworkTestProcessor>();
    auto editor = std::make_unique<kd::test::FrameworkTestEditor> (*processor);
    WebsiteNewsManager::checkWebsiteNewsAsync (editor->newsManager);

    struct Ticker : juce::Timer
    {
        void timerCallback() override { ++ticks; }
        int ticks = 0;
    } ticker;
    ticker.startTimer (20);

    // Waiting for the connection first makes sure the ticks below are counted while the fetch is
    // under way.
    ASSERT_TRUE (kd::test::pumpMessagesUntil ([&] { return server.connections() == 1; }, 30000));
    const auto ticksBefore = ticker.ticks;
    kd::test::pumpMessagesFor (1000);
    // A 20 ms timer can tick about 50 times in the second pumped; asking for more than 25 leaves
    // room for a slow machine but still fails if the message thread stalls.
    EXPECT_GT (ticker.ticks - ticksBefore, 25);
    EXPECT_TRUE (processor->newsRequest.result.valid()); // still waiting for the server
    EXPECT_FALSE (editor->dotsVisible);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    // The editor was built on the processor, so it goes first. The server still holds the
    // connection open, so the time measured includes giving up a pending fetch.
    editor.reset();
    processor.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0);
}

TEST (NewsCheck, ParseAcceptsOnlyTheRecordShape)
{
    struct Case
    {
        const char* json;
        const char* link; // what the record keeps; nullptr: no record
        int version;
    };
    // A record needs a whole version number that fits an int and an http or https link: 0 passes,
    // while 7.5 and 99999999999 do not. An unknown member such as "x" is allowed, but an exponent
    // of ten digits in it rejects the document, even inside an array. Leading zeros do not count:
    // 000123456789 has nine digits that matter and passes.
    const Case cases[] = {
        { R"({"storeVersion": 0, "link": "http://a.example/x"})", "http://a.example/x", 0 },
        { R"({"storeVersion": 7, "link": "https://a.example/x?y=1&z=2"})", "https://a.example/x?y=1&z=2", 7 },
        { R"({"storeVersion": 7.5, "link": "https://a.example/x"})", nullptr, 0 },
        { R"({"storeVersion": 99999999999, "link": "https://a.example/x"})", nullptr, 0 },
        { R"({"storeVersion": 7})", nullptr, 0 },
        { R"({"link": "https://a.example/x"})", nullptr, 0 },
        { R"json({"storeVersion": 7, "link": "javascript:alert(1)"})json", nullptr, 0 },
        { R"([1, 2])", nullptr, 0 },
        // an exponent JUCE's number reader cannot add up; nine digits it can
        { R"({"storeVersion": 7, "link": "https://a.example/x", "x": 1e1234567890})", nullptr, 0 },
        { R"({"storeVersion": 7, "link": "https://a.example/x", "x": 1e-000123456789})", "https://a.example/x", 7 },
        { R"({"storeVersion": 7, "link": "https://a.example/x", "x": [0, -1e1234567890]})", nullptr, 0 },
        // digits inside a text are never read as a number
        { R"({"storeVersion": 7, "link": "https://a.example/36e6313747159384"})", "https://a.example/36e6313747159384", 7 },
        { "", nullptr, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        const auto record = NewsRequest::parse (c.json);
        ASSERT_EQ (record != nullptr, c.link != nullptr);
        // Rows that expect no record end here, so their version of 0 is never compared.
        if (record != nullptr)
        {
            EXPECT_EQ (record->link.toString (true), c.link);
            EXPECT_EQ (record->storeVersion, c.version);
        }
    }
}
} // namespace
