// Single-threaded LSTM trainer for the amp models: hand-written forward and
// backward passes (truncated backpropagation through time), Adam, resumable
// binary checkpoints. Built and driven by train.py; the Python side prepares
// the data, prunes the light models and exports the JSON files.
//
//   lstm_train train <ckpt> <list> <inputs> <hidden> <updates> <plan> <lr> <seed> <deadline-epoch-s>
//       list: lines "<conditioning> <input.f32> <target.f32>" (raw little-endian float32)
//       creates the checkpoint with "chrono" forget-gate biases when it does not exist
//   lstm_train eval <ckpt> <inputs> <hidden> <conditioning> <input.f32> <output.f32> [<stats.txt>]
//       runs one sequence from a zero state; stats: mean and deviation of every hidden unit
//   lstm_train gradcheck <inputs> <hidden>   prints loss and gradients of a tiny fixed case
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
constexpr int batchSize = 32, warmup = 4096, chunk = 1024, chunks = 8;
constexpr float preEmphasis = 0.85f;

struct Params
{
    int n = 0, h = 0;
    std::vector<float> all; // W_ih (4H x N), W_hh (4H x H), b_ih (4H), b_hh (4H), lin_w (H), lin_b (1)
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

struct Checkpoint
{
    Params p;
    std::vector<float> m, v;
    int64_t updates = 0, segments = 0;
    double seconds = 0;
};

constexpr int32_t magic = 0x4D54534C; // "LSTM"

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
    const std::string tmp = std::string (path) + ".tmp";
    FILE* f = std::fopen (tmp.c_str(), "wb");
    if (f == nullptr)
        return false;
    const int32_t head[4] = { magic, 1, ck.p.n, ck.p.h };
    const size_t count = ck.p.all.size();
    bool ok = std::fwrite (head, sizeof (head), 1, f) == 1 && std::fwrite (&ck.updates, 8, 1, f) == 1
              && std::fwrite (&ck.segments, 8, 1, f) == 1 && std::fwrite (&ck.seconds, 8, 1, f) == 1
              && std::fwrite (ck.p.all.data(), 4, count, f) == count && std::fwrite (ck.m.data(), 4, count, f) == count
              && std::fwrite (ck.v.data(), 4, count, f) == count;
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
    data.resize ((size_t) std::ftell (f) / 4);
    std::fseek (f, 0, SEEK_SET);
    if (std::fread (data.data(), 4, data.size(), f) != data.size())
        std::exit (2);
    std::fclose (f);
    return data;
}

inline float sigmoid (float z) { return 1.0f / (1.0f + std::exp (-z)); }

// The network over a batch, one step at a time, keeping what the backward pass needs.
struct Net
{
    Params& p;
    int n, h, g4;
    std::vector<float> whhT; // H x 4H, transposed recurrent weights for the forward pass
    std::vector<float> bias; // b_ih + b_hh

    explicit Net (Params& params) : p (params), n (params.n), h (params.h), g4 (4 * params.h) { refresh(); }

    void refresh()
    {
        whhT.assign ((size_t) (h * g4), 0);
        for (int r = 0; r < g4; ++r)
            for (int k = 0; k < h; ++k)
                whhT[(size_t) (k * g4 + r)] = p.whh()[r * h + k];
        bias.resize ((size_t) g4);
        for (int r = 0; r < g4; ++r)
            bias[(size_t) r] = p.bih()[r] + p.bhh()[r];
    }

    // one step for one batch item: x (n), hPrev, cPrev -> gates (i f g o, activated), c, tanh c, h; returns y
    float step (const float* x, const float* hPrev, const float* cPrev, float* gates, float* c, float* tc, float* hOut)
    {
        float z[4 * 64];
        for (int r = 0; r < g4; ++r)
            z[r] = bias[(size_t) r];
        for (int j = 0; j < n; ++j)
        {
            const float xj = x[j];
            const float* w = p.wih();
            for (int r = 0; r < g4; ++r)
                z[r] += w[r * n + j] * xj;
        }
        for (int k = 0; k < h; ++k)
        {
            const float hk = hPrev[k];
            const float* w = whhT.data() + k * g4;
            for (int r = 0; r < g4; ++r)
                z[r] += w[r] * hk;
        }
        float y = p.linb()[0];
        for (int j = 0; j < h; ++j)
        {
            const float i = sigmoid (z[j]), f = sigmoid (z[h + j]), g = std::tanh (z[2 * h + j]), o = sigmoid (z[3 * h + j]);
            gates[j] = i, gates[h + j] = f, gates[2 * h + j] = g, gates[3 * h + j] = o;
            c[j] = f * cPrev[j] + i * g;
            tc[j] = std::tanh (c[j]);
            hOut[j] = o * tc[j];
            y += p.linw()[j] * hOut[j];
        }
        return y;
    }
};

struct Source
{
    float conditioning;
    std::vector<float> u, y;
};

// Loss of one chunk and its gradient with respect to the outputs.
double chunkLoss (const std::vector<float>& pred, const std::vector<float>& tgt, int steps, int batch, std::vector<float>& dy)
{
    // pred/tgt laid out [t * batch + b]
    double energy = 1e-10, err = 0, meanErr = 0, meanSq = 0;
    std::vector<double> e ((size_t) (steps * batch), 0.0);
    for (int t = 0; t < steps; ++t)
        for (int b = 0; b < batch; ++b)
        {
            const size_t at = (size_t) (t * batch + b);
            meanErr += (double) pred[at] - tgt[at];
            meanSq += (double) tgt[at] * tgt[at];
            if (t == 0)
                continue;
            const size_t prev = at - (size_t) batch;
            const double pe = (double) pred[at] - preEmphasis * pred[prev];
            const double te = (double) tgt[at] - preEmphasis * tgt[prev];
            e[at] = pe - te;
            err += e[at] * e[at];
            energy += te * te;
        }
    const double total = (double) steps * batch;
    meanErr /= total;
    meanSq = meanSq / total + 1e-10;
    const double loss = err / energy + meanErr * meanErr / meanSq;
    dy.assign ((size_t) (steps * batch), 0.0f);
    for (int t = 0; t < steps; ++t)
        for (int b = 0; b < batch; ++b)
        {
            const size_t at = (size_t) (t * batch + b);
            double d = 2.0 * e[at];
            if (t + 1 < steps)
                d -= 2.0 * preEmphasis * e[at + (size_t) batch];
            d /= energy;
            d += 2.0 * meanErr / meanSq / total;
            dy[at] = (float) d;
        }
    return loss;
}

struct Trainer
{
    Checkpoint& ck;
    Net net;
    int n, h, g4, batch;
    std::vector<float> grad;
    // caches for one chunk: [t][b][...]
    std::vector<float> xs, gates, cs, tcs, hs, ys;
    std::vector<float> h0, c0; // state entering the chunk [b][h]

    Trainer (Checkpoint& checkpoint, int batchItems)
        : ck (checkpoint), net (checkpoint.p), n (checkpoint.p.n), h (checkpoint.p.h), g4 (4 * checkpoint.p.h), batch (batchItems)
    {
        grad.assign (ck.p.all.size(), 0);
        h0.assign ((size_t) (batch * h), 0), c0.assign ((size_t) (batch * h), 0);
    }

    // forward over steps with inputs x [t][b][n], starting from h0/c0, caching; leaves final state in h0/c0 copies
    void forward (const float* x, int steps, bool cache)
    {
        if (cache)
        {
            xs.assign (x, x + (size_t) (steps * batch * n));
            gates.resize ((size_t) (steps * batch * g4));
            cs.resize ((size_t) (steps * batch * h));
            tcs.resize (cs.size());
            hs.resize (cs.size());
            ys.resize ((size_t) (steps * batch));
        }
        std::vector<float> hPrev (h0), cPrev (c0), hNew ((size_t) (batch * h)), cNew ((size_t) (batch * h)), tc ((size_t) h), gbuf ((size_t) g4);
        for (int t = 0; t < steps; ++t)
        {
            for (int b = 0; b < batch; ++b)
            {
                const size_t sb = (size_t) (t * batch + b);
                float* g = cache ? &gates[sb * (size_t) g4] : gbuf.data();
                float* tcp = cache ? &tcs[sb * (size_t) h] : tc.data();
                const float y = net.step (x + sb * (size_t) n, &hPrev[(size_t) (b * h)], &cPrev[(size_t) (b * h)], g,
                                          &cNew[(size_t) (b * h)], tcp, &hNew[(size_t) (b * h)]);
                if (cache)
                {
                    std::memcpy (&cs[sb * (size_t) h], &cNew[(size_t) (b * h)], sizeof (float) * (size_t) h);
                    std::memcpy (&hs[sb * (size_t) h], &hNew[(size_t) (b * h)], sizeof (float) * (size_t) h);
                    ys[sb] = y;
                }
            }
            std::swap (hPrev, hNew);
            std::swap (cPrev, cNew);
        }
        lastH = hPrev;
        lastC = cPrev;
    }
    std::vector<float> lastH, lastC;

    // gradients of the cached chunk for output gradients dy [t][b]
    void backward (const std::vector<float>& dy, int steps)
    {
        std::fill (grad.begin(), grad.end(), 0.0f);
        float* gWih = grad.data();
        float* gWhh = gWih + g4 * n;
        float* gBih = gWhh + g4 * h;
        float* gBhh = gBih + g4;
        float* gLinW = gBhh + g4;
        float* gLinB = gLinW + h;
        const float* whh = ck.p.whh();
        const float* linw = ck.p.linw();
        std::vector<float> dhNext ((size_t) (batch * h), 0), dcNext ((size_t) (batch * h), 0), dz ((size_t) g4);
        for (int t = steps - 1; t >= 0; --t)
            for (int b = 0; b < batch; ++b)
            {
                const size_t sb = (size_t) (t * batch + b);
                const float* g = &gates[sb * (size_t) g4];
                const float* hCur = &hs[sb * (size_t) h];
                const float* tc = &tcs[sb * (size_t) h];
                const float* cPrev = t > 0 ? &cs[(sb - (size_t) batch) * (size_t) h] : &c0[(size_t) (b * h)];
                const float* hPrev = t > 0 ? &hs[(sb - (size_t) batch) * (size_t) h] : &h0[(size_t) (b * h)];
                float* dhn = &dhNext[(size_t) (b * h)];
                float* dcn = &dcNext[(size_t) (b * h)];
                const float d = dy[sb];
                gLinB[0] += d;
                for (int j = 0; j < h; ++j)
                {
                    gLinW[j] += d * hCur[j];
                    const float dh = d * linw[j] + dhn[j];
                    const float i = g[j], f = g[h + j], gg = g[2 * h + j], o = g[3 * h + j];
                    const float dc = dh * o * (1.0f - tc[j] * tc[j]) + dcn[j];
                    dz[(size_t) j] = dc * gg * i * (1.0f - i);
                    dz[(size_t) (h + j)] = dc * cPrev[j] * f * (1.0f - f);
                    dz[(size_t) (2 * h + j)] = dc * i * (1.0f - gg * gg);
                    dz[(size_t) (3 * h + j)] = dh * tc[j] * o * (1.0f - o);
                    dcn[j] = dc * f;
                }
                const float* x = &xs[sb * (size_t) n];
                for (int j = 0; j < h; ++j)
                    dhn[j] = 0;
                for (int r = 0; r < g4; ++r)
                {
                    const float dzr = dz[(size_t) r];
                    gBih[r] += dzr;
                    for (int k = 0; k < n; ++k)
                        gWih[r * n + k] += dzr * x[k];
                    float* gw = gWhh + r * h;
                    const float* w = whh + r * h;
                    for (int k = 0; k < h; ++k)
                    {
                        gw[k] += dzr * hPrev[k];
                        dhn[k] += dzr * w[k];
                    }
                }
            }
        for (int r = 0; r < g4; ++r)
            gBhh[r] = gBih[r];
    }

    void adam (float lr)
    {
        double norm = 0;
        for (float g : grad)
            norm += (double) g * g;
        norm = std::sqrt (norm);
        const float scale = norm > 1.0 ? (float) (1.0 / norm) : 1.0f;
        ck.updates += 1;
        const double b1 = 0.9, b2 = 0.999;
        const double c1 = 1.0 - std::pow (b1, (double) ck.updates), c2 = 1.0 - std::pow (b2, (double) ck.updates);
        for (size_t i = 0; i < grad.size(); ++i)
        {
            const float g = grad[i] * scale;
            ck.m[i] = (float) (b1 * ck.m[i] + (1 - b1) * g);
            ck.v[i] = (float) (b2 * ck.v[i] + (1 - b2) * g * g);
            ck.p.all[i] -= (float) (lr * (ck.m[i] / c1) / (std::sqrt (ck.v[i] / c2) + 1e-8));
        }
        net.refresh();
    }
};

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

    Trainer trainer (ck, batchSize);
    std::mt19937_64 rng (seed * 1000003ull + (uint64_t) ck.updates);
    const auto started = std::chrono::steady_clock::now();
    const int64_t stopAt = ck.updates + slice;
    const int length = warmup + chunk * chunks;
    std::vector<float> x ((size_t) (length * batchSize * inputs)), tgt ((size_t) (length * batchSize));
    double lossSum = 0;
    int lossCount = 0;
    while (ck.updates < stopAt)
    {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        if (std::chrono::duration<double> (now).count() > deadline)
            break;
        for (int b = 0; b < batchSize; ++b)
        {
            const auto& s = sources[rng() % sources.size()];
            const size_t start = rng() % (s.u.size() - (size_t) length);
            for (int t = 0; t < length; ++t)
            {
                const size_t at = (size_t) (t * batchSize + b);
                x[at * (size_t) inputs] = s.u[start + (size_t) t];
                if (inputs == 2)
                    x[at * (size_t) inputs + 1] = s.conditioning;
                tgt[at] = s.y[start + (size_t) t];
            }
        }
        ck.segments += batchSize;
        std::fill (trainer.h0.begin(), trainer.h0.end(), 0.0f);
        std::fill (trainer.c0.begin(), trainer.c0.end(), 0.0f);
        trainer.forward (x.data(), warmup, false);
        trainer.h0 = trainer.lastH, trainer.c0 = trainer.lastC;
        for (int i = 0; i < chunks; ++i)
        {
            const size_t offset = (size_t) ((warmup + i * chunk) * batchSize);
            trainer.forward (x.data() + offset * (size_t) inputs, chunk, true);
            std::vector<float> chunkTarget (tgt.begin() + (long) offset, tgt.begin() + (long) (offset + (size_t) (chunk * batchSize)));
            std::vector<float> dy;
            const double loss = chunkLoss (trainer.ys, chunkTarget, chunk, batchSize, dy);
            trainer.backward (dy, chunk);
            const double progress = std::min (1.0, (double) ck.updates / (double) plan);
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
    Trainer trainer (ck, 1);
    std::vector<float> out (u.size());
    const int h = ck.p.h;
    std::vector<double> sum ((size_t) h, 0), sumSq ((size_t) h, 0);
    std::vector<float> hPrev ((size_t) h, 0), cPrev ((size_t) h, 0), hNew ((size_t) h), cNew ((size_t) h), tc ((size_t) h), g ((size_t) (4 * h));
    float x[2] = { 0, conditioning };
    for (size_t t = 0; t < u.size(); ++t)
    {
        x[0] = u[t];
        out[t] = trainer.net.step (x, hPrev.data(), cPrev.data(), g.data(), cNew.data(), tc.data(), hNew.data());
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
    const int steps = 16, batch = 3;
    Trainer trainer (ck, batch);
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
    if (command == "gradcheck")
        return gradcheck (argc, argv);
    return 1;
}
