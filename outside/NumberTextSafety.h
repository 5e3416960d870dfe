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

namespace detail
{
    // Reads the raw text one character at a time as JUCE's parsers hand it on:
    // XML character references (&#51; &#x33; &quot; ...) and JSON's \uXXXX
    // escapes stand for the character they name. Both forms are decoded in
    // either kind of text, which can only make the check stricter.
    class DecodedReader
    {
    public:
        DecodedReader (const char* t, size_t n) noexcept : text (t), size (n) {}

        bool atEnd() const noexcept { return pos >= size; }

        // The next character; anything outside ASCII comes back as 0x80.
        unsigned next() noexcept
        {
            const auto c = (unsigned char) text[pos];

            if (c == '&')
                if (const auto decoded = reference(); decoded != none)
                    return decoded;

            if (c == '\\' && pos + 5 < size && text[pos + 1] == 'u')
                if (const auto decoded = hexRun (pos + 2, 4, 4); decoded != none)
                {
                    pos += 6;
                    return decoded;
                }

            ++pos;
            return c < 0x80 ? c : 0x80u;
        }

    private:
        static constexpr unsigned none = 0xffffffffu;

        static int hexValue (char c) noexcept
        {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        }

        // The character named by minDigits to maxDigits hex digits at `from`, or none.
        unsigned hexRun (size_t from, size_t minDigits, size_t maxDigits) const noexcept
        {
            unsigned value = 0;
            size_t n = 0;

            for (; n < maxDigits && from + n < size && hexValue (text[from + n]) >= 0; ++n)
                value = value * 16 + (unsigned) hexValue (text[from + n]);

            return n >= minDigits ? (value < 0x80 ? value : 0x80u) : none;
        }

        unsigned reference() noexcept
        {
            struct Named { const char* name; unsigned c; };
            static constexpr Named named[] = { { "&quot;", '"' }, { "&apos;", '\'' }, { "&amp;", '&' },
                                               { "&lt;", '<' },   { "&gt;", '>' } };

            for (const auto& n : named)
            {
                size_t k = 0;
                while (n.name[k] != 0 && pos + k < size && text[pos + k] == n.name[k])
                    ++k;

                if (n.name[k] == 0)
                {
                    pos += k;
                    return n.c;
                }
            }

            if (pos + 2 >= size || text[pos + 1] != '#')
                return none;

            const bool hex = text[pos + 2] == 'x' || text[pos + 2] == 'X';
            auto i = pos + (hex ? 3 : 2);
            unsigned value = 0;
            size_t digits = 0;

            for (; i < size && digits < 8; ++i, ++digits)
            {
                const auto d = hex ? hexValue (text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
                if (d < 0)
                    break;
                value = value * (hex ? 16u : 10u) + (unsigned) d;
            }

            if (digits == 0 || i >= size || text[i] != ';')
                return none;

            pos = i + 1;
            return value < 0x80 ? value : 0x80u;
        }

        const char* text;
        size_t size;
        size_t pos = 0;
    };

    inline bool isDigit (unsigned c) noexcept { return c >= '0' && c <= '9'; }
    inline bool isSpace (unsigned c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    // Where a value begins: JUCE reads a number from the start of an attribute
    // value or an element's text (after a quote or '>'), and JSON's from after
    // ':', '[' or ','.
    inline bool startsValue (unsigned c) noexcept
    {
        return c == '"' || c == '\'' || c == '>' || c == '=' || c == ':' || c == '[' || c == ',';
    }
} // namespace detail

// True when no number that JUCE could read from the text has an exponent of
// more significant digits than the limit. Such a number begins a value: the
// start of the text or what follows a quote, '>', '=', ':', '[' or ',', after
// blanks and one sign. Digits inside a word, a path or encoded data
// ("/tmp/36e6313747159384", "Take1e2345678901") are never read as a number
// and do not count.
inline bool hasBoundedExponents (const void* data, size_t size, size_t limit = maxExponentDigits) noexcept
{
    using namespace detail;

    DecodedReader reader (static_cast<const char*> (data), size);
    unsigned c = 0;
    bool more = false;
    const auto advance = [&]
    {
        more = ! reader.atEnd();
        c = more ? reader.next() : 0;
    };

    bool valueStart = true; // a number starting here would be read
    bool signSeen = false;
    advance();

    while (more)
    {
        if (isDigit (c) || c == '.')
        {
            const bool read = valueStart;

            while (more && (isDigit (c) || c == '.'))
                advance();

            if (more && (c == 'e' || c == 'E'))
            {
                advance();

                if (more && (c == '+' || c == '-'))
                    advance();

                while (more && c == '0')
                    advance();

                size_t digits = 0;

                for (; more && isDigit (c); advance())
                    if (++digits > limit && read)
                        return false;
            }

            valueStart = signSeen = false;
            continue; // c is the character after the number
        }

        if (startsValue (c))
            valueStart = true, signSeen = false;
        else if ((c == '+' || c == '-') && valueStart && ! signSeen)
            signSeen = true;
        else if (! (isSpace (c) && valueStart && ! signSeen))
            valueStart = false;

        advance();
    }

    return true;
}
} // namespace kd::text
