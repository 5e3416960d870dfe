// The trainer's passes: the recipe's batch shape and loss (pre-emphasised ESR,
// a DC term and the alias band), the scalar network used for evaluation and the
// forward and backward passes over a batch held in vector lanes, with Adam.
// Included once, by lstm_train.cpp, after lstm_checkpoint.h.
#pragma once

#include "lstm_checkpoint.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace
{
constexpr int batchSize = 32, warmup = 4096, chunk = 1024, chunks = 8;
constexpr int batchesPerStream = 12;
constexpr float preEmphasis = 0.85f;
// Alias band: a 13-tap high-pass (Blackman-windowed, -6 dB at 27 kHz, -18 dB at 19.5 kHz,
// under -58 dB below 10 kHz at 96 kHz). The amp DSP's resampler folds what a model
// makes between 24 and 48 kHz back into the audio band, where it is heard as aliasing;
// the pre-emphasised ESR hardly sees that content (it carries a tiny share of the
// energy), so the error filtered to this band is added again with a large weight.
constexpr int aliasTaps = 13;
constexpr double aliasFir[aliasTaps] = { 0.00095081, -0.00319994, -0.0133199, 0.04051895, 0.04349313,
                                         -0.287396, 0.43759794, -0.287396, 0.04349313, 0.04051895,
                                         -0.0133199, -0.00319994, 0.00095081 };
constexpr double aliasWeight = 100.0;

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
// laneWeight (one per batch item, or empty for all 1) weights an item's error.
double chunkLoss (const std::vector<float>& pred, const std::vector<float>& tgt, int steps, int batch, std::vector<float>& dy,
                  const std::vector<float>& laneWeight = {})
{
    const auto weightOf = [&laneWeight] (int b) { return laneWeight.empty() ? 1.0 : (double) laneWeight[(size_t) b]; };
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
            err += weightOf (b) * e[at] * e[at];
            energy += te * te;
        }
    // error in the alias band, where the chunk holds the filter's whole history
    std::vector<double> dAlias ((size_t) (steps * batch), 0.0);
    double aliasErr = 0;
    for (int t = aliasTaps - 1; t < steps; ++t)
        for (int b = 0; b < batch; ++b)
        {
            double ea = 0;
            for (int k = 0; k < aliasTaps; ++k)
            {
                const size_t at = (size_t) ((t - k) * batch + b);
                ea += aliasFir[k] * ((double) pred[at] - tgt[at]);
            }
            aliasErr += weightOf (b) * ea * ea;
            for (int k = 0; k < aliasTaps; ++k)
                dAlias[(size_t) ((t - k) * batch + b)] += 2.0 * aliasWeight * weightOf (b) * ea * aliasFir[k];
        }
    const double total = (double) steps * batch;
    meanErr /= total;
    meanSq = meanSq / total + 1e-10;
    const double loss = (err + aliasWeight * aliasErr) / energy + meanErr * meanErr / meanSq;
    dy.assign ((size_t) (steps * batch), 0.0f);
    for (int t = 0; t < steps; ++t)
        for (int b = 0; b < batch; ++b)
        {
            const size_t at = (size_t) (t * batch + b);
            double d = 2.0 * weightOf (b) * e[at] + dAlias[at];
            if (t + 1 < steps)
                d -= 2.0 * weightOf (b) * preEmphasis * e[at + (size_t) batch];
            d /= energy;
            d += 2.0 * meanErr / meanSq / total;
            dy[at] = (float) d;
        }
    return loss;
}

// Eight single-precision lanes (GCC vector extension): the batch runs in the
// lanes, so every step is a small matrix product with the batch innermost.
typedef float v8 __attribute__ ((vector_size (32)));
typedef int32_t v8i __attribute__ ((vector_size (32)));

inline v8 splat (float x) { return v8 {} + x; }
inline v8 load8 (const float* p)
{
    v8 v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}
inline void store8 (float* p, v8 v) { std::memcpy (p, &v, sizeof (v)); }
inline float sum8 (v8 v) { return ((v[0] + v[1]) + (v[2] + v[3])) + ((v[4] + v[5]) + (v[6] + v[7])); }

// exp over eight lanes (Cephes polynomial, relative error about 2e-7 for -87 < x < 88)
inline v8 exp8 (v8 x)
{
    x = x > 88.0f ? splat (88.0f) : x;
    x = x < -87.0f ? splat (-87.0f) : x;
    const v8 fx = x * 1.44269504088896341f + 0.5f;
    v8 n = __builtin_convertvector (__builtin_convertvector (fx, v8i), v8);
    n = n > fx ? n - 1.0f : n;
    const v8 r = x - n * 0.693359375f + n * 2.12194440e-4f;
    v8 p = splat (1.9875691500e-4f);
    p = p * r + 1.3981999507e-3f;
    p = p * r + 8.3334519073e-3f;
    p = p * r + 4.1665795894e-2f;
    p = p * r + 1.6666665459e-1f;
    p = p * r + 5.0000001201e-1f;
    p = p * r * r + r + 1.0f;
    const v8i bits = (__builtin_convertvector (n, v8i) + 127) << 23;
    v8 scale;
    std::memcpy (&scale, &bits, sizeof (scale));
    return p * scale;
}
inline v8 sigmoid8 (v8 z) { return 1.0f / (1.0f + exp8 (-z)); }
inline v8 tanh8 (v8 z) { return 2.0f / (1.0f + exp8 (-2.0f * z)) - 1.0f; }

// Forward and backward passes over a batch of B = 8 * NB sequences, laid out
// [step][row][batch item]; gradients are summed per lane and reduced at the end.
template <int NB>
struct Trainer
{
    static constexpr int B = 8 * NB;
    Checkpoint& ck;
    int n, h, g4;
    std::vector<float> grad, lanes; // lanes: 8 partial sums per parameter
    std::vector<float> whhT;        // H x 4H, for the backward pass
    std::vector<float> xs, gates, cs, tcs, hs, ys;
    std::vector<float> h0, c0, lastH, lastC, dz, dhNext, dcNext;
    std::vector<float> ringG, ringC, ringT, ringH;
    // Deviation of the noise added to each batch item's gate sums at every step (0: none).
    // On silent streams it stands for the single-precision engine, whose sums of 50 and more
    // rounded products and approximated activations are off by about 1e-7 to 1e-6: a network
    // whose state at silence has slow, barely damped modes that reach the output turns those
    // errors into a wandering output; with the noise the loss sees it.
    std::vector<float> noise;
    std::mt19937 noiseRng { 12345u };
    std::normal_distribution<float> normal { 0.0f, 1.0f };

    void jostle (v8& sums, int v)
    {
        for (int l = 0; l < 8 && ! noise.empty(); ++l)
            if (const float s = noise[(size_t) (8 * v + l)]; s > 0.0f)
                sums[l] += s * normal (noiseRng);
    }

    explicit Trainer (Checkpoint& checkpoint)
        : ck (checkpoint), n (checkpoint.p.n), h (checkpoint.p.h), g4 (4 * checkpoint.p.h)
    {
        grad.assign (ck.p.all.size(), 0);
        lanes.assign (ck.p.all.size() * 8, 0);
        h0.assign ((size_t) (h * B), 0), c0.assign ((size_t) (h * B), 0);
        dz.assign ((size_t) (g4 * B), 0);
        ringG.assign ((size_t) (g4 * B), 0), ringT.assign ((size_t) (h * B), 0);
        ringC.assign ((size_t) (2 * h * B), 0), ringH.assign ((size_t) (2 * h * B), 0);
    }

    // one step for the whole batch: x [n][B], state in hp/cp [h][B]; gates [4H][B] activated
    float step (const float* x, const float* hp, const float* cp, float* g, float* c, float* tc, float* hOut, float* y)
    {
        const float* wih = ck.p.wih();
        const float* whh = ck.p.whh();
        const float* bih = ck.p.bih();
        const float* bhh = ck.p.bhh();
        for (int r = 0; r < g4; ++r)
        {
            v8 a[NB];
            for (int v = 0; v < NB; ++v)
                a[v] = splat (bih[r] + bhh[r]);
            for (int j = 0; j < n; ++j)
            {
                const v8 w = splat (wih[r * n + j]);
                for (int v = 0; v < NB; ++v)
                    a[v] += w * load8 (x + j * B + 8 * v);
            }
            const float* wr = whh + r * h;
            for (int k = 0; k < h; ++k)
            {
                const v8 w = splat (wr[k]);
                const float* hk = hp + k * B;
                for (int v = 0; v < NB; ++v)
                    a[v] += w * load8 (hk + 8 * v);
            }
            for (int v = 0; v < NB; ++v)
            {
                jostle (a[v], v);
                store8 (g + r * B + 8 * v, a[v]);
            }
        }
        v8 out[NB];
        for (int v = 0; v < NB; ++v)
            out[v] = splat (ck.p.linb()[0]);
        for (int j = 0; j < h; ++j)
        {
            const v8 lw = splat (ck.p.linw()[j]);
            for (int v = 0; v < NB; ++v)
            {
                const int o = j * B + 8 * v;
                const v8 i = sigmoid8 (load8 (g + o)), f = sigmoid8 (load8 (g + h * B + o));
                const v8 gg = tanh8 (load8 (g + 2 * h * B + o)), og = sigmoid8 (load8 (g + 3 * h * B + o));
                store8 (g + o, i), store8 (g + h * B + o, f), store8 (g + 2 * h * B + o, gg), store8 (g + 3 * h * B + o, og);
                const v8 cc = f * load8 (cp + o) + i * gg;
                const v8 t = tanh8 (cc);
                store8 (c + o, cc), store8 (tc + o, t);
                const v8 hh = og * t;
                store8 (hOut + o, hh);
                out[v] += lw * hh;
            }
        }
        for (int v = 0; v < NB; ++v)
            store8 (y + 8 * v, out[v]);
        return 0.0f;
    }

    // forward over steps with inputs x [t][n][B] from h0/c0; caches everything when asked;
    // leaves the final state in lastH/lastC
    void forward (const float* x, int steps, bool cache)
    {
        const size_t hb = (size_t) (h * B);
        if (cache)
        {
            xs.assign (x, x + (size_t) (steps * n * B));
            gates.resize ((size_t) steps * (size_t) (g4 * B));
            cs.resize ((size_t) steps * hb), tcs.resize (cs.size()), hs.resize (cs.size());
            ys.resize ((size_t) (steps * B));
        }
        float yScratch[B];
        for (int t = 0; t < steps; ++t)
        {
            const float* hp = t == 0 ? h0.data() : (cache ? &hs[(size_t) (t - 1) * hb] : &ringH[(size_t) ((t - 1) & 1) * hb]);
            const float* cp = t == 0 ? c0.data() : (cache ? &cs[(size_t) (t - 1) * hb] : &ringC[(size_t) ((t - 1) & 1) * hb]);
            if (cache)
                step (x + (size_t) (t * n * B), hp, cp, &gates[(size_t) t * (size_t) (g4 * B)], &cs[(size_t) t * hb],
                      &tcs[(size_t) t * hb], &hs[(size_t) t * hb], &ys[(size_t) (t * B)]);
            else
                step (x + (size_t) (t * n * B), hp, cp, ringG.data(), &ringC[(size_t) (t & 1) * hb], ringT.data(),
                      &ringH[(size_t) (t & 1) * hb], yScratch);
        }
        if (steps == 0)
            lastH = h0, lastC = c0;
        else if (cache)
            lastH.assign (hs.end() - (long) hb, hs.end()), lastC.assign (cs.end() - (long) hb, cs.end());
        else
        {
            const size_t last = (size_t) ((steps - 1) & 1) * hb;
            lastH.assign (ringH.begin() + (long) last, ringH.begin() + (long) (last + hb));
            lastC.assign (ringC.begin() + (long) last, ringC.begin() + (long) (last + hb));
        }
    }

    // gradients of the cached chunk for output gradients dy [t][B]
    void backward (const std::vector<float>& dy, int steps)
    {
        std::fill (lanes.begin(), lanes.end(), 0.0f);
        const size_t hb = (size_t) (h * B), gb = (size_t) (g4 * B);
        const size_t offWhh = (size_t) (g4 * n), offBih = offWhh + (size_t) (g4 * h), offLinW = offBih + 2 * (size_t) g4;
        const size_t offLinB = offLinW + (size_t) h;
        float* L = lanes.data();
        whhT.resize ((size_t) (h * g4));
        for (int r = 0; r < g4; ++r)
            for (int k = 0; k < h; ++k)
                whhT[(size_t) (k * g4 + r)] = ck.p.whh()[r * h + k];
        const float* linw = ck.p.linw();
        dhNext.assign (hb, 0), dcNext.assign (hb, 0);
        for (int t = steps - 1; t >= 0; --t)
        {
            const float* g = &gates[(size_t) t * gb];
            const float* hCur = &hs[(size_t) t * hb];
            const float* tc = &tcs[(size_t) t * hb];
            const float* cPrev = t > 0 ? &cs[(size_t) (t - 1) * hb] : c0.data();
            const float* hPrev = t > 0 ? &hs[(size_t) (t - 1) * hb] : h0.data();
            const float* x = &xs[(size_t) (t * n * B)];
            v8 d[NB];
            v8 sumB = {};
            for (int v = 0; v < NB; ++v)
                d[v] = load8 (&dy[(size_t) (t * B + 8 * v)]), sumB += d[v];
            store8 (L + 8 * offLinB, load8 (L + 8 * offLinB) + sumB);
            for (int j = 0; j < h; ++j)
            {
                v8 gl = {};
                const v8 lw = splat (linw[j]);
                for (int v = 0; v < NB; ++v)
                {
                    const int o = j * B + 8 * v;
                    const v8 hc = load8 (hCur + o);
                    gl += d[v] * hc;
                    const v8 dh = d[v] * lw + load8 (&dhNext[(size_t) o]);
                    const v8 i = load8 (g + o), f = load8 (g + h * B + o), gg = load8 (g + 2 * h * B + o), og = load8 (g + 3 * h * B + o);
                    const v8 tt = load8 (tc + o);
                    const v8 dc = dh * og * (1.0f - tt * tt) + load8 (&dcNext[(size_t) o]);
                    store8 (&dz[(size_t) o], dc * gg * i * (1.0f - i));
                    store8 (&dz[(size_t) (h * B + o)], dc * load8 (cPrev + o) * f * (1.0f - f));
                    store8 (&dz[(size_t) (2 * h * B + o)], dc * i * (1.0f - gg * gg));
                    store8 (&dz[(size_t) (3 * h * B + o)], dh * tt * og * (1.0f - og));
                    store8 (&dcNext[(size_t) o], dc * f);
                }
                float* lj = L + 8 * (offLinW + (size_t) j);
                store8 (lj, load8 (lj) + gl);
            }
            for (int r = 0; r < g4; ++r)
            {
                v8 dr[NB];
                v8 sb = {};
                for (int v = 0; v < NB; ++v)
                    dr[v] = load8 (&dz[(size_t) (r * B + 8 * v)]), sb += dr[v];
                float* lb = L + 8 * (offBih + (size_t) r);
                store8 (lb, load8 (lb) + sb);
                for (int j = 0; j < n; ++j)
                {
                    v8 s = {};
                    for (int v = 0; v < NB; ++v)
                        s += dr[v] * load8 (x + j * B + 8 * v);
                    float* lw = L + 8 * (size_t) (r * n + j);
                    store8 (lw, load8 (lw) + s);
                }
                float* lr = L + 8 * (offWhh + (size_t) (r * h));
                for (int k = 0; k < h; ++k)
                {
                    v8 s = {};
                    for (int v = 0; v < NB; ++v)
                        s += dr[v] * load8 (hPrev + k * B + 8 * v);
                    store8 (lr + 8 * k, load8 (lr + 8 * k) + s);
                }
            }
            for (int k = 0; k < h; ++k)
            {
                v8 a[NB] = {};
                const float* wk = &whhT[(size_t) (k * g4)];
                for (int r = 0; r < g4; ++r)
                {
                    const v8 w = splat (wk[r]);
                    for (int v = 0; v < NB; ++v)
                        a[v] += w * load8 (&dz[(size_t) (r * B + 8 * v)]);
                }
                for (int v = 0; v < NB; ++v)
                    store8 (&dhNext[(size_t) (k * B + 8 * v)], a[v]);
            }
        }
        for (size_t i = 0; i < grad.size(); ++i)
            grad[i] = sum8 (load8 (L + 8 * i));
        for (int r = 0; r < g4; ++r)
            grad[offBih + (size_t) (g4 + r)] = grad[offBih + (size_t) r];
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
    }
};

} // namespace
