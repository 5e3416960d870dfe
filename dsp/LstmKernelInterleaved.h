// The AVX2 build's LSTM kernel for one or two channels: the activations of one
// part of a step run woven in between the multiply-adds of the next part, so
// that the CPU's multiply-add units, which the gate sums keep busy, are not
// left waiting while the activations' long chains of dependent operations
// run. Include it only from LstmKernelAvx2.cpp, after LstmKernelBody.h.
//
// The step of a channel is cut into passes of two groups of units (sixteen
// units at 8 floats a vector): a pass takes its units' gate sums of all four
// gates in eight accumulators while the recurrent weights stream past, and
// between its rows runs the activations of the pass before it. The last
// pass's activations run in the next step's first pass, in its rows before
// the first of those units (whose h they give) and the output after them, so
// a step's output is written during the next step, and the end of a run
// finishes what is left. Two buffers take turns holding h: the sums of a step
// read the step before's, while its activations write the new one.
//
// Every gate sum takes its terms in the order of Kernel and SumKernel (bias,
// inputs, then the previous units in order), and the activations and the
// state update are theirs, so every channel's output and state are theirs to
// the bit. A pair of channels runs each pass for one channel and then the
// other over the same weights (12 KB at 48 units, which the second finds in
// the L1 cache), so the weights come from L2 once per stereo step where the
// L1 cache cannot hold them all.

#pragma once

namespace
{
template <int I>
struct Index
{
    static constexpr int value = I;
};

// f (Index<i>) for i = first .. last - 1, in order, as straight-line code.
template <int first, int last, typename F>
__attribute__ ((always_inline)) inline void unrolled (F& f) noexcept
{
    if constexpr (first < last)
    {
        f (Index<first> {});
        unrolled<first + 1, last> (f);
    }
}

template <int H, int N, kd::LstmActivationSet A, int C>
struct InterleavedKernel : ChannelEntryPoints<InterleavedKernel<H, N, A, C>, H, N>
{
    static_assert (C == 1 || C == 2);
    static_assert (H % vectorWidth == 0);

    static constexpr int numGroups = H / vectorWidth;
    static constexpr int groupsPerPass = 2;
    static constexpr int numPasses = (numGroups + groupsPerPass - 1) / groupsPerPass;
    static constexpr int lastPassFirstGroup = (numPasses - 1) * groupsPerPass;

    static constexpr int firstGroupOf (int pass) { return pass * groupsPerPass; }
    static constexpr int groupsOf (int pass) { return pass == numPasses - 1 ? numGroups - lastPassFirstGroup : groupsPerPass; }

    // Where a run of activations reads its gate sums and writes the cell
    // state, h and the output.
    struct Targets
    {
        float (*z)[H];
        float* c;
        float* h;
        float* out;
    };

    struct Channel
    {
        kd::LstmState<H>* state;
        float* x;
        const float* gain;
        const float* conditioning;
        float u[N];
        float* hRead;    // h of the step before, which the sums read
        float* hWrite;   // h of this step, which the activations write
        Targets pending; // the last pass's units of the step before

        alignas (32) float z[4][H]; // gate sums awaiting their activations
        alignas (32) float spareH[H];

        // A run's first step has no step before it: its first pass runs the
        // pending activations on these, and their results are dropped.
        alignas (32) float idleZ[4][H];
        alignas (32) float idleC[H];
        alignas (32) float idleH[H];
        float idleOut;
    };

    // One quarter of the activations of a group of units: the forget gate,
    // the input gate (each in place over its sums), the cell state, h.
    template <int group, int piece>
    __attribute__ ((always_inline)) static void activate (const Targets& t) noexcept
    {
        constexpr int o = group * vectorWidth;
        float* const zf = &t.z[kd::forgetGate][o];
        float* const zi = &t.z[kd::inputGate][o];

        if constexpr (piece == 0)
        {
            store (zf, sigmoid<A> (load (zf)));
        }
        else if constexpr (piece == 1)
        {
            store (zi, sigmoid<A> (load (zi)));
        }
        else if constexpr (piece == 2)
        {
            const Vec candidate = tanhApprox<A> (load (&t.z[kd::cellGate][o]));
            const Vec c = load (zf) * load (&t.c[o]) + load (zi) * candidate;
            store (&t.c[o], c);
        }
        else
        {
            const Vec og = sigmoid<A> (load (&t.z[kd::outputGate][o]));
            store (&t.h[o], og * tanhApprox<A> (load (&t.c[o])));
        }
    }

    __attribute__ ((always_inline)) static void output (const kd::LstmWeights<H, N>& w, const Targets& t) noexcept
    {
        Vec y = splat (0.0f);
        for (int g = 0; g < numGroups; ++g)
            y += load (&w.dense[g * vectorWidth]) * load (&t.h[g * vectorWidth]);

        *t.out = horizontalSum (y) + w.denseBias;
    }

    // The activations a pass runs between its rows: item i of count sits
    // before row rowOf (i): the first pass spreads the last pass's pieces over
    // the rows before that pass's first unit (whose h they must give first)
    // and puts the output after them; a later pass spreads the pass before's
    // pieces over all its rows.
    template <int pass>
    static constexpr int numItems()
    {
        return pass == 0 ? 4 * groupsOf (numPasses - 1) + 1 : 4 * groupsOf (pass - 1);
    }

    template <int pass>
    static constexpr int rowOf (int item)
    {
        if constexpr (pass == 0)
        {
            constexpr int freeRows = lastPassFirstGroup * vectorWidth;
            constexpr int pieces = numItems<0>() - 1;
            return item < pieces ? item * freeRows / pieces : (freeRows + H) / 2 < H ? (freeRows + H) / 2 : H - 1;
        }
        else
        {
            return item * H / numItems<pass>();
        }
    }

    template <int pass, int item>
    __attribute__ ((always_inline)) static void runItem (const kd::LstmWeights<H, N>& w, const Targets& t) noexcept
    {
        constexpr int firstGroup = firstGroupOf (pass == 0 ? numPasses - 1 : pass - 1);

        if constexpr (pass == 0 && item == numItems<0>() - 1)
            output (w, t);
        else
            activate<firstGroup + item / 4, item % 4> (t);
    }

    template <int pass, int row>
    __attribute__ ((always_inline)) static void itemsBefore (const kd::LstmWeights<H, N>& w, const Targets& t) noexcept
    {
        auto item = [&] (auto i) __attribute__ ((always_inline))
        {
            if constexpr (rowOf<pass> (decltype (i)::value) == row)
                runItem<pass, decltype (i)::value> (w, t);
        };
        unrolled<0, numItems<pass>()> (item);
    }

    // One pass of one channel: its units' gate sums, with the activations it
    // hosts between the rows.
    template <int pass>
    __attribute__ ((always_inline)) static void runPass (const kd::LstmWeights<H, N>& w, Channel& ch) noexcept
    {
        constexpr int firstGroup = firstGroupOf (pass);
        constexpr int count = groupsOf (pass);

        const Targets t = pass == 0 ? ch.pending : Targets { ch.z, ch.state->c, ch.hWrite, nullptr };
        const float* const h = ch.hRead;
        Vec acc[count][4];

        for (int g = 0; g < count; ++g)
        {
            const int offset = (firstGroup + g) * vectorWidth;

            for (int q = 0; q < 4; ++q)
            {
                acc[g][q] = load (&w.bias[q][offset]);

                for (int n = 0; n < N; ++n)
                    acc[g][q] += load (&w.inputT[n][q][offset]) * splat (ch.u[n]);
            }
        }

        auto row = [&] (auto k) __attribute__ ((always_inline))
        {
            itemsBefore<pass, decltype (k)::value> (w, t);

            const Vec hk = splat (h[decltype (k)::value]);
            const float* const weights = &w.recurrentT[decltype (k)::value][0][firstGroup * vectorWidth];

#pragma GCC unroll 4
            for (int g = 0; g < count; ++g)
            {
#pragma GCC unroll 4
                for (int q = 0; q < 4; ++q)
                    acc[g][q] += load (weights + q * H + g * vectorWidth) * hk;
            }
        };
        unrolled<0, H> (row);

        for (int g = 0; g < count; ++g)
            for (int q = 0; q < 4; ++q)
                store (&ch.z[q][(firstGroup + g) * vectorWidth], acc[g][q]);
    }

    template <int pass>
    __attribute__ ((always_inline)) static void runPasses (const kd::LstmWeights<H, N>& w, Channel* ch) noexcept
    {
        if constexpr (pass < numPasses)
        {
            // one channel after the other over the same weights; the loop is
            // kept, so a pair runs the same code as a single channel
#pragma GCC unroll 1
            for (int c = 0; c < C; ++c)
                runPass<pass> (w, ch[c]);

            runPasses<pass + 1> (w, ch);
        }
    }

    static void start (Channel& ch, kd::LstmState<H>& st, float* x, const float* gain, const float* conditioning) noexcept
    {
        ch.state = &st;
        ch.x = x;
        ch.gain = gain;
        ch.conditioning = conditioning;
        ch.hRead = st.h;
        ch.hWrite = ch.spareH;
        ch.pending = Targets { ch.idleZ, ch.idleC, ch.idleH, &ch.idleOut };

        for (int j = 0; j < H; ++j)
        {
            for (int q = 0; q < 4; ++q)
                ch.idleZ[q][j] = 0.0f;
            ch.idleC[j] = 0.0f;
        }
    }

    // What a run leaves undone: the last step's last pass's activations and
    // its output; then h goes back into the state if the spare holds it.
    static void finish (const kd::LstmWeights<H, N>& w, Channel& ch) noexcept
    {
        auto item = [&] (auto i) __attribute__ ((always_inline)) { runItem<0, decltype (i)::value> (w, ch.pending); };
        unrolled<0, numItems<0>()> (item);

        if (ch.hRead != ch.state->h)
            for (int j = 0; j < H; ++j)
                ch.state->h[j] = ch.hRead[j];
    }

    static void run (const kd::LstmWeights<H, N>& w, kd::LstmState<H>* const (&states)[C], float* const (&x)[C],
                     int numSamples, const float* const (&gain)[C], const float* const (&conditioning)[C]) noexcept
    {
        if (numSamples <= 0)
            return;

        Channel ch[C];

        for (int c = 0; c < C; ++c)
            start (ch[c], *states[c], x[c], gain[c], conditioning[c]);

        for (int s = 0; s < numSamples; ++s)
        {
            for (int c = 0; c < C; ++c)
            {
                ch[c].u[0] = ch[c].x[s] * ch[c].gain[s];
                if constexpr (N > 1)
                    ch[c].u[1] = ch[c].conditioning[s];
            }

            runPasses<0> (w, ch);

            // the last pass's activations and this step's output wait for the
            // next step's first pass
            for (int c = 0; c < C; ++c)
            {
                ch[c].pending = Targets { ch[c].z, ch[c].state->c, ch[c].hWrite, &ch[c].x[s] };
                float* const newest = ch[c].hWrite;
                ch[c].hWrite = ch[c].hRead;
                ch[c].hRead = newest;
            }
        }

        for (int c = 0; c < C; ++c)
            finish (w, ch[c]);
    }
};
} // namespace
