/*
 * Polls for a news record and compares its version with the one kept in the editor settings. A
 * delayed callback starts the fetch, then look reschedules itself until takeResultIfReady stops
 * reporting a pending result. handleRecord keeps a newer version in storeVersion, and markNewsRead
 * later writes that member back to the settings.
 */
#include "modules/KD_core/editor/WebsiteNewsManager.h"

#include "modules/KD_core/editor/EditorSettings.h"

#include <chrono>

namespace
{
const juce::String lastVersionKey { "last_store_version_checked" };
const juce::String newsUrlKey { "news-url" };
} // namespace

WebsiteNewsManager::WebsiteNewsManager (NewsRequest& requestToUse) : request (&requestToUse)
{
}

void WebsiteNewsManager::checkWebsiteNewsAsync (std::shared_ptr<WebsiteNewsManager>& manager)
{
    juce::Timer::callAfterDelay (firstLookDelayMs, [weak = std::weak_ptr<WebsiteNewsManager> (manager)]
    {
        auto self = weak.lock();
        if (self == nullptr)
            return;

        // No address, no network access.
        if (! self->request->hasStarted())
            if (auto* store = kd::getEditorSettings(); kd::isReadable (store))
                if (const auto address = store->getString (newsUrlKey).trim(); address.isNotEmpty())
                    self->request->start (address);

        // Runs even when no fetch was started; a request without a valid future then ends the
        // check.
        look (weak);
    });
}

void WebsiteNewsManager::look (std::weak_ptr<WebsiteNewsManager> weak)
{
    auto self = weak.lock();
    if (self == nullptr)
        return;

    bool pending = false;
    auto record = takeResultIfReady (*self->request, pending);
    if (pending)
    {
        juce::Timer::callAfterDelay (lookAgainDelayMs, [weak] { look (weak); });
        return;
    }

    if (record != nullptr)
        self->handleRecord (std::move (record));
}

std::unique_ptr<NewsRecord> WebsiteNewsManager::takeResultIfReady (NewsRequest& request, bool& stillPending)
{
    stillPending = false;
    auto& future = request.result;
    // Not valid also after get() has handed the record out, so each result is taken once; waiting
    // on such a future is undefined.
    if (! future.valid())
        return {};

    if (future.wait_for (std::chrono::seconds (0)) != std::future_status::ready)
    {
        stillPending = true;
        return {};
    }

    // A promise destroyed without a value makes get() throw future_error, which counts as no
    // record.
    try
    {
        return future.get();
    }
    catch (const std::future_error&)
    {
        return {};
    }
}

void WebsiteNewsManager::handleRecord (std::unique_ptr<NewsRecord> record)
{
    if (record == nullptr)
        return;

    auto* store = kd::getEditorSettings();
    if (! kd::isReadable (store))
        return;

    if (! store->hasValue (lastVersionKey))
    {
        store->setInt (lastVersionKey, record->storeVersion);
        return;
    }

    // With 7 stored, 8 shows the dots and 7 does not. The stored version stays as it is until
    // markNewsRead, so later checks can show the dots again.
    if (record->storeVersion > store->getString (lastVersionKey).getIntValue())
    {
        storeVersion = record->storeVersion;
        setNotificationDotsVisible (true);
    }
}

void WebsiteNewsManager::markNewsRead()
{
    if (auto* store = kd::getEditorSettings(); kd::isReadable (store))
    {
        // Never lowers what is stored: without a record this run, storeVersion is 1.
        auto version = (int) storeVersion;
        if (store->hasValue (lastVersionKey))
            version = juce::jmax (version, store->getString (lastVersionKey).getIntValue());
        store->setInt (lastVersionKey, version);
    }
    // The dots go even when the settings cannot be read.
    setNotificationDotsVisible (false);
}
