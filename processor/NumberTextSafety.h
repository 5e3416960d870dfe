#pragma once

#include <cstddef>

/*  A check made before JUCE reads numbers out of text that comes from outside
    (XML attributes read as numbers, JSON). JUCE 7.0.5's number reader adds up
    the digits of an exponent in an int without a bound, so an exponent of ten
    or more digits overflows it (undefined behaviour; in practice a wrong
    value). No double needs more than three. Any thread; no allocation. */
namespace kd::text
{
// Leading zeros of an exponent are skipped by the reader and do not count.
constexpr size_t maxExponentDigits = 9;

// True when no number in the raw text has an exponent of more significant
// digits than the limit. A number here is a digit or '.' followed by 'e' or
// 'E', an optional sign and digits; text that merely looks like one (inside a
// name, say) counts too, which only errs on refusing.
inline bool hasBoundedExponents (const void* data, size_t size, size_t limit = maxExponentDigits) noexcept
{
    const auto* text = static_cast<const char*> (data);
    const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };

    for (size_t i = 1; i < size; ++i)
    {
        if ((text[i] != 'e' && text[i] != 'E') || ! (isDigit (text[i - 1]) || text[i - 1] == '.'))
            continue;

        auto j = i + 1;

        if (j < size && (text[j] == '+' || text[j] == '-'))
            ++j;

        while (j < size && text[j] == '0')
            ++j;

        size_t digits = 0;

        for (; j < size && isDigit (text[j]); ++j)
            if (++digits > limit)
                return false;
    }

    return true;
}
} // namespace kd::text
