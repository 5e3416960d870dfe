#pragma once

#include "processor/NumberTextSafety.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <limits>

/*  Checks made before JUCE's XML parser sees text that comes from outside
    (state blocks, module states, "Settings.xml"). The parser trusts UTF-8
    lead bytes, so a malformed sequence near the end of the text makes it read
    past the end of its buffer; it recurses once per nesting level, so a
    deeply nested document overflows the stack; and it never returns from some
    processing instructions inside elements. Numbers the attributes hold are
    read later by JUCE's number reader, which cannot take every exponent
    (processor/NumberTextSafety.h). Any thread; no allocation. */
namespace kd::xml
{
// Deeper XML than this is never ours.
constexpr int maxNestingDepth = 256;

// True when no element of the text nests deeper than the limit and no
// processing instruction ("<?...?>") follows the first element's start: JUCE
// 7.0.5's parser loops for ever on an instruction followed by text inside an
// element, and our writers put one only before the root. Counts start tags
// that are not self-closing against end tags, once with quoted attribute
// values skipped and once with quotes ignored; either count over the limit
// refuses. Comments holding '<' count too much, which only errs on refusing.
inline bool hasSafeStructure (const void* data, size_t size, int limit = maxNestingDepth) noexcept
{
    const auto* text = static_cast<const char*> (data);

    // First a raw pass that no malformed tag or quote can mislead: after the
    // first element starts, no instruction at all. It also counts nesting with
    // quotes ignored: JUCE's parser gives up on a broken attribute and reads on
    // as text, so a stray quote there would hide the tags after it from the
    // quote-aware count below. A tag whose first '>' follows a '/' closes itself
    // here; a '/>' hidden in a quoted value is the quote-aware count's to see.
    {
        bool rootStarted = false;
        int rawDepth = 0;

        for (size_t i = 0; i + 1 < size; ++i)
        {
            if (text[i] != '<')
                continue;

            const auto next = text[i + 1];

            if (next == '?' && rootStarted)
                return false;

            if (next == '/')
            {
                rawDepth = juce::jmax (0, rawDepth - 1);
                continue;
            }

            if (next == '?' || next == '!')
                continue;

            rootStarted = true;
            size_t j = i + 1;

            while (j < size && text[j] != '>')
                ++j;

            if (! (j < size && text[j - 1] == '/') && ++rawDepth > limit)
                return false;
        }
    }

    int depth = 0;
    bool rootStarted = false;

    for (size_t i = 0; i + 1 < size; ++i)
    {
        if (text[i] != '<')
            continue;

        const auto next = text[i + 1];

        if (next == '/')
        {
            depth = juce::jmax (0, depth - 1);
            continue;
        }

        if (next == '?' && rootStarted)
            return false;

        if (next == '?' || next == '!')
            continue;

        rootStarted = true;

        size_t j = i + 1;
        char quote = 0;

        for (; j < size; ++j)
        {
            const auto c = text[j];

            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '>')
            {
                break;
            }
        }

        const bool selfClosing = j < size && text[j - 1] == '/';

        if (! selfClosing && ++depth > limit)
            return false;

        i = j;
    }

    return true;
}

// True when every byte belongs to well-formed UTF-8 without zero bytes:
// shortest forms only, no surrogates, nothing above U+10FFFF. JUCE's own test
// takes overlong forms and stops at a zero byte, where its parser stops too,
// so a store that rewrites what it read would drop the rest.
inline bool isStrictUtf8 (const void* data, size_t size) noexcept
{
    const auto* s = static_cast<const unsigned char*> (data);

    for (size_t i = 0; i < size;)
    {
        const auto c = s[i];

        if (c == 0)
            return false;

        if (c < 0x80)
        {
            ++i;
            continue;
        }

        size_t extra = 0;
        juce::uint32 code = 0;

        if (c >= 0xc2 && c <= 0xdf)
            extra = 1, code = c & 0x1fu;
        else if (c >= 0xe0 && c <= 0xef)
            extra = 2, code = c & 0x0fu;
        else if (c >= 0xf0 && c <= 0xf4)
            extra = 3, code = c & 0x07u;
        else
            return false;

        if (size - i <= extra)
            return false;

        for (size_t k = 1; k <= extra; ++k)
        {
            if ((s[i + k] & 0xc0) != 0x80)
                return false;

            code = (code << 6) | (s[i + k] & 0x3fu);
        }

        if ((extra == 2 && (code < 0x800 || (code >= 0xd800 && code <= 0xdfff)))
            || (extra == 3 && (code < 0x10000 || code > 0x10ffff)))
            return false;

        i += extra + 1;
    }

    return true;
}

// True when the text is strict UTF-8 (see isStrictUtf8), its structure is
// safe (see hasSafeStructure) and its numbers' exponents can be read
// (see kd::text::hasBoundedExponents).
inline bool isSafeToParse (const void* data, size_t size) noexcept
{
    return data != nullptr && size <= (size_t) std::numeric_limits<int>::max()
           && isStrictUtf8 (data, size) && hasSafeStructure (data, size) && kd::text::hasBoundedExponents (data, size);
}
} // namespace kd::xml
