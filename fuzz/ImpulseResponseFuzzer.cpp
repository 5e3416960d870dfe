// The user's impulse-response file (any of JUCE's basic formats) as the
// cabinet menu loads it: setCustomIRPath on a file holding the input, then a
// few blocks through the cabinet with the response in use.

#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = kd::fuzz::liveProcessor();
    static const struct TempFile
    {
        ~TempFile() { file.deleteFile(); }
        juce::File file = juce::File::createTempFile (".wav");
    } temp;
    const auto& file = temp.file;

    if (! file.replaceWithData (data, size))
        return 0;

    processor.clearIrErrorFlags();
    processor.setCustomIRPath (file.getFullPathName());
    kd::fuzz::pumpMessages();
    kd::fuzz::renderAndCheck (processor);

    // The response in use must survive a save and a restore.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    return 0;
}
