/*
 * Pins the exact texts of parameter IDs, state properties, graph XML names and settings keys,
 * together with the version hints of the parameters. The expected texts are typed out as literals,
 * so an edit to a constant fails here even if all the code using that constant still agrees with
 * itself. Stored data is found again by these texts, which is why changing one would cut off data
 * saved under the old name.
 */
#include <gtest/gtest.h>

#include "identifiers/Identifiers.h"
#include "identifiers/ParameterIds.h"
#include "identifiers/SettingsKeys.h"

namespace
{
struct ParamCase
{
    const juce::ParameterID& id;
    const char* text;
    // JUCE's version hint, which orders the parameters in Audio Units. A parameter keeps its
    // number once published, and one added later takes a higher number.
    int version;
};
} // namespace

TEST (Identifiers, ParameterIdsCarryTheirTextsAndVersions)
{
    const ParamCase cases[] = {
        { kd::ids::dspQuality, "DSP-Quality", 3 },
        { kd::params::gateEnable, "Gate-Enable", 1 },
        { kd::params::gateThreshold, "Gate-Threshold", 1 },
        { kd::params::bypass, "Bypass", 2 },
        { kd::params::ampGain, "Amp-Gain", 1 },
        { kd::params::inputVolume, "Input-Volume", 1 },
        { kd::params::outputVolume, "Output-Volume", 1 },
        { kd::ids::amount, "amount", 1 },
        { kd::ids::depth, "depth", 2 },
        { kd::ids::doublerPower, "doubler_power", 3 },
        { kd::ids::pitch, "pitch", 1 },
        { kd::ids::maxDelayMS, "maxDelayMS", 2 },
        { kd::ids::windowFunction, "windowFunction", 3 },
        { kd::ids::pan, "pan", 1 },
        { kd::ids::maxWet, "maxWet", 1 },
        { kd::ids::monoVolume, "monoVolume", 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (c.id.getParamID(), juce::String (c.text));
        EXPECT_EQ (c.id.getVersionHint(), c.version);
    }
}

TEST (Identifiers, StringConstantAndRuntimeIdentifierNameTheSameProperty)
{
    juce::ValueTree state ("GuiState");
    // Written through the constant and read back through an Identifier made from plain text. JUCE
    // pools identifier strings, so two identifiers with equal text compare as equal wherever they
    // were made.
    state.setProperty (kd::ids::channelConfig, 2, nullptr);

    EXPECT_EQ ((int) state.getProperty (juce::Identifier ("channelConfig")), 2);
    EXPECT_EQ (juce::Identifier (kd::ids::channelConfig), juce::Identifier ("channelConfig"));
}

TEST (Identifiers, NamesAreCaseSensitive)
{
    // The parameter's text is "Bypass" with a capital, so a lookup by "bypass" would not find it.
    EXPECT_NE (kd::params::bypass.getParamID(), juce::String ("bypass"));
    EXPECT_NE (juce::Identifier ("Bypass"), juce::Identifier ("bypass"));
}

TEST (Identifiers, GraphXmlNamesHaveTheirExactTexts)
{
    namespace g = kd::ids::graph;
    // XML names are case-sensitive, so the upper-case tags have to match letter for letter. LAYOUT
    // has two uses in the graph documents: as the element around INPUTS and OUTPUTS, and as the
    // attribute of a BUS.
    const std::pair<const juce::String&, const char*> cases[] = {
        { g::x, "x" }, { g::y, "y" }, { g::factoryId, "factoryId" }, { g::uid, "uid" },
        { g::value, "value" }, { g::name, "name" }, { g::type, "type" },
        { g::typeBool, "bool" }, { g::typeInt, "int" }, { g::typeFloat, "float" }, { g::typeString, "string" },
        { g::state, "STATE" }, { g::property, "PROPERTY" }, { g::filterGraph, "FILTERGRAPH" },
        { g::connection, "CONNECTION" }, { g::srcFilter, "srcFilter" }, { g::srcChannel, "srcChannel" },
        { g::dstFilter, "dstFilter" }, { g::dstChannel, "dstChannel" }, { g::layout, "LAYOUT" },
        { g::filter, "FILTER" }, { g::inputs, "INPUTS" }, { g::outputs, "OUTPUTS" }, { g::bus, "BUS" },
        { g::index, "index" }, { g::disabled, "disabled" },
    };
    for (const auto& [constant, text] : cases)
        EXPECT_EQ (constant, juce::String (text));
}

TEST (Identifiers, SettingsKeysAndApplicationDataPath)
{
    EXPECT_EQ (kd::settings::recOggFormat, "rec-ogg-format");
    EXPECT_EQ (kd::settings::recFolderDir, "rec-folder-dir");
    EXPECT_EQ (kd::settings::dontShowTooltips, "dont-show-tooltips");
    EXPECT_EQ (kd::settings::tooltipsLanguage, "tooltips-language");
    EXPECT_EQ (kd::settings::dontShowValuePopups, "dont-show-value-popups");
    EXPECT_EQ (kd::settings::appDataPath,
               "-user-/Library/Application Support/Kalder Digital/Orvix - ZEV T_Amber 100");
}
