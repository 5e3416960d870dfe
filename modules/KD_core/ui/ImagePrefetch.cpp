/*
 * Decodes a batch of pictures on worker threads and hands each one over through a shared future.
 * prefetchResourceImages fills a queue, starts the workers and only then publishes the entries in
 * the process-wide store. takePrefetchedImage claims an entry under the store's lock but waits for
 * it outside, and releasePrefetchedImages empties the store before joining the threads.
 */
#include "modules/KD_core/ui/ImagePrefetch.h"
#include "modules/KD_core/ui/ImageAssets.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace
{
struct Entry
{
    std::string name;
    std::promise<juce::Image> promise;
    // Must stay declared after promise, which it is initialised from; get_future may be called
    // only once per promise.
    std::shared_future<juce::Image> decoded = promise.get_future().share();
    bool taken = false; // under the store's lock
};

using Entries = std::vector<std::shared_ptr<Entry>>;

struct Store
{
    ~Store() { joinAll (workers); } // a program that never released: its workers end before it does

    // Destroying a std::thread that is still joinable terminates the program, so each thread list
    // passes through here before it goes.
    static void joinAll (std::vector<std::thread>& threads)
    {
        for (auto& t : threads)
            if (t.joinable())
                t.join();
    }

    std::mutex lock;
    Entries entries;
    std::vector<std::thread> workers;
};

Store& store()
{
    static Store s;
    return s;
}

// The workers share one queue: each takes the next picture not yet begun.
struct Queue
{
    // Filled before the first worker starts and not changed afterwards, so workers read it without
    // a lock.
    Entries entries;
    std::atomic<size_t> next { 0 };

    void work()
    {
        // fetch_add gives each index to one worker, so no promise is set twice. With 3 entries and
        // 2 workers, 0, 1 and 2 are decoded, and 3 and 4 end the two loops.
        for (auto i = next.fetch_add (1); i < entries.size(); i = next.fetch_add (1))
        {
            auto& entry = *entries[i];
            try
            {
                entry.promise.set_value (decodeEmbeddedImage (entry.name.c_str()));
            }
            catch (...)
            {
                entry.promise.set_exception (std::current_exception()); // the taker decodes it itself
            }
        }
    }
};
} // namespace

void kd::prefetchResourceImages (const std::vector<const char*>& resourceNames, int maxThreads)
{
    // Also needed because assigning over joinable threads in the store would terminate the
    // program.
    releasePrefetchedImages();

    auto queue = std::make_shared<Queue>();
    for (const auto* name : resourceNames)
        if (name != nullptr)
        {
            auto entry = std::make_shared<Entry>();
            entry->name = name;
            queue->entries.push_back (std::move (entry));
        }

    // At least one thread but no more than there are pictures: 0 asked for 3 pictures gives 1, 8
    // gives 3, and an empty list gives none.
    const auto threads = std::min ((size_t) std::max (maxThreads, 1), queue->entries.size());
    std::vector<std::thread> workers;
    for (size_t t = 0; t < threads; ++t)
    {
        try
        {
            workers.emplace_back ([queue] { queue->work(); });
        }
        catch (const std::system_error&)
        {
            break; // fewer threads: those that started decode every picture
        }
    }

    // Publishing entries without a worker would leave their takers waiting forever.
    if (workers.empty())
        return; // no thread to be had: every lookup decodes for itself

    auto& s = store();
    const std::lock_guard<std::mutex> hold (s.lock);
    s.entries = queue->entries;
    s.workers = std::move (workers);
}

std::optional<juce::Image> kd::takePrefetchedImage (const char* resourceName)
{
    if (resourceName == nullptr)
        return std::nullopt;

    std::shared_future<juce::Image> decoded;
    {
        auto& s = store();
        const std::lock_guard<std::mutex> hold (s.lock);
        for (auto& entry : s.entries)
            if (! entry->taken && entry->name == resourceName)
            {
                // Claiming under the lock sends the next caller on to a second entry of the same
                // name, if there is one.
                entry->taken = true;
                decoded = entry->decoded;
                break;
            }
    }

    if (! decoded.valid())
        return std::nullopt;

    try
    {
        return decoded.get();
    }
    catch (...)
    {
        return std::nullopt;
    }
}

void kd::releasePrefetchedImages()
{
    std::vector<std::thread> workers;
    Entries entries;
    {
        auto& s = store();
        const std::lock_guard<std::mutex> hold (s.lock);
        // Swapped out under the lock but joined after it, so lookups aren't held up. The workers
        // are not cancelled: the join lasts until the whole queue is decoded.
        workers.swap (s.workers);
        entries.swap (s.entries);
    }
    Store::joinAll (workers);
}
