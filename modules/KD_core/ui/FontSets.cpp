/*
 * Turns embedded font resources into juce::Font objects and fills the three font sets with them. A
 * resource name leads to its bytes, the bytes are tried with FreeType, and only then does JUCE
 * make a typeface, whose characters are registered for the fallback code. A failure at any step
 * gives a default juce::Font, so a set keeps its length and order.
 */
#include "modules/KD_core/ui/FontSets.h"
#include "modules/KD_core/ui/FontFallback.h"
#include "modules/KD_core/ui/ImageAssets.h"

#include <ft2build.h>
#include FT_FREETYPE_H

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

// JUCE takes the factor as a share of the font height: 0.05 at height 20 adds 1 pixel after each
// character.
juce::Font kerned (juce::Font font, float extraKerning)
{
    font.setExtraKerningFactor (extraKerning);
    return font;
}
} // namespace

bool kd::isLoadableFont (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return false;

    FT_Library library = nullptr;
    if (FT_Init_FreeType (&library) != 0)
        return false;

    FT_Face face = nullptr;
    const bool loaded = FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), (FT_Long) size, 0, &face) == 0;
    // face is still nullptr when opening failed, and an opened face must be released before its
    // library.
    if (face != nullptr)
        FT_Done_Face (face);
    FT_Done_FreeType (library);
    return loaded;
}

juce::Font kd::fontFromData (const void* data, size_t size)
{
    // JUCE's Linux typeface crashes on bytes FreeType refuses.
    if (! isLoadableFont (data, size))
        return {};
    if (auto typeface = juce::Typeface::createSystemTypefaceFor (data, size))
    {
        // Without this, the typeface would be looked up in fontconfig by name and, if not
        // installed, taken to have every character, so no fallback would be used.
        registerFontCharacters (*typeface, data, size); // what it lacks is drawn by a system font
        return juce::Font (typeface);
    }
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
    // The order here fixes each font's place in entries. No height is set, and each call builds a
    // separate typeface, even for a repeated resource.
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
    // Plain light stands at index 3 and again at 5, around the underlined one; removing either
    // would shift or shorten the list.
    entries = { loadEmbeddedFont (bold),  loadEmbeddedFont (medium),           loadEmbeddedFont (regular),
                loadEmbeddedFont (light), underlined (loadEmbeddedFont (light)), loadEmbeddedFont (light) };
}

KDPopupFonts::KDPopupFonts()
{
    entries = { kd::loadEmbeddedFont (light), kd::loadEmbeddedFont (medium) };
}
