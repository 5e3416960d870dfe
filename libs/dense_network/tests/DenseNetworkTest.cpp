/*
 * Tests the tanh approximation and the dense network against separately written evaluations, and
 * the JSON loader against damaged descriptions. Seeded generators build random models as JSON and
 * the network loads them. Its output is then compared in two ways: within a tolerance to a
 * double-precision pass over the same JSON, and exactly to a scalar single-precision pass over the
 * loaded weights. The exact comparison runs for each evaluation this CPU supports. The refusal
 * tests damage one part of a valid model at a time and check that an error is reported and the
 * earlier output survives.
 */
#include <dense_network/DenseNetwork.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

using Net = kd::nn::DenseNetwork<2, 16, 16, 1>;
using nlohmann::json;

namespace
{
// Draws row by row from the caller's generator, so the order of calls decides the numbers. The
// standard fixes mt19937's sequence but not the distribution's algorithm, so a seed may give other
// values with another standard library; no test expects particular ones.
json randomMatrix (std::mt19937& rng, int rows, int cols, float scale)
{
    std::uniform_real_distribution<float> dist (-scale, scale);
    json m = json::array();

    for (int i = 0; i < rows; ++i)
    {
        json row = json::array();
        for (int j = 0; j < cols; ++j)
            row.push_back (dist (rng));
        m.push_back (row);
    }

    return m;
}

json randomVector (std::mt19937& rng, int size, float scale)
{
    return randomMatrix (rng, 1, size, scale)[0];
}

// The braces evaluate left to right, so the kernel is always drawn before the bias. The kernel is
// laid out [input][output], the form the loader expects: 2 inputs and 16 outputs give 2 rows of 16
// numbers.
json makeLayer (std::mt19937& rng, int inputs, int outputs, const char* activation)
{
    return { { "type", "dense" },
             { "activation", activation },
             { "shape", { nullptr, outputs } },
             { "weights", { randomMatrix (rng, inputs, outputs, 0.8f), randomVector (rng, outputs, 0.3f) } } };
}

json makeModel (unsigned seed)
{
    std::mt19937 rng (seed);
    return { { "in_shape", { nullptr, 2 } },
             { "layers", { makeLayer (rng, 2, 16, "tanh"), makeLayer (rng, 16, 16, "tanh"), makeLayer (rng, 16, 1, "") } } };
}

// Straightforward double-precision evaluation of the same description.
double referenceForward (const json& model, double a, double b)
{
    // Holds the values entering the current layer: first the two inputs, then each layer's results
    // in turn.
    std::vector<double> x { a, b };

    for (size_t l = 0; l < 3; ++l)
    {
        const auto& layer = model["layers"][l];
        const auto& kernel = layer["weights"][0];
        const auto& bias = layer["weights"][1];
        std::vector<double> y (bias.size());

        for (size_t j = 0; j < y.size(); ++j)
        {
            y[j] = bias[j].get<double>();
            for (size_t i = 0; i < x.size(); ++i)
                y[j] += x[i] * kernel[i][j].get<double>();
            // Only the two hidden layers are squashed; the output layer stays linear.
            if (l < 2)
                y[j] = std::tanh (y[j]);
        }

        x = y;
    }

    return x[0];
}

// The same network in single precision, one unit at a time, each sum in input
// order with a separate multiply and add: what the saturation stage was
// tuned against. The network must give exactly these bits.
float plainForward (const Net::Weights& w, float a, float b)
{
    const float in[2] = { a, b };
    float h1[16], h2[16];

    for (int j = 0; j < 16; ++j)
    {
        // Starting from the bias and adding in input order matters, because float addition is not
        // associative. Fusing the multiply and add on one side only would also round once instead
        // of twice and could change the last bits.
        auto sum = w.bias1[(size_t) j];
        for (int i = 0; i < 2; ++i)
            sum += in[i] * w.kernel1[(size_t) i][(size_t) j];
        // Uses the network's own approximation, since std::tanh would differ by more than rounding
        // and break the exact comparison.
        h1[j] = kd::nn::tanhApprox (sum);
    }

    for (int j = 0; j < 16; ++j)
    {
        auto sum = w.bias2[(size_t) j];
        for (int i = 0; i < 16; ++i)
            sum += h1[i] * w.kernel2[(size_t) i][(size_t) j];
        h2[j] = kd::nn::tanhApprox (sum);
    }

    // kernel3T is indexed [output][input], the transpose of the JSON kernel, so one row holds all
    // the terms of this sum.
    auto sum = w.bias3[0];
    for (int j = 0; j < 16; ++j)
        sum += h2[j] * w.kernel3T[0][(size_t) j];
    return sum;
}

// Runs the four-lane forward() only; the eight-lane one is reached through evaluationsOnThisCpu().
float evaluate (const Net& net, float a, float b)
{
    const float in[2] = { a, b };
    float out = 0.0f;
    net.forward (in, &out);
    return out;
}
} // namespace

TEST (TanhApprox, FollowsTanhAcrossItsRange)
{
    // The range runs past the clamp at 10 on both sides, so the last two units at each end check
    // the clamped result as well as the polynomial.
    for (float v = -12.0f; v <= 12.0f; v += 0.01f)
        ASSERT_NEAR (kd::nn::tanhApprox (v), std::tanh (v), 2.0e-4f) << "v = " << v;
}

TEST (TanhApprox, StaysFiniteAndBoundedForHugeAndNonFiniteArguments)
{
    const float cases[] = { 557.0f, 600.0f, -600.0f, 1.0e6f, -1.0e30f,
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN() };

    for (auto v : cases)
    {
        SCOPED_TRACE (v);
        const auto t = kd::nn::tanhApprox (v);
        EXPECT_TRUE (std::isfinite (t));
        EXPECT_LE (std::abs (t), 1.0f + 1.0e-6f);
        // Infinities and NaN only have to come out finite and bounded. Finite arguments must also
        // keep their sign and reach 1 within rounding.
        if (std::isfinite (v))
        {
            EXPECT_NEAR (t, v > 0 ? 1.0f : -1.0f, 1.0e-6f);
        }
    }
}

TEST (TanhApprox, FourLanePathMatchesSingleValues)
{
    float lanes[4] = { -2.5f, -0.1f, 0.7f, 4.0f };
    // tanhApprox4 overwrites its input, so the arguments are kept for the single-value calls.
    // Those calls use lane 0, so this shows that the other lanes compute the same thing.
    const float copy[4] = { lanes[0], lanes[1], lanes[2], lanes[3] };
    kd::nn::tanhApprox4 (lanes);

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (lanes[i], kd::nn::tanhApprox (copy[i]));
}

TEST (DenseNetwork, UnloadedNetworkOutputsZero)
{
    Net net;
    EXPECT_FALSE (net.isLoaded());
    // Weights start at zero, so each sum and each tanh is exactly 0 and no tolerance is needed.
    EXPECT_EQ (evaluate (net, 0.5f, -0.25f), 0.0f);
}

TEST (DenseNetwork, MatchesADoublePrecisionReference)
{
    const auto model = makeModel (7);
    Net net;
    std::string error;
    // Going through dump() covers the text parser as well as the loader.
    ASSERT_TRUE (net.loadFromJsonText (model.dump(), error)) << error;
    EXPECT_TRUE (net.isLoaded());

    std::mt19937 rng (3);
    // With kernel entries up to 0.8 and biases up to 0.3, a first-layer sum stays within 2 * 1.5 *
    // 0.8 + 0.3 = 2.7, well inside the clamp at 10.
    std::uniform_real_distribution<float> dist (-1.5f, 1.5f);

    for (int i = 0; i < 200; ++i)
    {
        const auto a = dist (rng), b = dist (rng);
        ASSERT_NEAR (evaluate (net, a, b), referenceForward (model, a, b), 2.0e-4) << a << ", " << b;
    }
}

namespace
{
// The evaluations the network offers on this CPU: each must give the plain sums' bits.
struct Evaluation
{
    const char* name;
    void (Net::*forward) (const float*, float*) const noexcept;
};

std::vector<Evaluation> evaluationsOnThisCpu()
{
    std::vector<Evaluation> evaluations { { "four lanes", &Net::forward } };
#if KD_DENSE_NETWORK_WIDE
    // Executing AVX instructions on a CPU without them would crash the test, so the eight-lane
    // entry is added only after asking. Without AVX, just the four-lane path is tested.
    if (Net::wideAvailable())
        evaluations.push_back ({ "eight lanes", &Net::forwardWide });
#endif
    return evaluations;
}
} // namespace

TEST (DenseNetwork, GivesTheSameBitsAsThePlainUnitByUnitSums)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Infinite inputs give infinite sums, or NaN where weights of opposite sign make infinities
    // cancel. The clamp sends NaN to its lower limit, so the outputs stay finite and can be
    // compared with ==.
    const float extremes[][2] = { { 1.0e30f, -1.0e30f }, { inf, 0.5f }, { -inf, -inf },
                                  { std::numeric_limits<float>::quiet_NaN(), 0.25f }, { 0.0f, 0.0f } };

    for (const auto& evaluation : evaluationsOnThisCpu())
    {
        SCOPED_TRACE (evaluation.name);

        for (unsigned seed : { 7u, 19u, 23u })
        {
            SCOPED_TRACE (seed);
            Net net;
            std::string error;
            ASSERT_TRUE (net.loadFromJsonText (makeModel (seed).dump(), error)) << error;

            const auto check = [&] (float a, float b)
            {
                const float in[2] = { a, b };
                float out = -1.0f;
                (net.*evaluation.forward) (in, &out);
                // A failed ASSERT returns from this lambda only, so the remaining points are still
                // checked.
                ASSERT_EQ (out, plainForward (net.getWeights(), a, b)) << a << ", " << b;
            };

            std::mt19937 rng (seed);
            std::uniform_real_distribution<float> dist (-3.0f, 3.0f);

            for (int i = 0; i < 500; ++i)
            {
                const auto a = dist (rng), b = dist (rng);
                check (a, b);
            }

            // the clamp takes huge and non-finite sums the same way in every evaluation
            for (const auto& e : extremes)
                check (e[0], e[1]);
        }
    }
}

TEST (DenseNetwork, AcceptsLinearAsTheOutputActivation)
{
    auto model = makeModel (11);
    model["layers"][2]["activation"] = "linear";
    Net net;
    std::string error;
    EXPECT_TRUE (net.loadFromJson (model, error)) << error;
}

TEST (DenseNetwork, RefusesDescriptionsOfTheWrongShapeAndKeepsThePreviousWeights)
{
    struct Case
    {
        const char* name;
        // Edits a valid model in place, so that one defect alone must cause the refusal.
        std::function<void (json&)> damage;
    };

    // Several defects sit late in the model, such as the overlong bias in the last layer. By then
    // the hidden layers have been read, so a loader writing straight into the live weights would
    // be caught. The value 1.0e39 is a finite double but exceeds the loader's limit of 3.0e38.
    const Case cases[] = {
        { "not an object", [] (json& m) { m = json::array(); } },
        { "no in_shape", [] (json& m) { m.erase ("in_shape"); } },
        { "three inputs", [] (json& m) { m["in_shape"] = { nullptr, 3 }; } },
        { "in_shape not a number", [] (json& m) { m["in_shape"] = { nullptr, "2" }; } },
        { "no layers", [] (json& m) { m.erase ("layers"); } },
        { "two layers", [] (json& m) { m["layers"].erase (2); } },
        { "four layers", [] (json& m) { m["layers"].push_back (m["layers"][2]); } },
        { "layer not an object", [] (json& m) { m["layers"][1] = 5; } },
        { "lstm layer", [] (json& m) { m["layers"][0]["type"] = "lstm"; } },
        { "relu activation", [] (json& m) { m["layers"][1]["activation"] = "relu"; } },
        { "tanh on the output", [] (json& m) { m["layers"][2]["activation"] = "tanh"; } },
        { "missing activation", [] (json& m) { m["layers"][0].erase ("activation"); } },
        { "hidden width 8", [] (json& m) { m["layers"][0]["shape"] = { nullptr, 8 }; } },
        { "two outputs", [] (json& m) { m["layers"][2]["shape"] = { nullptr, 2 }; } },
        { "kernel with a missing row", [] (json& m) { m["layers"][1]["weights"][0].erase (15); } },
        { "kernel row too short", [] (json& m) { m["layers"][0]["weights"][0][1].erase (3); } },
        { "bias too long", [] (json& m) { m["layers"][2]["weights"][1].push_back (0.0); } },
        { "weights without bias", [] (json& m) { m["layers"][0]["weights"].erase (1); } },
        { "string weight", [] (json& m) { m["layers"][1]["weights"][0][2][3] = "0.5"; } },
        { "null bias", [] (json& m) { m["layers"][0]["weights"][1][0] = nullptr; } },
        { "weight beyond float range", [] (json& m) { m["layers"][2]["weights"][0][0][0] = 1.0e39; } },
    };

    const auto good = makeModel (1);
    Net net;
    std::string error;
    ASSERT_TRUE (net.loadFromJson (good, error)) << error;
    const auto before = evaluate (net, 0.3f, -0.2f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Seed 2 gives weights unlike those of the loaded seed 1 model, so a partial overwrite can
        // show up in the output.
        auto bad = makeModel (2);
        c.damage (bad);
        // Cleared so that a message from the previous case cannot satisfy the check below.
        error.clear();
        EXPECT_FALSE (net.loadFromJson (bad, error));
        EXPECT_FALSE (error.empty());
        EXPECT_TRUE (net.isLoaded());
        EXPECT_EQ (evaluate (net, 0.3f, -0.2f), before);

        // The damaged model is still valid JSON, so the text route gets past parsing and meets the
        // same checks, here on a network that has never been loaded.
        Net fresh;
        EXPECT_FALSE (fresh.loadFromJsonText (bad.dump(), error));
        EXPECT_FALSE (fresh.isLoaded());
    }
}

TEST (DenseNetwork, RefusesTextThatIsNotJson)
{
    // Text that is cut short or was never JSON makes the parser throw. loadFromJsonText has to
    // turn that into false and a message, as an escaping exception would fail the test.
    const char* texts[] = { "", "{", "{\"in_shape\": [null, 2], \"layers\": [", "not json at all" };

    for (auto* text : texts)
    {
        SCOPED_TRACE (text);
        Net net;
        std::string error;
        EXPECT_FALSE (net.loadFromJsonText (text, error));
        EXPECT_FALSE (error.empty());
        EXPECT_FALSE (net.isLoaded());
    }
}
