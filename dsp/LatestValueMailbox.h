#pragma once

#include <array>
#include <atomic>

namespace kd
{
/*  Hands the latest value of a small copyable type from one writer thread to
    one reader thread without locks or allocation (a triple buffer). The reader
    sees every value whole, never half written; values published between two
    reads collapse into the latest one. */
template <typename T>
class LatestValueMailbox
{
public:
    /** Writer thread only. */
    void publish (const T& value) noexcept
    {
        slots[(size_t) writeIndex] = value;
        writeIndex = middle.exchange (writeIndex | freshBit, std::memory_order_acq_rel) & indexMask;
    }

    /** Reader thread only. Returns false, leaving `out` alone, when nothing new arrived. */
    bool fetch (T& out) noexcept
    {
        if ((middle.load (std::memory_order_acquire) & freshBit) == 0)
            return false;

        readIndex = middle.exchange (readIndex, std::memory_order_acq_rel) & indexMask;
        out = slots[(size_t) readIndex];
        return true;
    }

private:
    static constexpr int freshBit = 4;
    static constexpr int indexMask = 3;

    std::array<T, 3> slots {};
    std::atomic<int> middle { 1 };
    int writeIndex = 0; // owned by the writer
    int readIndex = 2;  // owned by the reader
};
} // namespace kd
