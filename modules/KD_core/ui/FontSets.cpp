#include "modules/KD_core/ui/FontSets.h"
#include "modules/KD_core/ui/ImageAssets.h"

namespace
{
constexpr const char* bold = "Montserrat_Bold_ttf";
constexpr const char* medium = "Montserrat_Medium_ttf";
constexpr const char* regular = "Montserrat_Regular_ttf";
constexpr const char* light = "Montserrat_Light_ttf";
constexpr const char* display = "tuner_digital_font_ttf";

juce::Font underlined (juce::Font font)
{
    font.setUnderline (true);
    return font;
}

juce::Font kerned (juce::Font font, float extraKerning)
{
    font.setExtraKerningFactor (extraKerning);
    return font;
}
} // namespace

juce::Font kd::fontFromData (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};
    if (auto typeface = juce::Typeface::createSystemTypefaceFor (data, size))
        return juce::Font (typeface);
    return {};
}

juce::Font kd::loadEmbeddedFont (const char* resourceName)
{
    const auto found = findNamedResource (resourceName);
    if (found.data == nullptr)
    {
        juce::Logger::writeToLog (juce::String ("Font resource missing: ") + resourceName);
        return {};
    }
    return fontFromData (found.data, (size_t) found.size);
}

OrvixFonts::OrvixFonts()
{
    using kd::loadEmbeddedFont;
    entries = { loadEmbeddedFont (bold),
                loadEmbeddedFont (medium),
                loadEmbeddedFont (regular),
                loadEmbeddedFont (light),
                loadEmbeddedFont (display),
                underlined (loadEmbeddedFont (light)),
                kerned (loadEmbeddedFont (bold), 0.4f),
                kerned (loadEmbeddedFont (regular), 0.4f),
                kerned (loadEmbeddedFont (light), 0.4f),
                kerned (loadEmbeddedFont (bold), 0.1f),
                kerned (loadEmbeddedFont (regular), 0.1f),
                kerned (loadEmbeddedFont (light), 0.1f),
                kerned (loadEmbeddedFont (bold), 0.05f),
                kerned (loadEmbeddedFont (regular), 0.05f),
                kerned (loadEmbeddedFont (light), 0.05f) };
}

KDFonts::KDFonts()
{
    using kd::loadEmbeddedFont;
    entries = { loadEmbeddedFont (bold),  loadEmbeddedFont (medium),           loadEmbeddedFont (regular),
                loadEmbeddedFont (light), underlined (loadEmbeddedFont (light)), loadEmbeddedFont (light) };
}

KDPopupFonts::KDPopupFonts()
{
    entries = { kd::loadEmbeddedFont (light), kd::loadEmbeddedFont (medium) };
}
