#pragma once

#include "processor/NewsRequest.h"

#include <functional>
#include <memory>

/*  The news dots. Half a second after the editor opens, the check starts the
    processor's news fetch (when the setting "news-url" names a document) and
    then looks at its result every quarter second until it is there, without
    ever waiting on the message thread. Each look holds only a weak pointer, so
    a closed editor ends the check.

    A record whose version is above the one stored under
    "last_store_version_checked" shows the dots; the first record ever seen is
    stored without dots. Message thread only. */
class WebsiteNewsManager
{
public:
    explicit WebsiteNewsManager (NewsRequest& request);

    static void checkWebsiteNewsAsync (std::shared_ptr<WebsiteNewsManager>& manager);

    // The record when the fetch has finished with one; empty otherwise. Sets
    // stillPending while a fetch is under way. Never waits.
    static std::unique_ptr<NewsRecord> takeResultIfReady (NewsRequest& request, bool& stillPending);

    // Compares a record with the stored version and shows the dots when it is newer.
    void handleRecord (std::unique_ptr<NewsRecord> record);

    // The user has seen the news: stores the version and hides the dots.
    void markNewsRead();

    std::function<void (bool)> setNotificationDotsVisible = [] (bool) {};
    double storeVersion = 1.0;
    NewsRequest* request;

    static constexpr int firstLookDelayMs = 500;
    static constexpr int lookAgainDelayMs = 250;

private:
    static void look (std::weak_ptr<WebsiteNewsManager> weak);
};
