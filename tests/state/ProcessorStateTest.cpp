/*
 * Saves a processor's state to a binary block, hands that block to setStateInformation of a fresh
 * or already running processor, and checks what comes back. Many tests go between the two steps:
 * they unwrap the block to its XML, edit or damage it, wrap it again and restore from the result.
 * The outcome is read from the processor's members, its module trees, its last restore report and,
 * where a LogCapture is alive during the restore, the logged lines. Together the cases fix three
 * behaviours: a whole state comes back exactly, a partly usable one is restored without the bad
 * part, and an unreadable one changes nothing.
 */
#include <gtest/gtest.h>

#include "StateTestHelpers.h"

using namespace kd::test;

namespace
{
// The order is fixed, so the same index in the lists of two processors means the same module; the
// round-trip test compares modules by that index.
std::vector<KalderProcessorModuleBase*> modulesOf (OrvixProcessor& p)
{
    return { p.getAmpProcessor(), p.getCabProcessor(), p.getVexaProcessor() };
}

// Changes every part of the state away from its default.
void changeEverything (OrvixProcessor& p, const juce::File& irFile)
{
    // A value left at its default would look restored even if the restore ignored it, so a setting
    // newly added to the state needs a line here too.
    setPlain (p, kd::params::inputVolume, -6.5f);
    setPlain (p, kd::params::outputVolume, 2.0f);
    setPlain (p, kd::params::gateThreshold, -40.0f);
    setPlain (p, kd::params::ampGain, 7.5f);
    p.uiWidth = 1234;
    p.getGuiState().setProperty (kd::ids::monoInputMode, false, nullptr);
    // The argument is the normalised value, not an index: 0.0 picks the first choice, which the
    // tests later see as index 0 and as "0" in ultraQualityOn.
    qualityOf (p)->setValueNotifyingHost (0.0f);
    // ASSERT_TRUE returns from this helper alone. If the response cannot be loaded, the lines
    // below are skipped while the calling test goes on with a state that is only partly changed.
    ASSERT_TRUE (p.setCustomIRPath (irFile.getFullPathName()));
    // Choosing 3, a built-in cabinet, after loading a custom response gives a state that holds
    // both, so the embedded response has to be saved even while it is not the selected cabinet.
    p.setCabIrValue (3);
    // These three settings live in the modules' own trees, not in the parameters. They travel as
    // the STATE elements inside FILTERGRAPH, a separate route from the attributes and PARAMETERS.
    p.getAmpProcessor()->getModuleTree().setProperty (kd::ids::ampDspOut, -2.5, nullptr);
    p.getCabProcessor()->getModuleTree().setProperty (kd::ids::convolutionOut, -3.0, nullptr);
    p.getVexaProcessor()->getModuleTree().setProperty (kd::ids::vexaAmount, 0.75, nullptr);
}

// Gives null when the block does not start with JUCE's magic number or its text does not parse, so
// a caller with a doubtful block has to check before using the result.
std::unique_ptr<juce::XmlElement> documentOf (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

// A saved state with one edit made to its document.
juce::MemoryBlock editedState (OrvixProcessor& p, const std::function<void (juce::XmlElement&)>& edit)
{
    // The edit works on a freshly parsed document, so p keeps its own state and one source
    // processor can serve any number of cases.
    auto xml = documentOf (stateOf (p));
    edit (*xml);
    return wrap (*xml);
}

// A node's uid is not an attribute of FILTER but the value of its PROPERTY child named "uid". The
// first match wins and null means no such node. Since the search reads the current values, a
// caller that renumbers nodes must fetch all its pointers before the first change.
juce::XmlElement* filterWithUid (juce::XmlElement& state, int uid)
{
    for (auto* filter : state.getChildByName ("FILTERGRAPH")->getChildWithTagNameIterator ("FILTER"))
        for (auto* property : filter->getChildWithTagNameIterator ("PROPERTY"))
            if (property->getStringAttribute ("name") == "uid" && property->getIntAttribute ("value") == uid)
                return filter;
    return nullptr;
}

// Overwrites a PROPERTY that is already there; a name the filter does not have is passed over and
// nothing is added.
void setProperty (juce::XmlElement& filter, const juce::String& name, int value)
{
    for (auto* property : filter.getChildWithTagNameIterator ("PROPERTY"))
        if (property->getStringAttribute ("name") == name)
            property->setAttribute ("value", value);
}
} // namespace

// The receiving processor starts from its defaults and the WAV file is gone by then, so equal
// values can only have come through the block.
TEST (ProcessorState, SaveAndRestoreGiveBackTheWholeState)
{
    TempFolder temp;
    // A folder name that looks like a number with a long exponent, as random
    // temporary names do now and then: a path is not a number.
    const auto irFolder = temp.folder.getChildFile ("36e631374715938");
    ASSERT_TRUE (irFolder.createDirectory());
    const auto irFile = writeWav (irFolder.getChildFile ("stereo.wav"), 2, 3000, 44100.0);
    auto saved = makeProcessor();
    changeEverything (*saved, irFile);
    const auto block = stateOf (*saved);

    // The file is never read again for a current document: delete it.
    irFile.deleteFile();
    auto restored = makeProcessor();
    // The capture has to exist before the restore, since the counts at the end are of lines logged
    // during that call.
    LogCapture log;
    restored->setStateInformation (block.getData(), (int) block.getSize());

    for (auto* param : saved->getParameters())
    {
        SCOPED_TRACE (param->getName (100));
        // Parameters are paired by index, which works because both processors are built the same
        // way. The normalised values must match exactly, with no rounding allowed for the trip
        // through text.
        EXPECT_EQ (param->getValue(), restored->getParameters()[param->getParameterIndex()]->getValue());
    }
    EXPECT_EQ (restored->uiWidth, 1234);
    EXPECT_FALSE ((bool) restored->getGuiState().getProperty (kd::ids::monoInputMode));
    EXPECT_EQ (restored->cabIrValue.load(), 3);
    EXPECT_EQ (qualityOf (*restored)->getIndex(), 0);
    EXPECT_EQ (restored->getCustomIRPath(), irFile.getFullPathName());
    // The rate is that of the file itself, so the response is stored as it was read and not
    // converted to some other rate first.
    EXPECT_EQ (restored->customIrSampleRate, 44100.0);

    // A stereo response comes back as its first channel, sample for sample.
    ASSERT_EQ (restored->customIrBuffer.getNumChannels(), 1);
    ASSERT_EQ (restored->customIrBuffer.getNumSamples(), 3000);
    // Every seventh sample is enough to catch a shift or a wrong channel: i runs 0, 7, ... 2996,
    // which is 429 checks. ASSERT stops at the first difference instead of reporting hundreds.
    for (int i = 0; i < 3000; i += 7)
        ASSERT_EQ (restored->customIrBuffer.getSample (0, i), saved->customIrBuffer.getSample (0, i)) << i;

    for (size_t m = 0; m < 3; ++m)
    {
        SCOPED_TRACE (modulesOf (*saved)[m]->getName());
        // Compares the trees by content; the two processors hold separate trees, so comparing them
        // as handles would fail.
        EXPECT_TRUE (modulesOf (*saved)[m]->getModuleTree().isEquivalentTo (modulesOf (*restored)[m]->getModuleTree()));
    }
    EXPECT_EQ (log.count ("Found Node of type: "), 3);
    EXPECT_EQ (log.count ("Module state refused"), 0);
}

// Pins down the saved format itself, where the round-trip test would still pass if saving and
// loading changed together. A failure here means that blocks already saved may no longer be read
// as before.
TEST (ProcessorState, DocumentHasTheBinaryWrapperAndTheAttributeOrder)
{
    TempFolder temp;
    auto p = makeProcessor();
    changeEverything (*p, writeWav (temp.folder.getChildFile ("ir.wav"), 1, 500, 48000.0));
    const auto block = stateOf (*p);

    // The wrapper's header takes 8 bytes, the magic number and the text's byte count, so a block
    // with any text is longer than that. Checking first also keeps the next line from reading past
    // the end.
    ASSERT_GT (block.getSize(), 8u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (block.getData()), 0x21324356u); // JUCE's binary XML magic

    const auto xml = documentOf (block);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "OrvixState");
    const juce::StringArray expected { "versionNumber", "uiWidth", "monoOn", "cabIrValue", "ultraQualityOn",
                                       "customIrPath", "customIrWavData", "customIrSampleRate" };
    juce::StringArray names;
    for (int i = 0; i < xml->getNumAttributes(); ++i)
        names.add (xml->getAttributeName (i));
    // The comparison includes the order, so an attribute that is added, renamed or moved fails
    // here.
    EXPECT_EQ (names, expected);
    EXPECT_EQ (xml->getStringAttribute ("versionNumber"), "1.0.415");
    // Flags are written as 0 or 1, not as words: changeEverything set monoInputMode to false.
    EXPECT_EQ (xml->getStringAttribute ("monoOn"), "0");
    EXPECT_EQ (xml->getStringAttribute ("ultraQualityOn"), "0");
    // Byte count, a dot, JUCE's own base-64: a one-channel WAV of the response.
    const auto wavText = xml->getStringAttribute ("customIrWavData");
    EXPECT_TRUE (wavText.upToFirstOccurrenceOf (".", false, false).containsOnly ("0123456789"));
    // Decoding at the file's own rate of 48000 needs no resampling, so the 500 samples written
    // must come back as 500.
    const auto ir = OrvixProcessorBase::decodeCustomIR (wavText, 48000.0);
    EXPECT_EQ (ir.getNumChannels(), 1);
    EXPECT_EQ (ir.getNumSamples(), 500);
    // The parameters come first and the module graph second; there is no third child.
    ASSERT_EQ (xml->getNumChildElements(), 2);
    EXPECT_EQ (xml->getChildElement (0)->getTagName(), "PARAMETERS");
    EXPECT_EQ (xml->getChildElement (1)->getTagName(), "FILTERGRAPH");
}

// An embedded response is usable only together with a valid rate. Without one the buffer stays
// empty, yet the path is still restored.
TEST (ProcessorState, CustomIrDataNeedsItsRate)
{
    TempFolder temp;
    auto saved = makeProcessor();
    ASSERT_TRUE (saved->setCustomIRPath (writeWav (temp.folder.getChildFile ("ir.wav"), 1, 500, 48000.0).getFullPathName()));

    struct Case { const char* name; std::function<void (juce::XmlElement&)> edit; int samples; };
    // The attribute gives the rate the restored buffer is to have. The WAV holds 500 samples at
    // 48000, so with 96000 in the attribute they become 500 * 96000 / 48000 = 1000. In the case
    // without data the WAV file is still on disk, so 0 samples shows that a current document's
    // path is not used to load it again.
    const Case cases[] = {
        { "rate missing", [] (juce::XmlElement& x) { x.removeAttribute ("customIrSampleRate"); }, 0 },
        { "rate 0", [] (juce::XmlElement& x) { x.setAttribute ("customIrSampleRate", 0.0); }, 0 },
        { "data missing with an existing file", [] (juce::XmlElement& x) { x.removeAttribute ("customIrWavData"); }, 0 },
        { "data not a WAV", [] (juce::XmlElement& x) { juce::MemoryBlock b ("hello", 5); x.setAttribute ("customIrWavData", b.toBase64Encoding()); }, 0 },
        { "data at another rate is resampled", [] (juce::XmlElement& x) { x.setAttribute ("customIrSampleRate", 96000.0); }, 1000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto block = editedState (*saved, c.edit);
        auto p = makeProcessor();
        p->setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (p->customIrBuffer.getNumSamples(), c.samples);
        // The path is kept as text even when the response could not be used, so losing the data
        // does not lose the name of its source.
        EXPECT_EQ (p->getCustomIRPath(), saved->getCustomIRPath());
    }
}

TEST (ProcessorState, ARelativeCustomIrPathNamesNoFile)
{
    TempFolder temp;
    const auto ir = writeWav (temp.folder.getChildFile ("ir.wav"), 1, 500, 48000.0);
    auto saved = makeProcessor();
    ASSERT_TRUE (saved->setCustomIRPath (ir.getFullPathName()));
    saved->setCabIrValue (2);

    // the working directory holds a file of that name: a path taken against it would find one
    const auto previousDirectory = juce::File::getCurrentWorkingDirectory();
    // The working directory belongs to the whole process, so this affects everything that runs
    // until it is set back below.
    temp.folder.setAsCurrentWorkingDirectory();

    // Three of these lead to the existing ir.wav from the current directory, one of them by way of
    // a folder "sub" that is not created here; the last leads to a directory. All must count as no
    // path.
    for (const auto* path : { "ir.wav", "./ir.wav", "sub/../ir.wav", "../" })
    {
        SCOPED_TRACE (path);
        const auto block = editedState (*saved, [path] (juce::XmlElement& x) { x.setAttribute ("customIrPath", path); });
        auto p = makeProcessor();
        p->setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (p->getCustomIRPath(), juce::String());
        EXPECT_EQ (p->customIrBuffer.getNumSamples(), 500); // the embedded response still plays
        // The dropped path must also be absent from the next save, or it would come back with
        // every later restore.
        EXPECT_EQ (documentOf (stateOf (*p))->getStringAttribute ("customIrPath"), juce::String());
    }
    // The checks in the loop use EXPECT so that a failure still reaches this line; an ASSERT there
    // would return early and leave later tests running in the temporary folder.
    previousDirectory.setAsCurrentWorkingDirectory();
}

// Damaged or crafted blocks are refused as a whole: the running state stays
// as it was, byte for byte, and processing resumes.
TEST (ProcessorState, BadBlocksAreRefusedAndChangeNothing)
{
    TempFolder temp;
    auto source = makeProcessor();
    changeEverything (*source, writeWav (temp.folder.getChildFile ("ir.wav"), 1, 500, 48000.0));

    // The fixed seed gives the same noise in every run, so a failure can be repeated.
    juce::Random random (42);
    juce::MemoryBlock noise (4000);
    random.fillBitsRandomly (noise.getData(), noise.getSize());

    const auto good = stateOf (*source);
    // The first half keeps the header with its magic number, so the wrapper is recognised and it
    // is the XML, cut off in the middle, that fails.
    juce::MemoryBlock truncated (good.getData(), good.getSize() / 2);

    // The tags are opened and not closed, 300000 characters in all. A parser that calls itself
    // once per level could run out of stack before noticing the missing ends.
    const auto deep = juce::String::repeatedString ("<a>", 100000);

    // JUCE's binary wrapper around any text: magic, byte count, text and its terminating zero.
    auto wrapText = [] (const juce::String& text)
    {
        juce::MemoryBlock b;
        // The wrapper is little-endian on every platform, hence the swap on big-endian machines.
        // The count includes the terminating zero that is appended below.
        const juce::uint32 header[2] = { juce::ByteOrder::swapIfBigEndian (0x21324356u),
                                         juce::ByteOrder::swapIfBigEndian ((juce::uint32) text.getNumBytesAsUTF8() + 1) };
        b.append (header, 8);
        b.append (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
        return b;
    };

    auto crafted = [&] (std::function<void (juce::XmlElement&)> edit) { return editedState (*source, edit); };

    struct Case { const char* name; juce::MemoryBlock block; const char* log; };
    // All but the last case fail before there is a document. The cut-off document carries a width
    // of 777 and a volume of 3, so a restore that applied values while still reading would show up
    // in the comparison. The wrong root parses well and keeps its versionNumber, so it is not
    // taken for a legacy document and is refused by its tag.
    const Case cases[] = {
        { "empty block", {}, "Error: stateXml is null. Can not load state." },
        { "random bytes", noise, "Error: stateXml is null. Can not load state." },
        { "truncated", truncated, "Error: stateXml is null. Can not load state." },
        { "nested a hundred thousand deep", wrapText ("<OrvixState versionNumber=\"1\">" + deep), "Error: stateXml is null. Can not load state." },
        { "text after the document's end cut off", wrapText ("<OrvixState versionNumber=\"1\" uiWidth=\"777\"><PARAMETERS><PARAM id=\"Input-Volume\" value=\"3\"/>"),
          "Error: stateXml is null. Can not load state." },
        { "wrong root", crafted ([] (juce::XmlElement& x) { x.setTagName ("OtherState"); }), "Error: state root is \"OtherState\"" },
    };

    // One processor takes all the bad blocks in turn. It first loads the good state, so falling
    // back to defaults on a refusal would differ from the block saved here as well.
    auto p = makeProcessor();
    p->setStateInformation (good.getData(), (int) good.getSize());
    const auto before = stateOf (*p);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LogCapture log;
        p->setStateInformation (c.block.getData(), (int) c.block.getSize());
        // A restore that left the processor suspended after an early exit would silence it, so
        // this is checked after each refusal.
        EXPECT_FALSE (p->isSuspended());
        if (c.log != nullptr)
        {
            EXPECT_EQ (log.count (c.log), 1) << log.lines.joinIntoString ("\n");
        }
        // Saving again and comparing the bytes covers the whole saved state at once, without
        // naming its members.
        EXPECT_TRUE (sameBlocks (stateOf (*p), before));

        // The refusal and its reason reach the caller, not only the log.
        const auto report = p->getLastStateRestoreReport();
        EXPECT_TRUE (report.wasRefused());
        EXPECT_TRUE (report.message.isNotEmpty());
    }
}

// One damaged attribute must not cost every setting: a state whose embedded
// impulse response cannot be used is taken without it, says so, and what the
// cabinet plays agrees with what the state then holds (no custom response: a
// custom cabinet becomes no cabinet, never the previous response).
TEST (ProcessorState, UnusableEmbeddedIrIsLeftOutAndTheRestRestored)
{
    TempFolder temp;
    auto source = makeProcessor();
    ASSERT_TRUE (source->setCustomIRPath (writeWav (temp.folder.getChildFile ("ir.wav"), 1, 500, 48000.0).getFullPathName()));
    setPlain (*source, kd::params::ampGain, 7.5f);
    source->uiWidth = 1234;

    // Sets the cabinet first and then applies the case's own edit. The inner lambda copies what it
    // needs, including the edit.
    auto edited = [&] (int cabinet, std::function<void (juce::XmlElement&)> edit)
    {
        return editedState (*source, [=] (juce::XmlElement& x) { x.setAttribute ("cabIrValue", cabinet); edit (x); });
    };
    // The returned lambda keeps the pointer and not the text, so the text must outlive it; the
    // string literals used below do.
    auto wavData = [] (const char* text) { return [=] (juce::XmlElement& x) { x.setAttribute ("customIrWavData", text); }; };
    auto rate = [] (double r) { return [=] (juce::XmlElement& x) { x.setAttribute ("customIrSampleRate", r); }; };
    const std::function<void (juce::XmlElement&)> noEdit = [] (juce::XmlElement&) {};

    using Outcome = kd::StateRestoreReport::Outcome;
    // In the cabinet numbers 2 is the custom response, 1 is no cabinet, and 0 and 3 are built-in
    // ones.
    struct Case { const char* name; juce::MemoryBlock block; Outcome outcome; int cabinetAfter; int samples; };
    // With unusable data a choice of 2 falls back to 1, while 0 or 3 stays as it was. Having no
    // data at all is damage only if the custom cabinet is selected, so the last case counts as
    // fully restored. In "2000000.abcdef" the six characters carry 36 bits, at most 4 whole bytes
    // of the 2000000 announced, so the count must be checked against the text before it is
    // believed.
    const Case cases[] = {
        { "whole state, custom cabinet", edited (2, noEdit), Outcome::restored, 2, 500 },
        { "count of a terabyte", edited (2, wavData ("999999999999.abc")), Outcome::restoredInPart, 1, 0 },
        { "negative count", edited (2, wavData ("-5.abc")), Outcome::restoredInPart, 1, 0 },
        { "count beyond its text", edited (2, wavData ("2000000.abcdef")), Outcome::restoredInPart, 1, 0 },
        { "rate of 1e12", edited (2, rate (1.0e12)), Outcome::restoredInPart, 1, 0 },
        { "negative rate", edited (2, rate (-48000.0)), Outcome::restoredInPart, 1, 0 },
        { "rate not a number", edited (2, [] (juce::XmlElement& x) { x.setAttribute ("customIrSampleRate", "nan"); }), Outcome::restoredInPart, 1, 0 },
        { "data not a WAV", edited (2, [] (juce::XmlElement& x) { juce::MemoryBlock b ("hello", 5); x.setAttribute ("customIrWavData", b.toBase64Encoding()); }),
          Outcome::restoredInPart, 1, 0 },
        { "custom cabinet without data", edited (2, wavData ("")), Outcome::restoredInPart, 1, 0 },
        { "damaged data, built-in cabinet kept", edited (3, wavData ("-5.abc")), Outcome::restoredInPart, 3, 0 },
        { "no data, built-in cabinet", edited (0, wavData ("")), Outcome::restored, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A processor that plays another custom response before the restore.
        auto p = makeProcessor();
        // The earlier response has 300 samples, a length no case expects, so 300 afterwards would
        // mean that it survived the restore.
        ASSERT_TRUE (p->setCustomIRPath (writeWav (temp.folder.getChildFile ("other.wav"), 1, 300, 44100.0).getFullPathName()));

        p->setStateInformation (c.block.getData(), (int) c.block.getSize());
        const auto report = p->getLastStateRestoreReport();

        EXPECT_EQ (report.outcome, c.outcome);
        // The message is empty exactly when everything was restored, so a caller can show it
        // whenever there is one.
        EXPECT_EQ (report.message.isEmpty(), c.outcome == Outcome::restored) << report.message;
        EXPECT_FALSE (p->isSuspended());
        EXPECT_EQ (p->uiWidth, 1234);
        EXPECT_NEAR (p->apvts.getRawParameterValue ("Amp-Gain")->load(), 7.5f, 1.0e-4f);
        EXPECT_EQ (p->cabIrValue.load(), c.cabinetAfter);
        // The processor and its cabinet module each hold the selection, and the fallback to 1 has
        // to reach both.
        EXPECT_EQ (p->getCabProcessor()->getSelectedIR(), c.cabinetAfter);
        EXPECT_EQ (p->customIrBuffer.getNumSamples(), c.samples);
        // The cabinet holds the response the state holds, and no other.
        EXPECT_EQ (p->getCabProcessor()->getCustomIR().isPresent(), c.samples > 0);

        // Saved again, the state restores as it now is, whole.
        const auto again = stateOf (*p);
        auto q = makeProcessor();
        q->setStateInformation (again.getData(), (int) again.getSize());
        // The partial result must be consistent in itself: once saved, the state no longer
        // contains the damage, so the next restore reports nothing.
        EXPECT_EQ (q->getLastStateRestoreReport().outcome, Outcome::restored) << q->getLastStateRestoreReport().message;
        EXPECT_EQ (q->cabIrValue.load(), c.cabinetAfter);
    }
}

// A crafted embedded WAV cannot make the restore allocate more than one
// second of impulse response.
TEST (ProcessorState, EmbeddedWavIsLimitedToOneSecond)
{
    TempFolder temp;
    // 96000 samples at 48000 Hz last two seconds, twice the limit.
    const auto file = writeWav (temp.folder.getChildFile ("ir.wav"), 1, 96000, 48000.0);
    juce::MemoryBlock wavBytes;
    file.loadFileAsData (wavBytes);

    struct Case { const char* name; const char* chunk; int offset; juce::uint32 value; int samples; };
    // Offsets count from the chunk's four-letter name: 4 is the chunk's size, and in "fmt " 10 is
    // the channel count and 12 the sample rate. An offset of 0 leaves the file as it is. At 1 Hz
    // the 96000 samples would grow to 96000 * 48000 = 4608000000 when resampled to 48000, so that
    // file must give no response. The channel cases write 32 bits at once, with the count in the
    // low half and 48000 in the high half, where the rate begins.
    const Case cases[] = {
        { "two seconds keep one", "data", 0, 0, 48000 },
        { "data chunk claiming 2 GB", "data", 4, 0x7ffffff0u, 48000 },
        { "rate of 1 Hz", "fmt ", 12, 1, 0 },
        // Channel count (16 bits) patched with the rate's low half kept.
        { "65535 channels", "fmt ", 10, 0xffffu | (48000u << 16), 0 },
        { "2000 channels", "fmt ", 10, 2000u | (48000u << 16), 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Patching changes the bytes in place, so each case starts from its own copy of the intact
        // file.
        auto bytes = wavBytes;
        if (c.offset != 0)
            patchWav (bytes, c.chunk, c.offset, c.value);

        const auto ir = OrvixProcessorBase::decodeCustomIR (bytes.toBase64Encoding(), 48000.0);
        if (c.samples >= 0)
        {
            EXPECT_EQ (ir.getNumSamples(), c.samples);
        }
        // These limits hold for every case, whatever exact length it expects.
        EXPECT_LE (ir.getNumChannels(), 2);
        EXPECT_LE (ir.getNumSamples(), 48000);
    }
}

// Legacy documents: any root tag, no "versionNumber", "PARAM" children.
TEST (ProcessorState, LegacyDocumentsAreConverted)
{
    TempFolder temp;
    const auto existing = writeWav (temp.folder.getChildFile ("legacy.wav"), 2, 700, 48000.0).getFullPathName();
    const auto missing = temp.folder.getChildFile ("gone.wav").getFullPathName();

    struct Case { const char* name; int cabinet; juce::String path; int cabinetAfter; juce::String pathAfter; int samples; bool fileError; };
    // A missing file matters only when the custom cabinet is selected. With cabinet 0 the path is
    // dropped without an error; with 2 the choice becomes 1, the absolute path is kept and the
    // error flag is set. A relative path is dropped in any case, but the failure is still reported
    // under the name the document gave.
    const Case cases[] = {
        { "cabinet 0 with its file: embedded", 0, existing, 0, existing, 700, false },
        { "cabinet 0 without its file: path dropped", 0, missing, 0, {}, 0, false },
        { "cabinet 2 without its file: no cabinet", 2, missing, 1, missing, 0, true },
        { "cabinet 2 with its file", 2, existing, 2, existing, 700, false },
        { "cabinet 2 with a relative path: no cabinet, path dropped", 2, "irs/gone.wav", 1, {}, 0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::XmlElement old ("AnyOldName");
        old.setAttribute ("uiWidth", 1100);
        old.setAttribute ("monoOn", 0);
        old.setAttribute ("cabIrValue", c.cabinet);
        old.setAttribute ("ultraQualityOn", 0);
        old.setAttribute ("customIrPath", c.path);
        // In the old format the parameters are direct children of the root, with no PARAMETERS
        // element around them.
        auto* param = old.createNewChildElement ("PARAM");
        param->setAttribute ("id", "Input-Volume");
        param->setAttribute ("value", -3.0);
        old.createNewChildElement ("FILTERGRAPH"); // an old graph is ignored

        auto p = makeProcessor();
        LogCapture log;
        const auto block = wrap (old);
        p->setStateInformation (block.getData(), (int) block.getSize());

        EXPECT_EQ (log.count ("Loading legacy state"), 1);
        EXPECT_EQ (log.count ("Loading graph state, found: no"), 1);
        EXPECT_EQ (p->cabIrValue.load(), c.cabinetAfter);
        EXPECT_EQ (p->getCustomIRPath(), c.pathAfter);
        EXPECT_EQ (p->customIrBuffer.getNumSamples(), c.samples);
        EXPECT_EQ (p->irFileError.load(), c.fileError);
        // The message at start-up names the file the old state asked for.
        EXPECT_EQ (p->getFailedIrPath(), c.fileError ? c.path : juce::String());
        EXPECT_EQ (p->uiWidth, 1100);
        EXPECT_EQ (qualityOf (*p)->getIndex(), 0) << log.lines.joinIntoString ("\n");
        EXPECT_NEAR (p->apvts.getRawParameterValue ("Input-Volume")->load(), -3.0f, 1.0e-4f);
        if (c.samples > 0)
        {
            EXPECT_EQ (p->customIrBuffer.getNumChannels(), 1); // embedded, then restored from the embedding
        }
    }
}

// Converting a legacy state reads the file it names aside: the running
// processor's response, path, choice and error flags change only when the
// converted state is taken.
TEST (ProcessorState, LegacyConversionChangesNothingByItself)
{
    TempFolder temp;
    const auto existing = writeWav (temp.folder.getChildFile ("legacy.wav"), 2, 700, 48000.0).getFullPathName();
    const auto missing = temp.folder.getChildFile ("gone.wav").getFullPathName();

    for (const auto& path : { existing, missing })
    {
        SCOPED_TRACE (path);
        auto p = makeProcessor();
        const auto playing = writeWav (temp.folder.getChildFile ("playing.wav"), 1, 300, 44100.0).getFullPathName();
        // The running processor gets a response, path and cabinet that differ from what the old
        // document asks for, so any of them leaking out of the conversion would be noticed.
        ASSERT_TRUE (p->setCustomIRPath (playing));
        p->setCabIrValue (3);
        const auto before = stateOf (*p);

        juce::XmlElement old ("AnyOldName");
        old.setAttribute ("cabIrValue", 2);
        old.setAttribute ("customIrPath", path);
        const auto block = wrap (old);

        // The conversion only returns a document in the current format; nothing is applied to p
        // until such a document is restored.
        const auto converted = p->convertLegacyState (block.getData(), (int) block.getSize());
        ASSERT_NE (converted, nullptr);
        // The fallback to no cabinet is already decided here: the choice stays 2 if the file could
        // be read and embedded, and turns to 1 if it is missing.
        EXPECT_EQ (converted->getIntAttribute ("cabIrValue"), path == existing ? 2 : 1);
        EXPECT_EQ (converted->getStringAttribute ("customIrWavData").isNotEmpty(), path == existing);

        EXPECT_TRUE (sameBlocks (stateOf (*p), before));
        EXPECT_EQ (p->getCustomIRPath(), playing);
        EXPECT_EQ (p->cabIrValue.load(), 3);
        // The module's own copy of the response and the error flag are not attributes of the saved
        // document, so the block comparison above does not cover them.
        EXPECT_TRUE (p->getCabProcessor()->getCustomIR().isPresent());
        EXPECT_FALSE (p->irFileError.load());
    }
}

// A saved module state goes only to a live module of the same node id and
// factory id whose tree it is.
TEST (ProcessorState, ForeignModuleStatesAreRefused)
{
    auto source = makeProcessor();
    // Both values are set so that a module state taken by mistake would change the receiving tree.
    source->getCabProcessor()->getModuleTree().setProperty (kd::ids::convolutionOut, -9.0, nullptr);
    source->getVexaProcessor()->getModuleTree().setProperty (kd::ids::vexaAmount, 0.9, nullptr);

    struct Case { const char* name; std::function<void (juce::XmlElement&)> edit; int refused, notFound; };
    // The cabinet's node has uid 3 and the saturation node 4. In the first case the saturation
    // node poses as 3 and is refused there, while the real cabinet state, moved to 77, finds no
    // node.
    const Case cases[] = {
        { "saturation state under the cabinet's id",
          [] (juce::XmlElement& x) { auto* vexa = filterWithUid (x, 4); auto* cab = filterWithUid (x, 3);
                                     // Both pointers are fetched before anything is renumbered; a
                                     // search for 3 after the first change could find the
                                     // saturation node instead.
                                     setProperty (*vexa, "uid", 3); setProperty (*cab, "uid", 77); }, 1, 1 },
        { "cabinet factory with a saturation state",
          [] (juce::XmlElement& x) { auto* cab = filterWithUid (x, 3); auto* vexa = filterWithUid (x, 4);
                                     cab->getChildByName ("STATE")->deleteAllChildElements();
                                     // The saturation text has to be copied before the lines below
                                     // replace it. The cabinet then holds a tree of another module
                                     // and the saturation node holds text that cannot be decoded,
                                     // which makes two refusals.
                                     cab->getChildByName ("STATE")->addTextElement (vexa->getChildByName ("STATE")->getAllSubText());
                                     vexa->getChildByName ("STATE")->deleteAllChildElements();
                                     vexa->getChildByName ("STATE")->addTextElement ("-1.x"); }, 2, 0 },
        { "a thousand extra nodes",
          [] (juce::XmlElement& x) { auto* graph = x.getChildByName ("FILTERGRAPH");
                                     // The copies get uids 100 to 1099, none of which is live, so
                                     // each one is logged as not found and no node is created for
                                     // it. The graph takes ownership of every element added.
                                     for (int i = 0; i < 1000; ++i) { auto* f = new juce::XmlElement (*filterWithUid (x, 5)); setProperty (*f, "uid", 100 + i); graph->addChildElement (f); } },
          0, 1000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = makeProcessor();
        // A ValueTree is a handle to shared data, so plain assignment would follow later changes
        // and always compare equal. The copy keeps the values from before the restore.
        const auto cabBefore = p->getCabProcessor()->getModuleTree().createCopy();
        const auto vexaBefore = p->getVexaProcessor()->getModuleTree().createCopy();
        const auto block = editedState (*source, c.edit);
        LogCapture log;
        p->setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (log.count ("Module state refused"), c.refused) << log.lines.joinIntoString ("\n");
        EXPECT_EQ (log.count ("Node not found in graph. Factory ID: "), c.notFound);
        // The refusal count tells which modules to check: one refusal concerns the cabinet, two
        // concern the saturation module as well.
        if (c.refused > 0)
        {
            EXPECT_TRUE (p->getCabProcessor()->getModuleTree().isEquivalentTo (cabBefore));
        }
        if (c.refused > 1)
        {
            EXPECT_TRUE (p->getVexaProcessor()->getModuleTree().isEquivalentTo (vexaBefore));
        }
    }
}

// Values outside the range are brought to its nearest end and not refused, so a restore still
// succeeds with them.
TEST (ProcessorState, RestoredValuesStayWithinTheirRanges)
{
    auto source = makeProcessor();
    struct Case { const char* name; std::function<void (juce::XmlElement&)> edit; int width, cabinet; };
    // The width is held within 500 to 5000, so 1000000 gives 5000 and -5 gives 500; a missing
    // width gives 1000. The cabinet is held within 0 to 3, so 99 gives 3 and -1 gives 0.
    const Case cases[] = {
        { "huge width and cabinet", [] (juce::XmlElement& x) { x.setAttribute ("uiWidth", 1000000); x.setAttribute ("cabIrValue", 99); }, 5000, 3 },
        { "negative width and cabinet", [] (juce::XmlElement& x) { x.setAttribute ("uiWidth", -5); x.setAttribute ("cabIrValue", -1); }, 500, 0 },
        { "width missing", [] (juce::XmlElement& x) { x.removeAttribute ("uiWidth"); }, 1000, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = makeProcessor();
        const auto block = editedState (*source, c.edit);
        p->setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (p->uiWidth, c.width);
        EXPECT_EQ (p->cabIrValue.load(), c.cabinet);
    }

    // A parameter value that is not a number keeps the parameter's value, and
    // so does a parameter the saved tree does not hold.
    auto p = makeProcessor();
    // The source processor does not set either volume, so finding -4 and 3.5 afterwards means that
    // p kept its own values.
    setPlain (*p, kd::params::inputVolume, -4.0f);
    const auto block = editedState (*source, [] (juce::XmlElement& x) {
        for (auto* param : x.getChildByName ("PARAMETERS")->getChildIterator())
            if (param->getStringAttribute ("id") == "Input-Volume")
                param->setAttribute ("value", "nan");
        auto* parameters = x.getChildByName ("PARAMETERS");
        // Removed after the loop, not inside it, because deleting a child during the iteration
        // would pull the list from under it. The second argument deletes the element as well as
        // unlinking it.
        parameters->removeChildElement (parameters->getChildByAttribute ("id", "Output-Volume"), true);
    });
    setPlain (*p, kd::params::outputVolume, 3.5f);
    p->setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_FLOAT_EQ (p->apvts.getRawParameterValue ("Input-Volume")->load(), -4.0f);
    EXPECT_FLOAT_EQ (p->apvts.getRawParameterValue ("Output-Volume")->load(), 3.5f);
}

// The same holds for a legacy document: a value that is not a finite number
// keeps the parameter's value, the document's other values are taken, and
// the state saved afterwards restores whole.
TEST (ProcessorState, LegacyValuesThatAreNotFiniteKeepTheParameter)
{
    using Outcome = kd::StateRestoreReport::Outcome;
    // The last text looks like an ordinary number but is too large for a double and becomes
    // infinity, so a check of the spelling alone would let it through.
    for (const char* text : { "nan", "-nan", "inf", "-inf", "1e999" })
    {
        SCOPED_TRACE (text);
        juce::XmlElement old ("AnyOldName");
        old.setAttribute ("uiWidth", 1100);
        // The bad value comes before the good one, so stopping at the first problem would lose the
        // good one and fail the test.
        auto* bad = old.createNewChildElement ("PARAM");
        bad->setAttribute ("id", "Input-Volume");
        bad->setAttribute ("value", text);
        auto* good = old.createNewChildElement ("PARAM");
        good->setAttribute ("id", "Output-Volume");
        good->setAttribute ("value", -3.0);

        auto p = makeProcessor();
        setPlain (*p, kd::params::inputVolume, -4.0f);
        const auto block = wrap (old);
        p->setStateInformation (block.getData(), (int) block.getSize());
        // Unlike a lost response, a skipped parameter value is not reported: the outcome counts as
        // fully restored.
        EXPECT_EQ (p->getLastStateRestoreReport().outcome, Outcome::restored) << p->getLastStateRestoreReport().message;
        EXPECT_FLOAT_EQ (p->apvts.getRawParameterValue ("Input-Volume")->load(), -4.0f);
        EXPECT_FLOAT_EQ (p->apvts.getRawParameterValue ("Output-Volume")->load(), -3.0f);

        const auto again = stateOf (*p);
        auto q = makeProcessor();
        q->setStateInformation (again.getData(), (int) again.getSize());
        EXPECT_EQ (q->getLastStateRestoreReport().outcome, Outcome::restored) << q->getLastStateRestoreReport().message;
        // A value that was not finite but had reached the saved state would appear here, on the
        // second trip.
        EXPECT_FLOAT_EQ (q->apvts.getRawParameterValue ("Input-Volume")->load(), -4.0f);
    }
}

// A response path in another encoding than UTF-8 (an older version wrote the
// bytes the system gave it) costs the path, never the rest of the state:
// the knobs come back and the user is told. Invalid bytes anywhere else still
// refuse the block.
TEST (ProcessorState, AResponsePathThatIsNotUtf8IsLeftOutAndTheRestRestored)
{
    TempFolder temp;
    auto source = makeProcessor();
    ASSERT_TRUE (source->setCustomIRPath (writeWav (temp.folder.getChildFile ("ir.wav"), 1, 500, 48000.0).getFullPathName()));
    setPlain (*source, kd::params::ampGain, 6.5f);
    source->setCabIrValue (2);

    // Attributes hold decoded text and cannot carry arbitrary bytes, so a plain ASCII marker
    // stands in the document until it has been turned into text.
    const juce::String marker ("PATH-MARKER");
    // In UTF-8 the byte e9 opens a three-byte sequence, but the "p" after it cannot continue one,
    // so the path is invalid. That "p" is no hex digit either, so it ends the escape.
    const std::string latin1Path = "/home/user/r\xe9ponse.wav"; // "é" as one Latin-1 byte

    // The document's text with the marker swapped for raw bytes, wrapped as
    // JUCE wraps it.
    const auto withBytes = [&] (const juce::XmlElement& xml, const std::string& bytes)
    {
        auto text = xml.toString (juce::XmlElement::TextFormat().singleLine()).toStdString();

        // Replaces every occurrence, since the marker can be in two attributes. It ends because
        // the bytes put in do not contain the marker, and the length in characters equals the
        // length in bytes because the marker is ASCII.
        for (auto at = text.find (marker.toStdString()); at != std::string::npos; at = text.find (marker.toStdString()))
            text.replace (at, (size_t) marker.length(), bytes);

        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        // The count is taken after the swap, because the raw bytes can differ in length from the
        // marker. The terminating zero written below is not counted.
        out.writeInt ((int) text.size());
        out.write (text.data(), text.size());
        out.writeByte (0);
        // The stream may have reserved more than it wrote; flushing trims the block to its real
        // size, which has to happen before the block is returned.
        out.flush();
        return block;
    };

    // The second argument is only a switch: any non-null text puts the marker into uiWidth too,
    // which makes an attribute other than the path unreadable.
    const auto legacy = [&] (int cabinet, const char* otherAttribute)
    {
        juce::XmlElement old ("AnyOldName");
        old.setAttribute ("uiWidth", otherAttribute != nullptr ? juce::String (marker) : juce::String (1100));
        old.setAttribute ("cabIrValue", cabinet);
        old.setAttribute ("customIrPath", marker);
        auto* param = old.createNewChildElement ("PARAM");
        param->setAttribute ("id", "Amp-Gain");
        param->setAttribute ("value", 6.5);
        return old;
    };

    const auto current = [&]
    {
        auto xml = documentOf (stateOf (*source));
        xml->setAttribute ("customIrPath", marker);
        // Returns a copy, since the parsed document is released when the lambda ends.
        return *xml;
    };

    using Outcome = kd::StateRestoreReport::Outcome;
    struct Case { const char* name; juce::MemoryBlock block; Outcome outcome; int cabinetAfter; int samples; };
    // In the case "a byte sequence cut short" c3 opens a two-byte sequence and the closing quote
    // follows it, so a decoder must not swallow that quote as the second byte. A readable path to
    // a missing file with cabinet 0 is no loss worth reporting. In the refused case the expected 0
    // is the cabinet a new processor starts with.
    const Case cases[] = {
        { "old format, built-in cabinet", withBytes (legacy (0, nullptr), latin1Path), Outcome::restoredInPart, 0, 0 },
        { "old format, custom cabinet: off", withBytes (legacy (2, nullptr), latin1Path), Outcome::restoredInPart, 1, 0 },
        { "old format, a byte sequence cut short at the end", withBytes (legacy (0, nullptr), "/tmp/a\xc3"), Outcome::restoredInPart, 0, 0 },
        { "current format: the embedded response stays", withBytes (current(), latin1Path), Outcome::restoredInPart, 2, 500 },
        { "old format, readable path", withBytes (legacy (0, nullptr), "/tmp/gone.wav"), Outcome::restored, 0, 0 },
        { "invalid bytes in another attribute too", withBytes (legacy (0, "uiWidth"), latin1Path), Outcome::refused, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = makeProcessor();
        // The start value 4.0 differs from the saved 6.5, so the gain tells whether the block was
        // applied or refused.
        setPlain (*p, kd::params::ampGain, 4.0f);
        p->setStateInformation (c.block.getData(), (int) c.block.getSize());
        const auto report = p->getLastStateRestoreReport();

        EXPECT_EQ (report.outcome, c.outcome) << report.message;
        EXPECT_NEAR (p->apvts.getRawParameterValue ("Amp-Gain")->load(), c.outcome == Outcome::refused ? 4.0f : 6.5f, 1.0e-4f);
        EXPECT_EQ (p->cabIrValue.load(), c.cabinetAfter);
        EXPECT_EQ (p->customIrBuffer.getNumSamples(), c.samples);
        EXPECT_FALSE (p->irFileError.load()); // told by the report, not as a file that failed to load

        if (c.outcome == Outcome::restoredInPart)
        {
            EXPECT_TRUE (report.message.contains ("not readable text")) << report.message;
            EXPECT_TRUE (p->getCustomIRPath().isEmpty());
            // The message mentions the cabinet only when the custom one had to be switched off,
            // which is when the choice went from 2 to 1.
            EXPECT_EQ (report.message.contains ("cabinet off"), c.cabinetAfter == 1) << report.message;
        }
    }
}
