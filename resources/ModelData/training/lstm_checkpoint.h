// The trainer's weights (one LSTM layer and its linear output), their resumable
// binary checkpoint with the Adam state and the counters, and the raw float32
// streams the data is held in. Included once, by lstm_train.cpp.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// All weights sit in one flat vector, so Adam, the gradients and the checkpoint can walk them with
// a single index. Trainer::backward works out the same block offsets by itself, so a change of
// order here must be made there too.
struct Params
{
    int n = 0, h = 0;
    std::vector<float> all; // W_ih (4H x N), W_hh (4H x H), b_ih (4H), b_hh (4H), lin_w (H), lin_b (1)
    // Each block starts where the one before it ends. With n = 1 and h = 2 the offsets are 0, 8,
    // 24, 32, 40 and 42, and count gives 43. init may reallocate, so pointers taken earlier must
    // be fetched again.
    float* wih() { return all.data(); }
    float* whh() { return wih() + 4 * h * n; }
    float* bih() { return whh() + 4 * h * h; }
    float* bhh() { return bih() + 4 * h; }
    float* linw() { return bhh() + 4 * h; }
    float* linb() { return linw() + h; }
    static size_t count (int n, int h) { return (size_t) (4 * h * n + 4 * h * h + 8 * h + h + 1); }
    void init (int inputs, int hidden)
    {
        n = inputs, h = hidden;
        all.assign (count (n, h), 0.0f);
    }
};

// m and v are Adam's running moments, index for index with p.all. updates sets Adam's bias
// correction, so a resumed run needs it along with them.
struct Checkpoint
{
    Params p;
    std::vector<float> m, v;
    int64_t updates = 0, segments = 0;
    double seconds = 0;
};

constexpr int32_t magic = 0x4D54534C; // "LSTM"

// A wrong header leaves ck untouched; a file that ends early returns false with ck already partly
// overwritten.
bool load (const char* path, Checkpoint& ck)
{
    FILE* f = std::fopen (path, "rb");
    if (f == nullptr)
        return false;
    int32_t head[4];
    bool ok = std::fread (head, sizeof (head), 1, f) == 1 && head[0] == magic && head[1] == 1;
    if (ok)
    {
        ck.p.init (head[2], head[3]);
        const size_t count = ck.p.all.size();
        ck.m.assign (count, 0), ck.v.assign (count, 0);
        ok = std::fread (&ck.updates, 8, 1, f) == 1 && std::fread (&ck.segments, 8, 1, f) == 1
             && std::fread (&ck.seconds, 8, 1, f) == 1 && std::fread (ck.p.all.data(), 4, count, f) == count
             && std::fread (ck.m.data(), 4, count, f) == count && std::fread (ck.v.data(), 4, count, f) == count;
    }
    std::fclose (f);
    return ok;
}

bool save (const char* path, const Checkpoint& ck)
{
    // Writing beside the target and renaming last keeps the previous checkpoint when a write
    // fails.
    const std::string tmp = std::string (path) + ".tmp";
    FILE* f = std::fopen (tmp.c_str(), "wb");
    if (f == nullptr)
        return false;
    const int32_t head[4] = { magic, 1, ck.p.n, ck.p.h };
    const size_t count = ck.p.all.size();
    // Same order and widths as the reads in load.
    bool ok = std::fwrite (head, sizeof (head), 1, f) == 1 && std::fwrite (&ck.updates, 8, 1, f) == 1
              && std::fwrite (&ck.segments, 8, 1, f) == 1 && std::fwrite (&ck.seconds, 8, 1, f) == 1
              && std::fwrite (ck.p.all.data(), 4, count, f) == count && std::fwrite (ck.m.data(), 4, count, f) == count
              && std::fwrite (ck.v.data(), 4, count, f) == count;
    // fclose stands first so that it runs even after a failed write; flushing buffered data can
    // fail here too.
    ok = (std::fclose (f) == 0) && ok;
    return ok && std::rename (tmp.c_str(), path) == 0;
}

std::vector<float> readFloats (const std::string& path)
{
    std::vector<float> data;
    FILE* f = std::fopen (path.c_str(), "rb");
    if (f == nullptr)
    {
        std::fprintf (stderr, "cannot read %s\n", path.c_str());
        std::exit (2);
    }
    std::fseek (f, 0, SEEK_END);
    // Whole floats only: a 10-byte file yields 2 values.
    data.resize ((size_t) std::ftell (f) / 4);
    std::fseek (f, 0, SEEK_SET);
    if (std::fread (data.data(), 4, data.size(), f) != data.size())
        std::exit (2);
    std::fclose (f);
    return data;
}
} // namespace
