/*
 * Loads the network held in NetworkData, checks the shape of its JSON, then runs it in plain
 * double arithmetic to see how the stage behaves. The JSON becomes a list of Dense layers,
 * evaluate turns an input and a state into an increment, and StateLoop feeds its own output back
 * as the next state. The tests share no loaded data: each one loads the network afresh and stops
 * at once when the result is not an object, because the later steps index into it.
 */
#include <gtest/gtest.h>

#include <NetworkData.h>

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <string>
#include <vector>

// The saturation stage's network: its JSON layout, and the behaviour of the
// stage's state loop built on it (increment u = net (x, s), v = u * 96000 / rate + s,
// first-order low-pass, s = output) at every supported rate.
namespace
{
constexpr const char* networkName = "Ved1960Edevera_best_data_2x16_json";

// A missing resource gives a null JSON value, which is not an object, so the caller's first
// assertion reports it; malformed text makes parse throw. The text is built from pointer and size,
// so it needs no terminating zero.
nlohmann::json loadNetwork()
{
    int size = 0;
    const char* data = NetworkData::getNamedResource (networkName, size);
    if (data == nullptr)
        return {};
    return nlohmann::json::parse (std::string (data, (size_t) size));
}

// One layer as plain numbers. The length of bias sets the number of outputs, so a layer from 2
// inputs to 16 outputs has 2 kernel rows of 16 weights and 16 biases.
struct Dense
{
    std::vector<std::vector<double>> kernel; // [input][output]
    std::vector<double> bias;
    bool tanh = false;
};

// Any activation other than "tanh" is taken as linear, and at() throws when a key is missing. The
// sizes are not compared here; the layout test does that.
std::vector<Dense> layersOf (const nlohmann::json& doc)
{
    std::vector<Dense> layers;
    for (const auto& layer : doc.at ("layers"))
        layers.push_back ({ layer.at ("weights").at (0).get<std::vector<std::vector<double>>>(),
                            layer.at ("weights").at (1).get<std::vector<double>>(),
                            layer.at ("activation") == "tanh" });
    return layers;
}

// Network output in double with exact tanh; largestPreActivation collects max |z| of the tanh layers.
double evaluate (const std::vector<Dense>& layers, double x, double s, double* largestPreActivation = nullptr)
{
    std::vector<double> h { x, s };
    for (const auto& layer : layers)
    {
        // Starting from the bias, each input only has to add its weighted share. The kernel needs
        // a row for every value in h, as the indexing is unchecked.
        std::vector<double> z (layer.bias);
        for (size_t i = 0; i < h.size(); ++i)
            for (size_t j = 0; j < z.size(); ++j)
                z[j] += layer.kernel[i][j] * h[i];
        if (layer.tanh)
            for (auto& v : z)
            {
                // Recorded before tanh replaces the value, since afterwards it could not exceed 1.
                if (largestPreActivation != nullptr)
                    *largestPreActivation = std::max (*largestPreActivation, std::abs (v));
                v = std::tanh (v);
            }
        h = z;
    }
    return h[0];
}

// The stage's state loop; the low-pass coefficients are the same at every rate.
struct StateLoop
{
    // Held by reference, so the layers must outlive the loop.
    const std::vector<Dense>& layers;
    // Increment scale, 96000 / rate: 2 at 48 kHz, 0.5 at 192 kHz.
    double k;
    double s = 0, z1 = 0;

    double step (double x)
    {
        // 2 * b0 equals 1 + a1 (1.591398), so the low-pass passes a constant unchanged. A settled
        // state therefore needs a zero increment, whatever k is.
        constexpr double b0 = 0.795699, a1 = 0.591398;
        const double v = evaluate (layers, x, s) * k + s;
        const double y = b0 * v + z1;
        z1 = b0 * v - a1 * y;
        s = y;
        return s;
    }
};

constexpr std::array<double, 7> supportedRates { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
} // namespace

TEST (SaturationNetworkAsset, LayoutIsTwoInputsThenDense16Tanh16Tanh1Linear)
{
    const auto doc = loadNetwork();
    ASSERT_TRUE (doc.is_object()) << "missing network resource";
    ASSERT_TRUE (doc.at ("in_shape").is_array());
    EXPECT_TRUE (doc.at ("in_shape").front().is_null());
    EXPECT_EQ (doc.at ("in_shape").back(), 2);

    struct Expected
    {
        int inputs, outputs;
        const char* activation;
    };
    const Expected expected[] = { { 2, 16, "tanh" }, { 16, 16, "tanh" }, { 16, 1, "" } };
    const auto& layers = doc.at ("layers");
    // A wrong layer count must stop the test, because the loop below indexes expected with the
    // same l.
    ASSERT_EQ (layers.size(), std::size (expected));
    for (size_t l = 0; l < layers.size(); ++l)
    {
        SCOPED_TRACE ("layer " + std::to_string (l));
        const auto& layer = layers[l];
        EXPECT_EQ (layer.at ("type"), "dense");
        EXPECT_EQ (layer.at ("activation"), expected[l].activation);
        EXPECT_TRUE (layer.at ("shape").front().is_null());
        EXPECT_EQ (layer.at ("shape").back(), expected[l].outputs);
        const auto& kernel = layer.at ("weights").at (0);
        const auto& bias = layer.at ("weights").at (1);
        ASSERT_EQ (kernel.size(), (size_t) expected[l].inputs);
        for (const auto& row : kernel)
        {
            ASSERT_EQ (row.size(), (size_t) expected[l].outputs);
            for (const auto& v : row)
                EXPECT_TRUE (v.is_number() && std::isfinite (v.get<double>()));
        }
        ASSERT_EQ (bias.size(), (size_t) expected[l].outputs);
        for (const auto& v : bias)
            EXPECT_TRUE (v.is_number() && std::isfinite (v.get<double>()));
    }
}

TEST (SaturationNetworkAsset, SilenceGivesNoIncrementAndTanhInputsStayInTheAccurateRange)
{
    const auto doc = loadNetwork();
    ASSERT_TRUE (doc.is_object());
    const auto layers = layersOf (doc);

    EXPECT_NEAR (evaluate (layers, 0.0, 0.0), 0.0, 1e-6) << "a silent input would drift the state";

    // One maximum is kept over the whole grid of inputs and states and over both tanh layers.
    double largest = 0;
    for (double x = -5.0; x <= 5.0; x += 0.05)
        for (double s = -2.0; s <= 2.0; s += 0.05)
            evaluate (layers, x, s, &largest);
    EXPECT_LT (largest, 5.0) << "the stage's polynomial tanh loses accuracy beyond this";
}

TEST (SaturationNetworkAsset, StateLoopIsStableAndReturnsToZeroAtEverySupportedRate)
{
    const auto doc = loadNetwork();
    ASSERT_TRUE (doc.is_object());
    const auto layers = layersOf (doc);

    for (const double rate : supportedRates)
    {
        SCOPED_TRACE (rate);
        StateLoop loop { layers, 96000.0 / rate };
        double largest = 0;
        // 10 ms, ten periods of the 1 kHz sine: 220 samples at 22050 Hz, 1920 at 192 kHz.
        const int burst = (int) (0.01 * rate);
        for (int n = 0; n < burst; ++n)
        {
            const double x = 4.0 * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * n / rate);
            largest = std::max (largest, std::abs (loop.step (x)));
        }
        for (int n = 0; n < (int) (0.02 * rate); ++n)
            loop.step (0.0);

        ASSERT_TRUE (std::isfinite (loop.s));
        EXPECT_LT (largest, 1.6) << "a loud input must saturate, not grow";
        // The lower bound keeps a network that barely responds from passing as stable.
        EXPECT_GT (largest, 0.5);
        EXPECT_LT (std::abs (loop.s), 1e-4) << "state must settle back after the input stops";
    }
}

TEST (SaturationNetworkAsset, SteadyInputSettlesOnASaturatedLevelTheSameAtEveryRate)
{
    const auto doc = loadNetwork();
    ASSERT_TRUE (doc.is_object());
    const auto layers = layersOf (doc);

    for (const double input : { 0.1, -0.1, 1.0, -1.0, 3.0, -3.0 })
    {
        SCOPED_TRACE (input);
        double reference = 0;
        for (const double rate : supportedRates)
        {
            SCOPED_TRACE (rate);
            StateLoop loop { layers, 96000.0 / rate };
            for (int n = 0; n < (int) (0.01 * rate); ++n)
                loop.step (input);
            // The first rate in the list supplies the reference, so it must run before the others
            // are compared with it.
            if (rate == supportedRates.front())
                reference = loop.s;
            EXPECT_NEAR (loop.s, reference, 1e-6);
            // For an input of 0.1 this limit is 0.105; for 3.0 it is 3.15, so there the fixed 1.3
            // below is the tighter one.
            EXPECT_LE (std::abs (loop.s), std::abs (input) * 1.05) << "no gain above the input";
            EXPECT_LT (std::abs (loop.s), 1.3);
        }
    }
}
