#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <vector>

/** Returns the transpose of a matrix held as rows: result row j, entry i is
    input row i, entry j. The result has as many rows as the first input row
    has entries. A shorter input row reads as 0 where it has no entry. */
std::vector<std::vector<float>> transposeMatrix (const std::vector<std::vector<float>>& matrix);

namespace kd
{
/** The weights of an LSTM layer with a dense output, in the model's own terms.
    Gates are in the order forget, input, output, cell candidate
    (kd::LstmGate). */
struct LstmWeightSet
{
    int hiddenSize = 0;
    int numInputs = 0;
    std::vector<float> input;     // W[gate][j][n], hiddenSize x numInputs per gate
    std::vector<float> recurrent; // U[gate][j][k], hiddenSize x hiddenSize per gate
    std::vector<float> bias;      // b[gate][j], the sum of both file biases
    std::vector<float> dense;     // w[j]
    float denseBias = 0.0f;       // d

    void resize (int hidden, int inputs);

    float& inputWeight (int gate, int j, int n) { return input[(size_t) ((gate * hiddenSize + j) * numInputs + n)]; }
    float& recurrentWeight (int gate, int j, int k) { return recurrent[(size_t) ((gate * hiddenSize + j) * hiddenSize + k)]; }
    float& gateBias (int gate, int j) { return bias[(size_t) (gate * hiddenSize + j)]; }
    float inputWeight (int gate, int j, int n) const { return input[(size_t) ((gate * hiddenSize + j) * numInputs + n)]; }
    float recurrentWeight (int gate, int j, int k) const { return recurrent[(size_t) ((gate * hiddenSize + j) * hiddenSize + k)]; }
    float gateBias (int gate, int j) const { return bias[(size_t) (gate * hiddenSize + j)]; }
};

/** Reads an amp-model JSON document ("state_dict" with "rec.weight_ih_l0",
    "rec.weight_hh_l0", "rec.bias_ih_l0", "rec.bias_hh_l0", "lin.weight",
    "lin.bias") into a weight set for hiddenSize units and numInputs inputs.
    Every array must have exactly the shape those sizes call for and hold
    finite numbers. On failure it returns false, says why in error and leaves
    result as it was. Never throws. Message thread. */
bool parseLstmModelJson (const std::string& text, int hiddenSize, int numInputs, LstmWeightSet& result, juce::String& error);

/** Writes a weight set as an amp-model JSON document that
    parseLstmModelJson reads back to the same weights (the second bias is
    written as zeros). For tools, tests and benchmarks. */
std::string lstmModelToJson (const LstmWeightSet& weights, double sampleRate = 96000.0);

/** Where the amp models' JSON text comes from: by default the embedded
    ModelData resources. Tests and benchmarks may put their own source in
    place (nullptr restores the embedded one); set it before models load. */
using ModelTextSource = std::function<bool (const juce::String& resourceName, std::string& text)>;
void setModelTextSource (ModelTextSource source);

/** Fetches a model's text by resource name; false when there is no such
    resource. */
bool fetchModelText (const juce::String& resourceName, std::string& text);

/** Loads a named model resource into a weight set. On failure it returns
    false, leaves result as it was and says why in error. Never throws.
    Each resource is parsed once; later loads copy the weights read then. */
bool loadLstmWeightSet (const juce::String& resourceName, int hiddenSize, int numInputs, LstmWeightSet& result, juce::String& error);
} // namespace kd
