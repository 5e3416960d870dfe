/*
 * Splits text into runs so that characters a font lacks are drawn with an installed font that has
 * them. For each character, splitIntoFontRuns asks hasCharacter, which reads a cached fontconfig
 * character set, and on a miss fallbackFor searches the installed fonts and opens a suitable file.
 * Measuring and drawing both work on the resulting runs, so they agree. The caches live in one
 * CharacterSets object: the kd functions take its lock, and the helpers that receive it expect the
 * lock to be held already.
 */
#include "modules/KD_core/ui/FontFallback.h"
#include "modules/KD_core/ui/FontSets.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fontconfig.h>

#include <fontconfig/fcfreetype.h> // after fontconfig.h, which it needs

#include <map>
#include <mutex>
#include <unordered_map>

namespace
{
// The characters of the first face in font-file bytes, or nullptr.
FcCharSet* charactersOfFontData (const void* data, size_t size)
{
    // The caller owns the returned set and must release it with FcCharSetDestroy or store it in
    // CharacterSets::sets, which does so.
    FT_Library library = nullptr;
    if (data == nullptr || size == 0 || FT_Init_FreeType (&library) != 0)
        return nullptr;

    FcCharSet* characters = nullptr;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), (FT_Long) size, 0, &face) == 0)
        characters = FcFreeTypeCharSet (face, nullptr);
    // The character set does not depend on the face, so the face can go now. It must go before the
    // library that it belongs to.
    if (face != nullptr)
        FT_Done_Face (face);
    FT_Done_FreeType (library);
    return characters;
}

// A typeface's key: JUCE names its FreeType typefaces by the face's family and style.
juce::String keyOf (const juce::Typeface& typeface)
{
    // The line break keeps the two parts apart. Typefaces with equal name and style share one key,
    // and so one character set.
    return typeface.getName() + "\n" + typeface.getStyle();
}

// Owns every set in the map. A set that is replaced must be destroyed by the code that replaces
// it.
struct CharacterSets
{
    ~CharacterSets()
    {
        for (auto& [key, set] : sets)
            if (set != nullptr)
                FcCharSetDestroy (set);
    }

    std::mutex lock;
    std::map<juce::String, FcCharSet*> sets; // nullptr: not known, taken to have every character
    // Comparing addresses is only valid because lastHeld keeps the typeface alive; otherwise a new
    // typeface could appear at a freed address and be given the wrong set.
    const juce::Typeface* lastTypeface = nullptr; // the last one asked about, kept alive by lastHeld
    juce::Typeface::Ptr lastHeld;
    FcCharSet* lastSet = nullptr;
    std::unordered_map<juce::juce_wchar, juce::Typeface::Ptr> fallbacks; // nullptr: no installed font has it
    std::map<juce::String, juce::Typeface::Ptr> fileTypefaces; // by font file
};

CharacterSets& characterSets()
{
    static CharacterSets sets;
    return sets;
}

// What fontconfig knows of an installed family and style, or nullptr.
FcCharSet* installedCharacters (const juce::Typeface& typeface)
{
    auto* pattern = FcPatternCreate();
    FcPatternAddString (pattern, FC_FAMILY, reinterpret_cast<const FcChar8*> (typeface.getName().toRawUTF8()));
    FcPatternAddString (pattern, FC_STYLE, reinterpret_cast<const FcChar8*> (typeface.getStyle().toRawUTF8()));
    // FcFontMatch expects a pattern that has been through both substitution steps, the
    // configuration's rules and then the defaults.
    FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute (pattern);

    FcResult result = FcResultNoMatch;
    auto* match = FcFontMatch (nullptr, pattern, &result);
    FcPatternDestroy (pattern);
    if (match == nullptr)
        return nullptr;

    FcCharSet* found = nullptr;
    FcChar8* family = nullptr;
    FcCharSet* characters = nullptr;
    // fontconfig gives its nearest font for any name: only the family itself counts.
    if (FcPatternGetString (match, FC_FAMILY, 0, &family) == FcResultMatch
        && typeface.getName().equalsIgnoreCase (juce::String::fromUTF8 (reinterpret_cast<const char*> (family)))
        && FcPatternGetCharSet (match, FC_CHARSET, 0, &characters) == FcResultMatch)
        found = FcCharSetCopy (characters);
    // family and characters point into match, so the comparison and the copy have to be finished
    // before this call.
    FcPatternDestroy (match);
    return found;
}

// Under the lock.
FcCharSet* charactersOf (CharacterSets& s, const juce::Typeface& typeface)
{
    // A text in one font asks for the same typeface at each character, so this shortcut avoids
    // building the key string and searching the map every time.
    if (&typeface == s.lastTypeface)
        return s.lastSet;

    const auto key = keyOf (typeface);
    auto found = s.sets.find (key);
    // A nullptr result is stored as well, so fontconfig is asked only once for a name it does not
    // know.
    if (found == s.sets.end())
        found = s.sets.emplace (key, installedCharacters (typeface)).first;

    s.lastTypeface = &typeface;
    // The cast is needed because JUCE's pointer type is not const; it is used only to hold a
    // reference.
    s.lastHeld = const_cast<juce::Typeface*> (&typeface);
    s.lastSet = found->second;
    return found->second;
}

bool hasCharacter (CharacterSets& s, const juce::Typeface& typeface, juce::juce_wchar c)
{
    auto* set = charactersOf (s, typeface);
    // With no known set the answer is yes, so a character is moved to another font only when its
    // absence is certain.
    return set == nullptr || FcCharSetHasChar (set, (FcChar32) c);
}

// Under the lock. The typeface of an installed font file, made once.
juce::Typeface::Ptr typefaceOfFile (CharacterSets& s, const juce::String& path)
{
    // A stored nullptr marks a file that could not be used, and it is not read again.
    if (auto found = s.fileTypefaces.find (path); found != s.fileTypefaces.end())
        return found->second;

    juce::Typeface::Ptr typeface;
    juce::MemoryBlock data;
    if (juce::File (path).loadFileAsData (data) && kd::isLoadableFont (data.getData(), data.getSize()))
        if ((typeface = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize())) != nullptr)
        {
            // The set read from the file itself takes the place of any set already stored under
            // this key.
            auto& slot = s.sets[keyOf (*typeface)];
            if (slot != nullptr)
                FcCharSetDestroy (slot);
            slot = charactersOfFontData (data.getData(), data.getSize());
            // lastSet may be the set just destroyed. Clearing lastTypeface forces charactersOf to
            // look up again before lastSet is used.
            s.lastTypeface = nullptr;
            s.lastHeld = nullptr;
        }
    s.fileTypefaces[path] = typeface;
    return typeface;
}

// Under the lock. An installed outline font with a glyph for c, sans-serif where fontconfig can choose.
juce::Typeface::Ptr fallbackFor (CharacterSets& s, juce::juce_wchar c)
{
    if (auto found = s.fallbacks.find (c); found != s.fallbacks.end())
        return found->second;

    auto* pattern = FcNameParse (reinterpret_cast<const FcChar8*> ("sans-serif"));
    auto* wanted = FcCharSetCreate();
    FcCharSetAddChar (wanted, (FcChar32) c);
    FcPatternAddCharSet (pattern, FC_CHARSET, wanted);
    // The pattern holds its own reference to the set, so this one can be released at once.
    FcCharSetDestroy (wanted);
    FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute (pattern);

    FcResult result = FcResultNoMatch;
    // FcFalse asks for the untrimmed list. Trimming drops fonts that add no new characters, and
    // could remove an outline font because a colour font ahead of it, which the loop rejects,
    // covers the same ones.
    auto* fonts = FcFontSort (nullptr, pattern, FcFalse, nullptr, &result);
    FcPatternDestroy (pattern);

    juce::Typeface::Ptr chosen;
    for (int i = 0; fonts != nullptr && i < fonts->nfont && chosen == nullptr; ++i)
    {
        auto* font = fonts->fonts[i];
        FcCharSet* characters = nullptr;
        // These values stand when the font's pattern lacks the property, so such a font counts as
        // a plain outline font with index 0.
        FcBool outline = FcTrue, colour = FcFalse;
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetCharSet (font, FC_CHARSET, 0, &characters) != FcResultMatch || ! FcCharSetHasChar (characters, (FcChar32) c))
            continue;
        FcPatternGetBool (font, FC_OUTLINE, 0, &outline);
        FcPatternGetBool (font, FC_COLOR, 0, &colour);
        FcPatternGetInteger (font, FC_INDEX, 0, &index);
        // JUCE draws outlines only (not the bitmaps of colour emoji), and opens
        // the first face of a font file.
        if (! outline || colour || index != 0 || FcPatternGetString (font, FC_FILE, 0, &file) != FcResultMatch)
            continue;

        auto typeface = typefaceOfFile (s, juce::String::fromUTF8 (reinterpret_cast<const char*> (file)));
        // Checks again with the characters read from the opened file, as fontconfig's entry alone
        // does not decide.
        if (typeface != nullptr && hasCharacter (s, *typeface, c))
            chosen = typeface;
    }
    if (fonts != nullptr)
        FcFontSetDestroy (fonts);

    // Failures are kept too, so a character without a font costs one search. Entries last as long
    // as the process, so a font installed later is not seen for characters already looked up.
    s.fallbacks[c] = chosen;
    return chosen;
}

// Characters drawn with the font of the character before them.
bool staysWithPrevious (juce::juce_wchar c)
{
    // Without the whitespace rule, two Arabic words with a space between them would become three
    // runs, because the main font has the space.
    return juce::CharacterFunctions::isWhitespace (c)
        || (c >= 0x0300 && c <= 0x036f) // combining diacritical marks
        || (c >= 0x064b && c <= 0x065f) || c == 0x0670 // Arabic vowel marks
        || c == 0x200c || c == 0x200d // zero-width non-joiner and joiner
        || (c >= 0x20d0 && c <= 0x20ff) // combining marks for symbols
        || (c >= 0xfe00 && c <= 0xfe0f) || (c >= 0xe0100 && c <= 0xe01ef) // variation selectors
        || (c >= 0x1f3fb && c <= 0x1f3ff); // skin tones
}

// A font made from a typeface starts at JUCE's default height, so the measurements are copied
// over. Bold and italic are not copied; the typeface decides them.
juce::Font fontLike (const juce::Font& font, juce::Typeface::Ptr typeface)
{
    juce::Font f (typeface);
    f = f.withHeight (font.getHeight());
    f.setHorizontalScale (font.getHorizontalScale());
    f.setExtraKerningFactor (font.getExtraKerningFactor());
    f.setUnderline (font.isUnderlined());
    return f;
}
} // namespace

void kd::registerFontCharacters (const juce::Typeface& typeface, const void* fontData, size_t size)
{
    // Reads the bytes before taking the lock. If they give no character set, any existing entry
    // stays.
    auto* characters = charactersOfFontData (fontData, size);
    if (characters == nullptr)
        return;

    auto& s = characterSets();
    const std::lock_guard<std::mutex> hold (s.lock);
    auto& slot = s.sets[keyOf (typeface)];
    if (slot != nullptr)
        FcCharSetDestroy (slot);
    slot = characters;
    s.lastTypeface = nullptr;
    s.lastHeld = nullptr;
}

bool kd::fontHasCharacter (const juce::Font& font, juce::juce_wchar c)
{
    auto typeface = font.getTypefacePtr();
    if (typeface == nullptr)
        return true;

    auto& s = characterSets();
    const std::lock_guard<std::mutex> hold (s.lock);
    return hasCharacter (s, *typeface, c);
}

std::vector<kd::TextRun> kd::splitIntoFontRuns (const juce::String& text, const juce::Font& font)
{
    std::vector<TextRun> runs;
    auto typeface = font.getTypefacePtr();
    if (typeface == nullptr)
    {
        runs.push_back ({ font, text });
        return runs;
    }

    auto& s = characterSets();
    // Held for the whole loop. std::mutex cannot be locked twice by one thread, so
    // fontHasCharacter must not be called from inside it.
    const std::lock_guard<std::mutex> hold (s.lock);

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        juce::Typeface::Ptr chosen = typeface;
        // Takes the previous run's typeface without checking that it has c. A first character has
        // no previous run and goes through the normal check.
        if (! runs.empty() && staysWithPrevious (c))
            chosen = runs.back().font.getTypefacePtr();
        else if (! hasCharacter (s, *typeface, c))
            if (auto other = fallbackFor (s, c))
                chosen = other;

        // Compares typeface pointers. Fallback typefaces are made once per file, so neighbours
        // from the same font join one run. With a Latin font, "A", space, an Arabic letter, space,
        // "B" gives three runs: "A ", the letter with its space, and "B".
        if (! runs.empty() && runs.back().font.getTypefacePtr() == chosen)
            runs.back().text += c;
        else
            runs.push_back ({ chosen == typeface ? font : fontLike (font, chosen), juce::String::charToString (c) });
    }

    // Empty text still gives one empty run, so the result has at least one element.
    if (runs.empty())
        runs.push_back ({ font, {} });
    return runs;
}

float kd::runsWidth (const std::vector<TextRun>& runs)
{
    auto width = 0.0f;
    for (const auto& run : runs)
        width += run.font.getStringWidthFloat (run.text);
    return width;
}

float kd::textWidthWithFallback (const juce::String& text, const juce::Font& font)
{
    return runsWidth (splitIntoFontRuns (text, font));
}

void kd::addTextWithFallback (juce::GlyphArrangement& glyphs, const juce::String& text, const juce::Font& font, float x, float y)
{
    for (const auto& run : splitIntoFontRuns (text, font))
    {
        glyphs.addLineOfText (run.font, run.text, x, y);
        // Advances by the same measure that runsWidth adds up. Runs 30 and 12.5 wide from x 10
        // start at 10 and 40 and end at 52.5.
        x += run.font.getStringWidthFloat (run.text);
    }
}
