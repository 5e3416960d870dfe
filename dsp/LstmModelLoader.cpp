/*
 * Turns the JSON text of an amp network into a checked LstmWeightSet, and a set back into JSON. A
 * load looks first in a process-wide cache keyed by resource name and both sizes. On a miss it
 * fetches the text from the custom source or the embedded resources, checks each array's shape and
 * numbers, reorders the gates and stores a copy of the set. Failures come back as false with a
 * message that grows a prefix on the way up, so callers see both the resource and the array at
 * fault.
 */
#include "dsp/LstmModelLoader.h"

#include "dsp/LstmTypes.h"

#include <ModelData.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

std::vector<std::vector<float>> transposeMatrix (const std::vector<std::vector<float>>& matrix)
{
    // front() below needs at least one row.
    if (matrix.empty())
        return {};

    // The first row sets the width, so entries of a longer row beyond it are dropped: {{1, 2}, {3,
    // 4, 5}} gives {{1, 3}, {2, 4}}.
    const auto columns = matrix.front().size();
    std::vector<std::vector<float>> result (columns, std::vector<float> (matrix.size(), 0.0f));

    for (size_t i = 0; i < matrix.size(); ++i)
        for (size_t j = 0; j < columns && j < matrix[i].size(); ++j)
            result[j][i] = matrix[i][j];

    return result;
}

namespace kd
{
// The accessors compute their indices from hiddenSize and numInputs, so sizes and arrays must
// change together. With 2 units and 1 input there are 8 input weights, and gate 3, unit 1, input 0
// lands on (3 * 2 + 1) * 1 + 0 = 7, the last. Old values are overwritten with zeros even when the
// size stays the same.
void LstmWeightSet::resize (int hidden, int inputs)
{
    hiddenSize = hidden;
    numInputs = inputs;
    input.assign ((size_t) (4 * hidden * inputs), 0.0f);
    recurrent.assign ((size_t) (4 * hidden * hidden), 0.0f);
    bias.assign ((size_t) (4 * hidden), 0.0f);
    dense.assign ((size_t) hidden, 0.0f);
    denseBias = 0.0f;
}

namespace
{
using Json = nlohmann::json;

// Rows of the file's gate blocks, in file order: input, forget, cell candidate, output.
int fileBlockOf (int gate)
{
    // The set's gate order differs from the file's, hence the mapping. It must stay the inverse of
    // gateOfBlock in lstmModelToJson, or a written set would read back with its gates swapped.
    switch (gate)
    {
        case inputGate:  return 0;
        case forgetGate: return 1;
        case cellGate:   return 2;
        case outputGate: return 3;
        default:         return 0;
    }
}

// The pointer returned refers into doc and is valid only while doc lives. Only the slashes
// separate levels in the path; the dot in "rec.weight_ih_l0" is part of the key.
const Json* member (const Json& doc, const char* pointer, juce::String& error)
{
    const Json::json_pointer path (pointer);

    // at() throws on a path that does not exist, so it is asked for only after this check.
    if (! doc.contains (path))
    {
        error = juce::String ("missing ") + pointer;
        return nullptr;
    }

    return &doc.at (path);
}

bool allFinite (const std::vector<float>& values)
{
    for (auto v : values)
        if (! std::isfinite (v))
            return false;
    return true;
}

bool readVector (const Json& doc, const char* pointer, size_t size, std::vector<float>& out, juce::String& error)
{
    const auto* node = member (doc, pointer, error);
    if (node == nullptr)
        return false;

    if (! node->is_array() || node->size() != size)
    {
        error = juce::String (pointer) + " should hold " + juce::String ((int) size) + " numbers";
        return false;
    }

    // Checked before the conversion, so that a string or null gives an error naming this array
    // instead of an exception from get().
    for (const auto& v : *node)
    {
        if (! v.is_number())
        {
            error = juce::String (pointer) + " holds something other than numbers";
            return false;
        }
    }

    out = node->get<std::vector<float>>();

    // This has to follow the conversion: 1e39 is a valid JSON number and fits a double, but
    // exceeds the largest float, about 3.4e38.
    if (! allFinite (out))
    {
        error = juce::String (pointer) + " holds a number outside the float range";
        return false;
    }

    return true;
}

bool readMatrix (const Json& doc, const char* pointer, size_t rows, size_t columns,
                 std::vector<std::vector<float>>& out, juce::String& error)
{
    const auto* node = member (doc, pointer, error);
    if (node == nullptr)
        return false;

    const auto shapeError = [&]
    {
        error = juce::String (pointer) + " should hold " + juce::String ((int) rows) + " rows of "
                + juce::String ((int) columns) + " numbers";
        return false;
    };

    if (! node->is_array() || node->size() != rows)
        return shapeError();

    // Each row is measured on its own, so a ragged matrix is refused here and transposeMatrix
    // never has to pad or cut one that came from a file.
    for (const auto& row : *node)
    {
        if (! row.is_array() || row.size() != columns)
            return shapeError();

        for (const auto& v : row)
            if (! v.is_number())
                return shapeError();
    }

    out = node->get<std::vector<std::vector<float>>>();

    for (const auto& row : out)
    {
        if (! allFinite (row))
        {
            error = juce::String (pointer) + " holds a number outside the float range";
            return false;
        }
    }

    return true;
}

// Holds the one source for the process, built on first use. An empty function means the embedded
// resources.
ModelTextSource& customSource()
{
    static ModelTextSource source;
    return source;
}

// Weight sets already read, by resource name and size. The embedded models
// never change, and both amp channels load the same twelve files at every
// prepare: each is parsed once. Cleared whenever the text source changes.
struct LoadedSets
{
    std::mutex lock;
    // The sizes belong to the key: a resource asked for with another size misses the cache and is
    // checked against that shape, rather than getting a set that does not fit.
    std::map<std::tuple<juce::String, int, int>, LstmWeightSet> sets;
};

LoadedSets& loadedSets()
{
    static LoadedSets cache;
    return cache;
}
} // namespace

bool parseLstmModelJson (const std::string& text, int hiddenSize, int numInputs, LstmWeightSet& result, juce::String& error)
{
    // Must come before the casts to size_t below, which would turn a negative size into a huge
    // one.
    if (hiddenSize <= 0 || numInputs <= 0)
    {
        error = "invalid network size";
        return false;
    }

    try
    {
        // The false turns off parse exceptions: malformed text gives a discarded value, tested
        // next. The catch below is for what else may throw, such as a failed allocation.
        const auto doc = Json::parse (text, nullptr, false);

        if (doc.is_discarded() || ! doc.is_object())
        {
            error = "not a JSON object";
            return false;
        }

        const auto H = (size_t) hiddenSize;
        const auto N = (size_t) numInputs;

        std::vector<std::vector<float>> weightIh, weightHh, denseWeight;
        std::vector<float> biasIh, biasHh, denseBias;

        // The chain stops at the first array that fails, so error describes that one.
        if (! readMatrix (doc, "/state_dict/rec.weight_ih_l0", 4 * H, N, weightIh, error)
            || ! readMatrix (doc, "/state_dict/rec.weight_hh_l0", 4 * H, H, weightHh, error)
            || ! readVector (doc, "/state_dict/rec.bias_ih_l0", 4 * H, biasIh, error)
            || ! readVector (doc, "/state_dict/rec.bias_hh_l0", 4 * H, biasHh, error)
            || ! readMatrix (doc, "/state_dict/lin.weight", 1, H, denseWeight, error)
            || ! readVector (doc, "/state_dict/lin.bias", 1, denseBias, error))
            return false;

        // Transposed, the file's 4H rows become columns: N rows (or H rows) of 4H.
        const auto inputT = transposeMatrix (weightIh);
        const auto recurrentT = transposeMatrix (weightHh);

        LstmWeightSet weights;
        weights.resize (hiddenSize, numInputs);

        for (int gate = 0; gate < 4; ++gate)
        {
            // First file row of this gate's block. With 48 units the cell candidate is block 2, so
            // its rows start at 96 and unit 5 reads row 101.
            const auto offset = (size_t) (fileBlockOf (gate) * hiddenSize);

            for (int j = 0; j < hiddenSize; ++j)
            {
                const auto row = offset + (size_t) j;

                for (int n = 0; n < numInputs; ++n)
                    weights.inputWeight (gate, j, n) = inputT[(size_t) n][row];

                for (int k = 0; k < hiddenSize; ++k)
                    weights.recurrentWeight (gate, j, k) = recurrentT[(size_t) k][row];

                // Both file biases are plain addends in the same gate sum, so one combined value
                // does the work of two.
                weights.gateBias (gate, j) = biasIh[row] + biasHh[row];
            }
        }

        for (int j = 0; j < hiddenSize; ++j)
            weights.dense[(size_t) j] = denseWeight[0][(size_t) j];

        weights.denseBias = denseBias[0];

        // The first write to result: everything before works on locals, which is what leaves it
        // unchanged on failure.
        result = std::move (weights);
        return true;
    }
    catch (const std::exception& e)
    {
        error = juce::String ("unreadable model: ") + e.what();
        return false;
    }
}

std::string lstmModelToJson (const LstmWeightSet& weights, double sampleRate)
{
    const auto H = weights.hiddenSize;
    const auto N = weights.numInputs;

    Json weightIh = Json::array(), weightHh = Json::array(), biasIh = Json::array(), biasHh = Json::array();

    for (int block = 0; block < 4; ++block)
    {
        // file blocks: input, forget, cell candidate, output
        static constexpr int gateOfBlock[] = { inputGate, forgetGate, cellGate, outputGate };
        // Rows are appended in file order, so the outer loop runs over file blocks and looks up
        // the gate, the reverse of the parser's loop.
        const auto gate = gateOfBlock[block];

        for (int j = 0; j < H; ++j)
        {
            Json rowIh = Json::array(), rowHh = Json::array();

            for (int n = 0; n < N; ++n)
                rowIh.push_back (weights.inputWeight (gate, j, n));

            for (int k = 0; k < H; ++k)
                rowHh.push_back (weights.recurrentWeight (gate, j, k));

            weightIh.push_back (std::move (rowIh));
            weightHh.push_back (std::move (rowHh));
            biasIh.push_back (weights.gateBias (gate, j));
            // The parser adds both biases, so the whole bias goes in the first and zero here
            // restores the same sum.
            biasHh.push_back (0.0f);
        }
    }

    Json doc;
    // Descriptive only: parseLstmModelJson reads nothing from this block and takes its sizes from
    // its caller.
    doc["model_data"] = { { "model", "SimpleRNN" }, { "input_size", N }, { "skip", 0 }, { "output_size", 1 },
                          { "unit_type", "LSTM" }, { "num_layers", 1 }, { "hidden_size", H },
                          { "bias_fl", true }, { "sample_rate", sampleRate } };
    // The explicit arrays keep the shapes the parser insists on: one row of H numbers for
    // lin.weight, a list of one number for lin.bias.
    doc["state_dict"] = { { "rec.weight_ih_l0", weightIh }, { "rec.weight_hh_l0", weightHh },
                          { "rec.bias_ih_l0", biasIh }, { "rec.bias_hh_l0", biasHh },
                          { "lin.weight", Json::array ({ Json (weights.dense) }) },
                          { "lin.bias", Json::array ({ weights.denseBias }) } };
    // A weight that is not finite is dumped as null, which the parser then refuses as not a
    // number.
    return doc.dump();
}

void setModelTextSource (ModelTextSource source)
{
    customSource() = std::move (source);

    auto& cache = loadedSets();
    const std::lock_guard<std::mutex> guard (cache.lock);
    // Sets read from the former source must not answer for the new one under the same name. Models
    // already loaded keep their own copies.
    cache.sets.clear();
}

bool fetchModelText (const juce::String& resourceName, std::string& text)
{
    // A custom source has the last word: when it returns false there is no fallback to the
    // embedded resource.
    if (const auto& source = customSource())
        return source (resourceName, text);

    int size = 0;
    const auto* data = ModelData::getNamedResource (resourceName.toRawUTF8(), size);

    if (data == nullptr || size <= 0)
        return false;

    // the resource is not terminated by a zero byte of its own: the size bounds it
    text.assign (data, (size_t) size);
    return true;
}

bool loadLstmWeightSet (const juce::String& resourceName, int hiddenSize, int numInputs, LstmWeightSet& result, juce::String& error)
{
    try
    {
        auto& cache = loadedSets();
        const auto key = std::make_tuple (resourceName, hiddenSize, numInputs);

        {
            // Held for the lookup only, so fetching and parsing run unlocked. Two threads that
            // miss on the same key may both parse it, and the later one overwrites an equal set.
            const std::lock_guard<std::mutex> guard (cache.lock);
            const auto found = cache.sets.find (key);

            if (found != cache.sets.end())
            {
                result = found->second;
                return true;
            }
        }

        std::string text;

        if (! fetchModelText (resourceName, text))
        {
            error = "no model resource named " + resourceName;
            return false;
        }

        if (! parseLstmModelJson (text, hiddenSize, numInputs, result, error))
        {
            error = resourceName + ": " + error;
            return false;
        }

        // Reached only after a successful parse. Failures are not cached, so the next load of that
        // name fetches and parses again.
        const std::lock_guard<std::mutex> guard (cache.lock);
        cache.sets[key] = result;
        return true;
    }
    catch (const std::exception& e)
    {
        error = resourceName + ": " + e.what();
        return false;
    }
}
} // namespace kd
