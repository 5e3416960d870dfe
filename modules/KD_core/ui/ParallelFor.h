#pragma once

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace kd
{
// How many threads the picture rescaling may use: the machine's cores, at most 8.
inline int rescaleThreadCount() noexcept
{
    const auto cores = (int) std::thread::hardware_concurrency();
    return std::clamp (cores, 1, 8);
}

// Calls job (i) once for every i in [0, count), spread over up to maxThreads
// threads (the caller's among them), and returns when all have run. Jobs must
// be independent. Not for the audio thread: it starts threads.
template <typename Job>
void parallelFor (int count, int maxThreads, Job&& job)
{
    const auto threads = std::min (count, maxThreads);
    if (threads <= 1)
    {
        for (int i = 0; i < count; ++i)
            job (i);
        return;
    }

    std::atomic<int> next { 0 };
    auto worker = [&]
    {
        for (int i = next.fetch_add (1); i < count; i = next.fetch_add (1))
            job (i);
    };

    std::vector<std::thread> helpers;
    helpers.reserve ((size_t) (threads - 1));
    for (int t = 1; t < threads; ++t)
        helpers.emplace_back (worker);
    worker();
    for (auto& h : helpers)
        h.join();
}
} // namespace kd
