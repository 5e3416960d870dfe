#pragma once

#include "dense_network/TanhApprox.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <string>

#if defined(__x86_64__) || defined(_M_X64)
 #include <immintrin.h>
 // An eight-lane AVX evaluation beside the four-lane one, chosen at run time
 #define KD_DENSE_NETWORK_WIDE 1
#else
 #define KD_DENSE_NETWORK_WIDE 0
#endif

namespace kd::nn
{
/*  A dense network of fixed shape: inputs -> hidden1 (tanh) -> hidden2 (tanh)
    -> outputs (linear). All sizes are compile-time constants, so evaluation
    needs no allocation and runs on the audio thread.

    The weights come from a JSON description of this layout:
      { "in_shape": [null, inputs],
        "layers": [ { "type": "dense", "activation": "tanh", "shape": [null, hidden1],
                      "weights": [ kernel[inputs][hidden1], bias[hidden1] ] },
                    { ... hidden1 -> hidden2, "tanh" ... },
                    { ... hidden2 -> outputs, "" or "linear" ... } ] }
    kernel[i][j] weighs input i into output j. Loading checks every type, size
    and number and is all-or-nothing: a refused description leaves the network
    as it was (unloaded networks output 0).

    Threads: load on any thread that owns the object; evaluate on one thread at
    a time. Loading while another thread evaluates is not allowed. */
template <int NumInputs, int Hidden1, int Hidden2, int NumOutputs>
class DenseNetwork
{
public:
    static_assert (NumInputs > 0 && NumOutputs > 0, "a network needs inputs and outputs");
    static_assert (Hidden1 % 4 == 0 && Hidden2 % 4 == 0, "hidden layers run in groups of four lanes");

    static constexpr int numInputs = NumInputs;
    static constexpr int numOutputs = NumOutputs;

    struct Weights
    {
        alignas (16) std::array<std::array<float, Hidden1>, NumInputs> kernel1 {};
        alignas (16) std::array<float, Hidden1> bias1 {};
        alignas (16) std::array<std::array<float, Hidden2>, Hidden1> kernel2 {};
        alignas (16) std::array<float, Hidden2> bias2 {};
        alignas (16) std::array<std::array<float, Hidden2>, NumOutputs> kernel3T {}; // transposed: [output][input]
        std::array<float, NumOutputs> bias3 {};
    };

    bool isLoaded() const noexcept { return loaded; }
    const Weights& getWeights() const noexcept { return weights; }

    /** Evaluates the network. `in` holds NumInputs values, `out` receives NumOutputs.

        Four hidden units at a time: each unit still sums its terms in input
        order, one multiply and one add each, so the result is the same to the
        bit as the plain loop over units (which the compiler would otherwise
        turn into a shuffle-bound transposition). */
    void forward (const float* in, float* out) const noexcept
    {
        constexpr int groups1 = Hidden1 / 4;
        constexpr int groups2 = Hidden2 / 4;

        alignas (16) float h1[Hidden1];
        alignas (16) float h2[Hidden2];
        Lanes acc1[groups1];
        Lanes acc2[groups2];

        for (int g = 0; g < groups1; ++g)
            acc1[g] = lanesAt (&weights.bias1[(size_t) (4 * g)]);

        for (int i = 0; i < NumInputs; ++i)
        {
            const auto x = in[i];
            const auto* row = weights.kernel1[(size_t) i].data();

            for (int g = 0; g < groups1; ++g)
                acc1[g] += x * lanesAt (row + 4 * g);
        }

        for (int g = 0; g < groups1; ++g)
        {
            storeLanes (h1 + 4 * g, acc1[g]);
            tanhApprox4 (h1 + 4 * g);
        }

        for (int g = 0; g < groups2; ++g)
            acc2[g] = lanesAt (&weights.bias2[(size_t) (4 * g)]);

#pragma GCC unroll 16
        for (int i = 0; i < Hidden1; ++i)
        {
            const auto x = h1[i];
            const auto* row = weights.kernel2[(size_t) i].data();

            for (int g = 0; g < groups2; ++g)
                acc2[g] += x * lanesAt (row + 4 * g);
        }

        for (int g = 0; g < groups2; ++g)
        {
            storeLanes (h2 + 4 * g, acc2[g]);
            tanhApprox4 (h2 + 4 * g);
        }

        for (int k = 0; k < NumOutputs; ++k)
        {
            // the products four at a time, their sum in unit order
            const auto* row = weights.kernel3T[(size_t) k].data();
            auto sum = weights.bias3[(size_t) k];

            for (int g = 0; g < groups2; ++g)
            {
                const Lanes product = lanesAt (h2 + 4 * g) * lanesAt (row + 4 * g);

                for (int lane = 0; lane < 4; ++lane)
                    sum += product[lane];
            }

            out[k] = sum;
        }
    }

#if KD_DENSE_NETWORK_WIDE
    /** True when this CPU runs forwardWide(). Call it off the audio thread
        (once, when preparing) and keep the answer. */
    static bool wideAvailable() noexcept { return __builtin_cpu_supports ("avx"); }

    /** forward() eight hidden units at a time, for CPUs with AVX (ask
        wideAvailable() first). Every sum takes the same terms in the same
        order, each with its own multiply and add, and the tanh the same steps
        on twice the lanes, so the output is forward()'s to the bit. */
    __attribute__ ((target ("avx"))) void forwardWide (const float* in, float* out) const noexcept
    {
        static_assert (Hidden1 % 8 == 0 && Hidden2 % 8 == 0, "the wide path takes hidden layers in groups of eight");
        constexpr int groups1 = Hidden1 / 8;
        constexpr int groups2 = Hidden2 / 8;

        alignas (32) float h1[Hidden1];
        alignas (32) float h2[Hidden2];
        WideLanes acc1[groups1];
        WideLanes acc2[groups2];

        for (int g = 0; g < groups1; ++g)
            acc1[g] = wideLanesAt (&weights.bias1[(size_t) (8 * g)]);

        for (int i = 0; i < NumInputs; ++i)
        {
            const auto x = in[i];
            const auto* row = weights.kernel1[(size_t) i].data();

            for (int g = 0; g < groups1; ++g)
                acc1[g] += x * wideLanesAt (row + 8 * g);
        }

        for (int g = 0; g < groups1; ++g)
            storeWideLanes (h1 + 8 * g, wideTanh (acc1[g]));

        for (int g = 0; g < groups2; ++g)
            acc2[g] = wideLanesAt (&weights.bias2[(size_t) (8 * g)]);

#pragma GCC unroll 16
        for (int i = 0; i < Hidden1; ++i)
        {
            const auto x = h1[i];
            const auto* row = weights.kernel2[(size_t) i].data();

            for (int g = 0; g < groups2; ++g)
                acc2[g] += x * wideLanesAt (row + 8 * g);
        }

        for (int g = 0; g < groups2; ++g)
            storeWideLanes (h2 + 8 * g, wideTanh (acc2[g]));

        for (int k = 0; k < NumOutputs; ++k)
        {
            const auto* row = weights.kernel3T[(size_t) k].data();
            auto sum = weights.bias3[(size_t) k];

            for (int g = 0; g < groups2; ++g)
            {
                const WideLanes product = wideLanesAt (h2 + 8 * g) * wideLanesAt (row + 8 * g);

                for (int lane = 0; lane < 8; ++lane)
                    sum += product[lane];
            }

            out[k] = sum;
        }
    }
#endif

    /** Parses and loads a JSON text. Returns false with a reason in `error`. */
    bool loadFromJsonText (const std::string& text, std::string& error)
    {
        nlohmann::json model;

        try
        {
            model = nlohmann::json::parse (text);
        }
        catch (const nlohmann::json::exception& e)
        {
            error = std::string ("the network description is not valid JSON: ") + e.what();
            return false;
        }

        return loadFromJson (model, error);
    }

    /** Loads an already parsed description. Returns false with a reason in `error`. */
    bool loadFromJson (const nlohmann::json& model, std::string& error)
    {
        Weights fresh;

        try
        {
            if (! readModel (model, fresh, error))
                return false;
        }
        catch (const nlohmann::json::exception& e)
        {
            // the checks above should leave nothing to throw; keep the promise anyway
            error = std::string ("the network description could not be read: ") + e.what();
            return false;
        }

        weights = fresh;
        loaded = true;
        return true;
    }

private:
    // Four floats in one register (GCC's vector extension: SSE on x86-64,
    // the target's own vectors or plain floats elsewhere).
    typedef float Lanes __attribute__ ((vector_size (16), may_alias));

    static Lanes lanesAt (const float* p) noexcept { return *reinterpret_cast<const Lanes*> (p); }
    static void storeLanes (float* p, Lanes v) noexcept { *reinterpret_cast<Lanes*> (p) = v; }

#if KD_DENSE_NETWORK_WIDE
    // Eight floats in one AVX register; used only inside forwardWide (these
    // helpers take its instruction set, so they inline into it).
    typedef float WideLanes __attribute__ ((vector_size (32), may_alias));

    // Unaligned: the weights are only 16-byte aligned, so every other group of
    // eight starts off a 32-byte boundary (an aligned load there faults).
    __attribute__ ((target ("avx"), always_inline)) static WideLanes wideLanesAt (const float* p) noexcept
    {
        return (WideLanes) _mm256_loadu_ps (p);
    }

    __attribute__ ((target ("avx"), always_inline)) static void storeWideLanes (float* p, WideLanes v) noexcept
    {
        _mm256_storeu_ps (p, (__m256) v);
    }

    // tanhApprox4's steps on eight lanes: the same clamp, polynomial, estimate
    // (the same table as the four-lane estimate) and Newton step.
    __attribute__ ((target ("avx"), always_inline)) static WideLanes wideTanh (WideLanes x) noexcept
    {
        auto v = (__m256) x;
        v = _mm256_min_ps (_mm256_max_ps (v, _mm256_set1_ps (-tanhArgumentLimit)), _mm256_set1_ps (tanhArgumentLimit));
        const auto v2 = _mm256_mul_ps (v, v);
        auto p = _mm256_add_ps (_mm256_set1_ps (detail::c3), _mm256_mul_ps (v2, _mm256_set1_ps (detail::c4)));
        p = _mm256_add_ps (_mm256_set1_ps (detail::c2), _mm256_mul_ps (v2, p));
        p = _mm256_add_ps (_mm256_set1_ps (detail::c1), _mm256_mul_ps (v2, p));
        p = _mm256_add_ps (_mm256_set1_ps (1.0f), _mm256_mul_ps (v2, p));
        const auto h = _mm256_mul_ps (v, p);
        const auto w = _mm256_add_ps (_mm256_mul_ps (h, h), _mm256_set1_ps (1.0f));
        auto r = _mm256_rsqrt_ps (w);
        r = _mm256_mul_ps (_mm256_mul_ps (_mm256_set1_ps (0.5f), r),
                           _mm256_sub_ps (_mm256_set1_ps (3.0f), _mm256_mul_ps (w, _mm256_mul_ps (r, r))));
        return (WideLanes) _mm256_mul_ps (h, r);
    }
#endif

    static bool isFiniteNumber (const nlohmann::json& value)
    {
        if (! value.is_number())
            return false;

        const auto v = value.get<double>();
        return std::isfinite (v) && std::abs (v) <= 3.0e38;
    }

    static bool lastDimensionIs (const nlohmann::json& shape, int expected)
    {
        if (! shape.is_array() || shape.empty() || ! shape.back().is_number_integer())
            return false;

        return shape.back().get<long long>() == expected;
    }

    template <size_t Rows, size_t Cols>
    static bool readKernel (const nlohmann::json& kernel, std::array<std::array<float, Cols>, Rows>& dest,
                            const std::string& layerName, std::string& error)
    {
        if (! kernel.is_array() || kernel.size() != Rows)
        {
            error = layerName + ": the kernel must have " + std::to_string (Rows) + " rows";
            return false;
        }

        for (size_t i = 0; i < Rows; ++i)
        {
            const auto& row = kernel[i];

            if (! row.is_array() || row.size() != Cols)
            {
                error = layerName + ": kernel row " + std::to_string (i) + " must have " + std::to_string (Cols) + " numbers";
                return false;
            }

            for (size_t j = 0; j < Cols; ++j)
            {
                if (! isFiniteNumber (row[j]))
                {
                    error = layerName + ": kernel entry " + std::to_string (i) + "," + std::to_string (j) + " is not a finite number";
                    return false;
                }

                dest[i][j] = row[j].template get<float>();
            }
        }

        return true;
    }

    template <size_t Size>
    static bool readBias (const nlohmann::json& bias, std::array<float, Size>& dest,
                          const std::string& layerName, std::string& error)
    {
        if (! bias.is_array() || bias.size() != Size)
        {
            error = layerName + ": the bias must have " + std::to_string (Size) + " numbers";
            return false;
        }

        for (size_t j = 0; j < Size; ++j)
        {
            if (! isFiniteNumber (bias[j]))
            {
                error = layerName + ": bias entry " + std::to_string (j) + " is not a finite number";
                return false;
            }

            dest[j] = bias[j].template get<float>();
        }

        return true;
    }

    static bool checkLayerHeader (const nlohmann::json& layer, int outputs, bool tanhActivation,
                                  const std::string& layerName, std::string& error)
    {
        if (! layer.is_object())
        {
            error = layerName + " is not an object";
            return false;
        }

        if (! layer.contains ("type") || layer["type"] != "dense")
        {
            error = layerName + " is not a dense layer";
            return false;
        }

        const auto activation = layer.contains ("activation") && layer["activation"].is_string()
                                    ? layer["activation"].get<std::string>()
                                    : std::string ("?");
        const auto activationOk = tanhActivation ? activation == "tanh"
                                                 : (activation.empty() || activation == "linear");

        if (! activationOk)
        {
            error = layerName + " has the activation \"" + activation + "\", expected "
                  + (tanhActivation ? "\"tanh\"" : "none");
            return false;
        }

        if (! layer.contains ("shape") || ! lastDimensionIs (layer["shape"], outputs))
        {
            error = layerName + " must have " + std::to_string (outputs) + " outputs";
            return false;
        }

        if (! layer.contains ("weights") || ! layer["weights"].is_array() || layer["weights"].size() != 2)
        {
            error = layerName + " must hold a kernel and a bias";
            return false;
        }

        return true;
    }

    static bool readModel (const nlohmann::json& model, Weights& dest, std::string& error)
    {
        if (! model.is_object())
        {
            error = "the network description is not a JSON object";
            return false;
        }

        if (! model.contains ("in_shape") || ! lastDimensionIs (model["in_shape"], NumInputs))
        {
            error = "the network must take " + std::to_string (NumInputs) + " inputs (\"in_shape\")";
            return false;
        }

        if (! model.contains ("layers") || ! model["layers"].is_array() || model["layers"].size() != 3)
        {
            error = "the network must have exactly three layers";
            return false;
        }

        const auto& layers = model["layers"];

        if (! checkLayerHeader (layers[0], Hidden1, true, "layer 1", error)
            || ! readKernel (layers[0]["weights"][0], dest.kernel1, "layer 1", error)
            || ! readBias (layers[0]["weights"][1], dest.bias1, "layer 1", error))
            return false;

        if (! checkLayerHeader (layers[1], Hidden2, true, "layer 2", error)
            || ! readKernel (layers[1]["weights"][0], dest.kernel2, "layer 2", error)
            || ! readBias (layers[1]["weights"][1], dest.bias2, "layer 2", error))
            return false;

        std::array<std::array<float, NumOutputs>, Hidden2> kernel3 {};

        if (! checkLayerHeader (layers[2], NumOutputs, false, "layer 3", error)
            || ! readKernel (layers[2]["weights"][0], kernel3, "layer 3", error)
            || ! readBias (layers[2]["weights"][1], dest.bias3, "layer 3", error))
            return false;

        for (size_t j = 0; j < (size_t) Hidden2; ++j)
            for (size_t k = 0; k < (size_t) NumOutputs; ++k)
                dest.kernel3T[k][j] = kernel3[j][k];

        return true;
    }

    Weights weights;
    bool loaded = false;
};
} // namespace kd::nn
