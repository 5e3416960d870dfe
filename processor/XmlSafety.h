#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <limits>

/*  Checks made before JUCE's XML parser sees text that comes from outside
    (state blocks, module states, "Settings.xml"). The parser trusts UTF-8
    lead bytes, so a malformed sequence near the end of the text makes it read
    past the end of its buffer; it recurses once per nesting level, so a
    deeply nested document overflows the stack; and it never returns from some
    processing instructions inside elements. Any thread; no allocation. */
namespace kd::xml
{
// Deeper XML than this is never ours.
constexpr int maxNestingDepth = 256;

// True when no element of the text nests deeper than the limit and no
// processing instruction ("<?...?>") follows the first element's start: JUCE
// 7.0.5's parser loops for ever on an instruction followed by text inside an
// element, and our writers put one only before the root. Counts start tags
// that are not self-closing against end tags; quoted attribute values are
// skipped. Comments holding '<' count too much, which only errs on refusing.
inline bool hasSafeStructure (const void* data, size_t size, int limit = maxNestingDepth) noexcept
{
    const auto* text = static_cast<const char*> (data);

    // First a raw pass that no malformed tag or quote can mislead: after the
    // first element starts, no instruction at all; and start tags (those that
    // close themselves included) may outnumber end tags by four times the
    // limit at most. Our documents stay far below: a saved state has 76 tags.
    {
        bool rootStarted = false;
        int open = 0;

        for (size_t i = 0; i + 1 < size; ++i)
        {
            if (text[i] != '<')
                continue;

            const auto next = text[i + 1];

            if (next == '?')
            {
                if (rootStarted)
                    return false;
            }
            else if (next == '/')
            {
                open = juce::jmax (0, open - 1);
            }
            else if (next != '!')
            {
                rootStarted = true;

                if (++open > 4 * limit)
                    return false;
            }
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

// True when the text is well-formed UTF-8 (up to its first zero byte, where
// the parser stops) and its structure is safe (see hasSafeStructure).
inline bool isSafeToParse (const void* data, size_t size) noexcept
{
    return data != nullptr && size <= (size_t) std::numeric_limits<int>::max()
           && juce::CharPointer_UTF8::isValidString (static_cast<const char*> (data), (int) size)
           && hasSafeStructure (data, size);
}
} // namespace kd::xml
