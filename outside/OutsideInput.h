#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/*  The one way in for files and texts that come from outside the program: the
    settings files, the properties file and the state inside it, saved states
    loaded by hand, module states and impulse responses. Every read of such a
    file opens it without blocking, refuses anything that is not a regular file
    (a named pipe would block the read for ever, a device or a link to one
    would never end) and caps its size before a byte is read; every base-64
    text is decoded with its declared size checked; every XML text is checked
    before JUCE's parser sees it (outside/XmlSafety.h).

    A refusal comes back as a failed juce::Result whose message a user can act
    on; it names the file where there is one. Any thread; nothing here touches
    anything but its arguments. */
namespace kd::outside
{
// The largest saved state taken in, at start-up and by "Load a saved state"
// alike (bytes). The largest state the program writes holds one second of
// response at 768 kHz (3 MB, 4 MB in base-64) and module states of a few
// hundred bytes; a state of this size stored in the properties file (22 MB)
// still opens in about a second, where 64 MiB took 3.5 to 8.5 s.
constexpr juce::int64 maxStateBytes = 16 * 1024 * 1024;

// Reads the whole file into `destination` when it is a regular file (a link
// to one is fine) of at most maxBytes bytes; on failure `destination` is
// empty and the result says why.
juce::Result readFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& destination);

// Opens the file for reading under the same checks as readFile, without
// reading it: for readers that take only part of a large file (impulse
// responses, takes). The stream reads in calls of at most an int's worth of
// bytes, but the file may be larger. Returns null with the reason in `result`
// on failure.
std::unique_ptr<juce::InputStream> openFile (const juce::File& file, juce::int64 maxBytes, juce::Result& result);

// A refusal's reason as a sentence to follow a message that has named the
// file already: the reasons given here begin with the file's name in
// quotation marks, which becomes "It" ("\"a.wav\" could not be opened:
// Permission denied." reads "It could not be opened: Permission denied.").
// Any other text is returned as it is.
juce::String reasonAfterNaming (const juce::String& reason, const juce::String& fileName);

// Decodes JUCE's "count.data" base-64 text (MemoryBlock::toBase64Encoding).
// Refuses a count that is not plain decimal digits or is larger than the text
// can carry or than maxBytes: JUCE's own reader allocates whatever count the
// text declares ("-1." throws std::bad_alloc).
juce::Result decodeBase64 (const juce::String& text, juce::MemoryBlock& destination, juce::int64 maxBytes);

// 3 when the text begins with UTF-8's byte-order mark (EF BB BF), else 0.
size_t utf8ByteOrderMarkLength (const void* data, size_t size) noexcept;

// Parses outside XML strictly: the text must pass kd::xml::check, and a
// document JUCE parses only in part (cut short, broken) is refused too.
// A UTF-8 byte-order mark before the document is skipped. `what` names the
// text in the message ("Settings.xml", "the saved state").
std::unique_ptr<juce::XmlElement> parseXml (const void* data, size_t size, const juce::String& what, juce::Result& result);
std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text, const juce::String& what, juce::Result& result);

// Reads and parses an XML file (readFile, then parseXml).
std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file, juce::int64 maxBytes, juce::Result& result);

// JUCE's binary-wrapped XML (AudioProcessor::copyXmlToBinary: magic, byte
// count, UTF-8 text) as a saved state holds it, parsed strictly; blocks over
// maxStateBytes are refused.
std::unique_ptr<juce::XmlElement> parseBinaryXml (const void* data, size_t size, juce::Result& result);

// A saved state (JUCE's binary-wrapped XML) whose text fails the strict UTF-8
// check only because of bytes inside the values of one attribute (a file path
// written by an older version in another encoding) can be taken without that
// value: when so, `repaired` receives the block with those values emptied and
// the result is true. False (and `repaired` empty) when the text is already
// UTF-8, or when bytes outside those values are not.
bool emptyAttributeWithInvalidUtf8 (const void* data, size_t size, const char* attributeName, juce::MemoryBlock& repaired);
} // namespace kd::outside
