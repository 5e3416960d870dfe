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
        juce::File file = kd::fuzz::scratchFolder().getChildFile ("ir.wav");
    } temp;
    const auto& file = temp.file;

    if (! file.replaceWithData (data, size))
        return 0;

    processor.clearIrErrorFlags();

    // A refused file leaves everything as it was; a loaded one is played.
    if (processor.setCustomIRPath (file.getFullPathName()))
    {
        kd::fuzz::pumpMessages();
        kd::fuzz::renderAndCheck (processor);
    }
    else if (! (processor.irFileError || processor.irReadError || processor.irTooLongError))
    {
        kd::fuzz::fail ("a refused impulse response raised no error flag");
    }

    return 0;
}
