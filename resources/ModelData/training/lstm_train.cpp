// Single-threaded LSTM trainer for the amp models: hand-written forward and
// backward passes (truncated backpropagation through time), Adam, resumable
// binary checkpoints. Built and driven by train.py; the Python side prepares
// the data, prunes the light models and exports the JSON files.
//
//   lstm_train train <ckpt> <list> <inputs> <hidden> <updates> <plan> <lr> <seed> <deadline-epoch-s> [round-start
//                    [<silent streams> <offset> <noise> <weight>]]
//       list: lines "<conditioning> <input.f32> <target.f32>" (raw little-endian float32)
//       silent streams: that many of the 32 streams play silence (target: the offset) with
//       their gate sums jostled by noise of that deviation each sample, their error weighted
//       creates the checkpoint with "chrono" forget-gate biases when it does not exist
//   lstm_train eval <ckpt> <inputs> <hidden> <conditioning> <input.f32> <output.f32> [<stats.txt> [<cov.txt>]]
//       runs one sequence from a zero state; stats: mean and deviation of every hidden unit;
//       cov: second moments of the pre-emphasised hidden state (H x H)
//   lstm_train silence <ckpt> <steps> <record,steps,...> <conditioning>...
//       outputs and final hidden state at silence (double precision, exact activations)
//   lstm_train gradcheck <inputs> <hidden>   prints loss and gradients of a tiny fixed case
#include "lstm_checkpoint.h"
#include "lstm_passes.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
void chronoInit (Checkpoint& ck, int inputs, int hidden, unsigned seed)
{
    ck.p.init (inputs, hidden);
    std::mt19937 rng (seed);
    const float scale = 1.0f / std::sqrt ((float) hidden);
    std::uniform_real_distribution<float> w (-scale, scale), t (0.0f, 1.0f);
    for (auto& v : ck.p.all)
        v = w (rng);
    for (int r = 0; r < 4 * hidden; ++r)
        ck.p.bih()[r] = 0, ck.p.bhh()[r] = 0;
    // "chrono" forget and input gates (log-uniform memory of 1 to 3000 samples) on
    // the first half of the units, for the slow parts (bias shift, sag); the other
    // half starts open (forget bias 1, input bias 0) so the fast response is learnt
    // from the first updates.
    for (int j = 0; j < hidden; ++j)
    {
        if (j < hidden / 2)
        {
            const float forget = std::log (1.0f + t (rng) * (3000.0f - 2.0f));
            ck.p.bih()[hidden + j] = forget;
            ck.p.bih()[j] = -forget;
        }
        else
        {
            ck.p.bih()[hidden + j] = 1.0f;
        }
    }
    ck.m.assign (ck.p.all.size(), 0);
    ck.v.assign (ck.p.all.size(), 0);
}

int train (int argc, char** argv)
{
    if (argc < 11)
        return 1;
    const char* ckPath = argv[2];
    const int inputs = std::atoi (argv[4]), hidden = std::atoi (argv[5]);
    const int64_t slice = std::atoll (argv[6]), plan = std::atoll (argv[7]);
    const double lr0 = std::atof (argv[8]);
    const unsigned seed = (unsigned) std::atoi (argv[9]);
    const double deadline = std::atof (argv[10]);
    // optional: the update count at which this round's learning-rate schedule starts
    // (a warm restart when the targets change), 0 for one schedule over the whole plan
    const int64_t roundStart = argc > 11 ? std::atoll (argv[11]) : 0;
    // optional: streams that play silence, so the network learns to rest on the engine's
    // offset, settle quickly and stay still there in single precision (see Trainer::noise)
    const int silentStreams = argc > 15 ? std::min (std::atoi (argv[12]), batchSize / 2) : 0;
    const float silentOffset = argc > 15 ? (float) std::atof (argv[13]) : 0.0f;
    const float silentNoise = argc > 15 ? (float) std::atof (argv[14]) : 0.0f;
    const float silentWeight = argc > 15 ? (float) std::atof (argv[15]) : 1.0f;

    std::vector<Source> sources;
    {
        FILE* f = std::fopen (argv[3], "r");
        char u[1024], y[1024];
        float c;
        while (f != nullptr && std::fscanf (f, "%f %1023s %1023s", &c, u, y) == 3)
            sources.push_back ({ c, readFloats (u), readFloats (y) });
        if (f != nullptr)
            std::fclose (f);
    }
    if (sources.empty())
        return 3;

    Checkpoint ck;
    if (! load (ckPath, ck))
        chronoInit (ck, inputs, hidden, seed);
    if (ck.p.n != inputs || ck.p.h != hidden)
        return 4;

    Trainer<batchSize / 8> trainer (ck);
    // the last silentStreams streams of the batch are the silent ones
    std::vector<float> laneWeight ((size_t) batchSize, 1.0f);
    trainer.noise.assign ((size_t) batchSize, 0.0f);
    for (int b = batchSize - silentStreams; b < batchSize; ++b)
        laneWeight[(size_t) b] = silentWeight, trainer.noise[(size_t) b] = silentNoise;
    trainer.noiseRng.seed (seed + (unsigned) ck.updates);
    std::mt19937_64 rng (seed * 1000003ull + (uint64_t) ck.updates);
    const auto started = std::chrono::steady_clock::now();
    const int64_t stopAt = ck.updates + slice;
    const int length = warmup + chunk * chunks;
    // Consecutive batches continue the same streams, so the network also learns to
    // stay sound over about a second of playing (a cell state that creeps over long
    // sequences latches the output); only the first batch of a run of streams warms up.
    const size_t streamLength = (size_t) (warmup + chunk * chunks * batchesPerStream);
    std::vector<size_t> streamSource ((size_t) batchSize), streamAt ((size_t) batchSize);
    int64_t batchIndex = 0;
    std::vector<float> x ((size_t) (length * batchSize * inputs)), tgt ((size_t) (length * batchSize));
    double lossSum = 0;
    int lossCount = 0;
    while (ck.updates < stopAt)
    {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        if (std::chrono::duration<double> (now).count() > deadline)
            break;
        const bool fresh = batchIndex++ % batchesPerStream == 0;
        const int steps = fresh ? length : chunk * chunks;
        for (int b = 0; b < batchSize; ++b)
        {
            if (fresh)
            {
                streamSource[(size_t) b] = rng() % sources.size();
                const auto& s = sources[streamSource[(size_t) b]];
                streamAt[(size_t) b] = rng() % (s.u.size() - std::min (s.u.size() - 1, streamLength));
            }
            const auto& s = sources[streamSource[(size_t) b]];
            const size_t start = std::min (streamAt[(size_t) b], s.u.size() - (size_t) steps);
            const bool silent = b >= batchSize - silentStreams;
            for (int t = 0; t < steps; ++t)
            {
                const size_t at = (size_t) (t * batchSize + b);
                x[(size_t) (t * inputs * batchSize + b)] = silent ? 0.0f : s.u[start + (size_t) t];
                if (inputs == 2)
                    x[(size_t) ((t * inputs + 1) * batchSize + b)] = s.conditioning;
                tgt[at] = silent ? silentOffset : s.y[start + (size_t) t];
            }
            streamAt[(size_t) b] = start + (size_t) steps;
        }
        ck.segments += batchSize;
        if (fresh)
        {
            std::fill (trainer.h0.begin(), trainer.h0.end(), 0.0f);
            std::fill (trainer.c0.begin(), trainer.c0.end(), 0.0f);
            trainer.forward (x.data(), warmup, false);
            trainer.h0 = trainer.lastH, trainer.c0 = trainer.lastC;
        }
        for (int i = 0; i < chunks; ++i)
        {
            const size_t offset = (size_t) (((fresh ? warmup : 0) + i * chunk) * batchSize);
            trainer.forward (x.data() + offset * (size_t) inputs, chunk, true);
            std::vector<float> chunkTarget (tgt.begin() + (long) offset, tgt.begin() + (long) (offset + (size_t) (chunk * batchSize)));
            std::vector<float> dy;
            const double loss = chunkLoss (trainer.ys, chunkTarget, chunk, batchSize, dy, laneWeight);
            trainer.backward (dy, chunk);
            const double progress = std::min (1.0, (double) (ck.updates - roundStart)
                                                        / (double) std::max<int64_t> (1, plan - roundStart));
            const double lr = std::max (lr0 * 0.5 * (1.0 + std::cos (M_PI * progress)), lr0 * 0.02);
            trainer.adam ((float) lr);
            trainer.h0 = trainer.lastH, trainer.c0 = trainer.lastC;
            if (std::isfinite (loss))
                lossSum += loss, ++lossCount;
        }
    }
    ck.seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    if (! save (ckPath, ck))
        return 5;
    std::printf ("updates %lld loss %.6g\n", (long long) ck.updates, lossCount > 0 ? lossSum / lossCount : -1.0);
    return 0;
}

int eval (int argc, char** argv)
{
    if (argc < 8)
        return 1;
    Checkpoint ck;
    if (! load (argv[2], ck))
        return 2;
    const int inputs = std::atoi (argv[3]);
    const float conditioning = (float) std::atof (argv[5]);
    const auto u = readFloats (argv[6]);
    Net net (ck.p);
    std::vector<float> out (u.size());
    const int h = ck.p.h;
    std::vector<double> sum ((size_t) h, 0), sumSq ((size_t) h, 0), cov (argc > 9 ? (size_t) (h * h) : 0, 0), d ((size_t) h);
    std::vector<float> hPrev ((size_t) h, 0), cPrev ((size_t) h, 0), hNew ((size_t) h), cNew ((size_t) h), tc ((size_t) h), g ((size_t) (4 * h));
    float x[2] = { 0, conditioning };
    for (size_t t = 0; t < u.size(); ++t)
    {
        x[0] = u[t];
        out[t] = net.step (x, hPrev.data(), cPrev.data(), g.data(), cNew.data(), tc.data(), hNew.data());
        if (! cov.empty())
        {
            // second moments of the pre-emphasised hidden state (what an output-weight change adds to the ESR)
            for (int j = 0; j < h; ++j)
                d[(size_t) j] = (double) hNew[(size_t) j] - preEmphasis * hPrev[(size_t) j];
            for (int j = 0; j < h; ++j)
                for (int k = 0; k < h; ++k)
                    cov[(size_t) (j * h + k)] += d[(size_t) j] * d[(size_t) k];
        }
        std::swap (hPrev, hNew), std::swap (cPrev, cNew);
        for (int j = 0; j < h; ++j)
            sum[(size_t) j] += hPrev[(size_t) j], sumSq[(size_t) j] += (double) hPrev[(size_t) j] * hPrev[(size_t) j];
    }
    (void) inputs;
    FILE* f = std::fopen (argv[7], "wb");
    if (f == nullptr || std::fwrite (out.data(), 4, out.size(), f) != out.size())
        return 3;
    std::fclose (f);
    if (argc > 8)
    {
        FILE* s = std::fopen (argv[8], "w");
        for (int j = 0; j < h; ++j)
        {
            const double mean = sum[(size_t) j] / (double) u.size();
            std::fprintf (s, "%.9g %.9g\n", mean, std::sqrt (std::max (0.0, sumSq[(size_t) j] / (double) u.size() - mean * mean)));
        }
        std::fclose (s);
    }
    if (argc > 9)
    {
        FILE* s = std::fopen (argv[9], "w");
        for (int j = 0; j < h; ++j, std::fprintf (s, "\n"))
            for (int k = 0; k < h; ++k)
                std::fprintf (s, "%.9g ", cov[(size_t) (j * h + k)] / (double) u.size());
        std::fclose (s);
    }
    return 0;
}

// The network at silence, in double precision with exact activations: for each
// conditioning value, `steps` samples of zero input from a zero state. Prints one
// line per conditioning value: the outputs after each recorded step count, then
// the final hidden state.
int silence (int argc, char** argv)
{
    if (argc < 6)
        return 1;
    Checkpoint ck;
    if (! load (argv[2], ck))
        return 2;
    const int steps = std::atoi (argv[3]);
    std::vector<int> record;
    for (const char* at = argv[4]; *at != 0;)
    {
        char* end = nullptr;
        record.push_back ((int) std::strtol (at, &end, 10));
        at = *end == ',' ? end + 1 : end;
    }
    const int n = ck.p.n, h = ck.p.h, g4 = 4 * h;
    std::vector<double> wh ((size_t) (g4 * h)), z ((size_t) g4), hid ((size_t) h), cell ((size_t) h);
    for (size_t i = 0; i < wh.size(); ++i)
        wh[i] = ck.p.whh()[i];
    for (int a = 5; a < argc; ++a)
    {
        const double conditioning = std::atof (argv[a]);
        std::fill (hid.begin(), hid.end(), 0.0), std::fill (cell.begin(), cell.end(), 0.0);
        std::vector<double> bias ((size_t) g4);
        for (int r = 0; r < g4; ++r)
            bias[(size_t) r] = (double) ck.p.bih()[r] + (double) ck.p.bhh()[r] + (n == 2 ? (double) ck.p.wih()[r * n + 1] * conditioning : 0.0);
        size_t next = 0;
        for (int t = 1; t <= steps; ++t)
        {
            for (int r = 0; r < g4; ++r)
            {
                double sum = bias[(size_t) r];
                const double* w = &wh[(size_t) (r * h)];
                for (int k = 0; k < h; ++k)
                    sum += w[k] * hid[(size_t) k];
                z[(size_t) r] = sum;
            }
            double y = ck.p.linb()[0];
            for (int j = 0; j < h; ++j)
            {
                const auto sig = [] (double v) { return 1.0 / (1.0 + std::exp (-v)); };
                const double i = sig (z[(size_t) j]), f = sig (z[(size_t) (h + j)]), g = std::tanh (z[(size_t) (2 * h + j)]);
                const double o = sig (z[(size_t) (3 * h + j)]);
                cell[(size_t) j] = f * cell[(size_t) j] + i * g;
                hid[(size_t) j] = o * std::tanh (cell[(size_t) j]);
                y += (double) ck.p.linw()[j] * hid[(size_t) j];
            }
            if (next < record.size() && record[next] == t)
                std::printf ("%.17g ", y), ++next;
        }
        for (int j = 0; j < h; ++j)
            std::printf ("%.17g ", hid[(size_t) j]);
        std::printf ("\n");
    }
    return 0;
}

// Loss and gradients for a tiny deterministic case, to compare with autograd.
int gradcheck (int argc, char** argv)
{
    if (argc < 4)
        return 1;
    const int inputs = std::atoi (argv[2]), hidden = std::atoi (argv[3]);
    Checkpoint ck;
    chronoInit (ck, inputs, hidden, 3);
    const int steps = 16, batch = 8;
    Trainer<1> trainer (ck); // layouts [step][row][batch item]
    std::vector<float> x ((size_t) (steps * batch * inputs)), tgt ((size_t) (steps * batch));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin (0.37f * (float) i);
    for (size_t i = 0; i < tgt.size(); ++i)
        tgt[i] = 0.3f * std::cos (0.23f * (float) i);
    for (size_t i = 0; i < trainer.h0.size(); ++i)
        trainer.h0[i] = 0.1f * std::sin ((float) i), trainer.c0[i] = 0.2f * std::cos ((float) i);
    trainer.forward (x.data(), steps, true);
    std::vector<float> dy;
    const double loss = chunkLoss (trainer.ys, tgt, steps, batch, dy);
    trainer.backward (dy, steps);
    std::printf ("%.9g\n", loss);
    for (float v : ck.p.all)
        std::printf ("%.9g ", v);
    std::printf ("\n");
    for (float g : trainer.grad)
        std::printf ("%.9g ", g);
    std::printf ("\n");
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
        return 1;
    const std::string command = argv[1];
    if (command == "train")
        return train (argc, argv);
    if (command == "eval")
        return eval (argc, argv);
    if (command == "silence")
        return silence (argc, argv);
    if (command == "gradcheck")
        return gradcheck (argc, argv);
    return 1;
}
