// The artwork generator draws the face around its own table of layout numbers
// (resources/BinaryData/artwork/layout.py); the editor places its controls by
// editor/FaceLayout.h. This test reads the generator's table and holds the two
// equal, so a control never drifts off the place the background draws for it.

#include "editor/FaceLayout.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <map>
#include <vector>

namespace
{
// NAME = number or NAME = (n, n, n, n) assignments at the start of a line.
std::map<juce::String, std::vector<double>> readGeneratorTable()
{
    const auto file = juce::File (KD_SOURCE_DIR).getChildFile ("resources/BinaryData/artwork/layout.py");
    std::map<juce::String, std::vector<double>> table;
    juce::StringArray lines;
    file.readLines (lines);
    for (auto line : lines)
    {
        line = line.upToFirstOccurrenceOf ("#", false, false).trim();
        const auto name = line.upToFirstOccurrenceOf ("=", false, false).trim();
        auto value = line.fromFirstOccurrenceOf ("=", false, false).trim();
        if (name.isEmpty() || value.isEmpty() || ! name.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_, "))
            continue;

        std::vector<double> numbers;
        const auto tokens = juce::StringArray::fromTokens (value.removeCharacters ("()"), ",", {});
        for (auto token : tokens)
        {
            token = token.trim();
            if (! token.containsOnly ("0123456789.-") || token.isEmpty())
            {
                numbers.clear();
                break;
            }
            numbers.push_back (token.getDoubleValue());
        }
        const auto names = juce::StringArray::fromTokens (name, ",", {});
        if (names.size() == (int) numbers.size() && names.size() > 1)
            for (int i = 0; i < names.size(); ++i) // "A, B = 1, 2"
                table[names[i].trim()] = { numbers[(size_t) i] };
        else if (! numbers.empty())
            table[name] = numbers;
    }
    return table;
}
} // namespace

TEST (FaceLayoutTable, GeneratorAndEditorPlaceEveryControlAlike)
{
    const auto table = readGeneratorTable();
    ASSERT_FALSE (table.empty()) << "layout.py not found or unreadable";

    const struct
    {
        const char* name;
        kd::face::DesignRect rect;
    } rects[] = {
        { "POWER_SWITCH", kd::face::powerSwitch },   { "CHANNEL_LAMP_SCALE1", kd::face::channelLampScale1 },
        { "CHANNEL_LAMP_HIDPI", kd::face::channelLampHiDpi }, { "PEDAL_LAMP", kd::face::pedalLamp },
        { "SWITCH1", kd::face::switch1 },            { "LED_BAND", kd::face::ledBand },
        { "GAIN_KNOB", kd::face::gainKnob },
    };
    for (const auto& r : rects)
    {
        SCOPED_TRACE (r.name);
        const auto it = table.find (r.name);
        ASSERT_NE (it, table.end());
        ASSERT_EQ (it->second.size(), 4u);
        EXPECT_DOUBLE_EQ (it->second[0], r.rect.x);
        EXPECT_DOUBLE_EQ (it->second[1], r.rect.y);
        EXPECT_DOUBLE_EQ (it->second[2], r.rect.w);
        EXPECT_DOUBLE_EQ (it->second[3], r.rect.h);
    }

    const struct
    {
        const char* name;
        double value;
    } numbers[] = {
        { "DESIGN_W", kd::face::designWidth },        { "DESIGN_H", kd::face::designHeight },
        { "TOOLBAR_CENTRE_Y", kd::face::toolbarCentreY }, { "METER_ROW_Y", kd::face::meterRowY },
        { "INPUT_FADER_X", kd::face::inputFaderX },   { "OUTPUT_FADER_X", kd::face::outputFaderX },
        { "METER_WIDTH", kd::face::meterWidth },      { "METER_HEIGHT", kd::face::meterHeight },
        { "FADER_HEIGHT", kd::face::faderHeight },
    };
    for (const auto& n : numbers)
    {
        SCOPED_TRACE (n.name);
        const auto it = table.find (n.name);
        ASSERT_NE (it, table.end());
        ASSERT_EQ (it->second.size(), 1u);
        // The editor keeps its fractions as floats.
        EXPECT_NEAR (it->second[0], n.value, 1.0e-6 * std::abs (n.value) + 1.0e-9);
    }
}
