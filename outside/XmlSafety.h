#pragma once

#include "outside/NumberTextSafety.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <limits>

/*  Checks made before JUCE's XML parser sees text that comes from outside
    (state blocks, module states, "Settings.xml"). The parser trusts UTF-8
    lead bytes, so a malformed sequence near the end of the text makes it read
    past the end of its buffer; it recurses once per nesting level, so a
    deeply nested document overflows the stack; and it never returns from some
    processing instructions inside elements; it expands entities declared in
    a document type without a bound. Numbers the attributes hold are
    read later by JUCE's number reader, which cannot take every exponent
    (outside/NumberTextSafety.h). Any thread; no allocation. */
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

// More distinct attribute names than this in one document are never ours
// (a saved state uses a few dozen, however many elements repeat them).
// JUCE's parser makes each attribute's name an Identifier, which goes into
// one sorted pool for the whole program: every new name moves the names
// after it, so a million names take minutes (a name seen before costs a
// lookup only).
constexpr int maxAttributeNames = 2000;

// True when the text's tags use no more than `limit` distinct attribute
// names. A name is the run of name characters before an '=' inside a tag and
// outside a quoted value; names are told apart by a 64-bit hash kept in a
// fixed table on the stack (two names sharing a hash count once, which only
// errs on taking a little more).
inline bool hasFewAttributeNames (const void* data, size_t size, int limit = maxAttributeNames) noexcept
{
    constexpr size_t slots = 4096; // more than twice the limit: probes stay short
    static_assert (maxAttributeNames * 2 <= (int) slots);
    limit = juce::jmin (limit, (int) slots / 2);

    juce::uint64 table[slots] {};
    const auto* text = static_cast<const char*> (data);
    const auto isNameChar = [] (char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.'
               || c == ':' || (unsigned char) c >= 0x80;
    };

    bool inTag = false;
    char quote = 0;
    int distinct = 0;

    for (size_t i = 0; i < size; ++i)
    {
        const auto c = text[i];

        if (quote != 0)
        {
            if (c == quote)
                quote = 0;
        }
        else if (! inTag)
        {
            // Comments, CDATA and declarations hold no attributes.
            inTag = c == '<' && i + 1 < size && text[i + 1] != '!';
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '>')
        {
            inTag = false;
        }
        else if (c == '=')
        {
            auto end = i;

            while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r' || text[end - 1] == '\n'))
                --end;

            auto start = end;

            while (start > 0 && isNameChar (text[start - 1]))
                --start;

            juce::uint64 hash = 1469598103934665603ull; // FNV-1a

            for (auto k = start; k < end; ++k)
                hash = (hash ^ (unsigned char) text[k]) * 1099511628211ull;

            hash = hash == 0 ? 1 : hash;

            for (auto slot = (size_t) (hash % slots);; slot = (slot + 1) % slots)
            {
                if (table[slot] == hash)
                    break;

                if (table[slot] == 0)
                {
                    table[slot] = hash;

                    if (++distinct > limit)
                        return false;

                    break;
                }
            }
        }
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

// True when the text declares nothing and refers to no entity but XML's own:
// every "<!" opens a comment or a CDATA section (no DOCTYPE, ENTITY, ELEMENT
// or ATTLIST), and every '&' begins "&amp;", "&lt;", "&gt;", "&quot;",
// "&apos;" (any case, as JUCE reads them) or a character reference to a
// character within Unicode other than zero or a surrogate. JUCE's parser
// expands entities declared in a document type by recursion without a bound
// (a few self-referring entities overflow the stack) and reads a "SYSTEM"
// one from another file; none of our files declares any. Comments and CDATA are not skipped: a '&' or a "<!" inside
// them only errs on refusing.
inline bool hasOnlyPlainReferences (const void* data, size_t size) noexcept
{
    const auto* text = static_cast<const char*> (data);

    const auto startsWith = [&] (size_t at, const char* word, bool anyCase)
    {
        for (size_t k = 0; word[k] != 0; ++k)
        {
            if (at + k >= size)
                return false;

            auto c = text[at + k];

            if (anyCase && c >= 'A' && c <= 'Z')
                c = (char) (c - 'A' + 'a');

            if (c != word[k])
                return false;
        }

        return true;
    };

    for (size_t i = 0; i < size; ++i)
    {
        if (text[i] == '<' && i + 1 < size && text[i + 1] == '!')
        {
            if (! (startsWith (i + 2, "--", false) || startsWith (i + 2, "[CDATA[", false)))
                return false;

            continue;
        }

        if (text[i] != '&')
            continue;

        if (startsWith (i + 1, "amp;", true) || startsWith (i + 1, "lt;", true) || startsWith (i + 1, "gt;", true)
            || startsWith (i + 1, "quot;", true) || startsWith (i + 1, "apos;", true))
            continue;

        if (i + 2 >= size || text[i + 1] != '#')
            return false;

        // A character reference: decimal or hex digits up to ';', naming a
        // character XML allows (JUCE takes any text up to ';' as digits).
        const bool hex = text[i + 2] == 'x' || text[i + 2] == 'X';
        juce::uint32 code = 0;
        size_t j = i + (hex ? 3 : 2), digits = 0;

        for (; j < size && text[j] != ';'; ++j, ++digits)
        {
            const auto c = text[j];
            int d = -1;

            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                d = c - 'A' + 10;

            if (d < 0 || digits >= 8)
                return false;

            code = code * (hex ? 16u : 10u) + (juce::uint32) d;
        }

        // JUCE's writer itself gives every control character and every
        // character outside ASCII as a reference: those must stay readable.
        const bool allowed = code >= 1 && code <= 0x10ffff && ! (code >= 0xd800 && code <= 0xdfff);

        if (j >= size || digits == 0 || ! allowed)
            return false;

        i = j;
    }

    return true;
}

// Why outside XML may not reach JUCE's parser, in words a user can act on, or
// nullptr when it may: strict UTF-8 (see isStrictUtf8), no declarations and
// only XML's own entities (see hasOnlyPlainReferences), a safe structure (see
// hasSafeStructure), at most maxAttributeNames attribute names (see
// hasFewAttributeNames)
// and numbers whose exponents can be read
// (see kd::text::hasBoundedExponents).
inline const char* check (const void* data, size_t size) noexcept
{
    if (data == nullptr && size > 0)
        return "it holds no text";

    if (size > (size_t) std::numeric_limits<int>::max())
        return "it is too large";

    if (! isStrictUtf8 (data, size))
        return "it is not UTF-8 text";

    if (! hasOnlyPlainReferences (data, size))
        return "it declares a document type or entities, or refers to an entity XML does not define";

    if (! hasSafeStructure (data, size))
        return "it is nested too deeply or holds an instruction inside an element";

    if (! hasFewAttributeNames (data, size))
        return "it uses more attribute names than any file of this program";

    if (! kd::text::hasBoundedExponents (data, size))
        return "it holds a number whose exponent is too long";

    return nullptr;
}

// True when check finds nothing to refuse.
inline bool isSafeToParse (const void* data, size_t size) noexcept
{
    return data != nullptr && check (data, size) == nullptr;
}
} // namespace kd::xml
