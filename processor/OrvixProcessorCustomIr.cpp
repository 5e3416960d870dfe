#include "processor/OrvixProcessorBase.h"

#include "dsp/CabProcessor.h"
#include "outside/AudioFileSafety.h"
#include "outside/OutsideInput.h"
#include "processor/StateInputChecks.h"

#include <algorithm>
#include <cmath>

// The custom impulse response: the user's impulse-response files, opened
// through the outside-file checks with their headers walked before anything
// is read, and the response as WAV data embedded in a state. Everything here
// runs on the message thread.

using namespace kd::stateinput;

namespace
{
// More channels than this are never an impulse response. JUCE's WAV reader
// reads through a fixed buffer and loops for ever on frames larger than it
// (about 1440 channels of 32 bits); the header is checked before it is read.
constexpr unsigned int maxIrFileChannels = 64;

// The largest impulse-response file opened (bytes): 15 s of eight 32-bit
// channels at 768 kHz is 369 MB. Only its headers and first second are read.
constexpr juce::int64 maxIrFileBytes = (juce::int64) 512 * 1024 * 1024;

// An impulse-response file opened through the outside-file checks, its header
// walked, and a reader made; or why not, with the error flag it raises.
struct IrReader
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::String problem;
    OrvixProcessorBase::IrFileProblem flag = OrvixProcessorBase::IrFileProblem::none;
    bool unsupportedType = false; // opened, but not a file any reader takes
};

IrReader openIrReader (juce::AudioFormatManager& formats, const juce::File& file)
{
    IrReader opened;
    auto result = juce::Result::ok();

    // Only a regular file with bytes in it can hold a response: a named pipe
    // would block the open for ever, a device would never end, and a state
    // file from elsewhere may name either. The stream reads the file that was
    // checked, whatever the path names later.
    auto stream = kd::outside::openFile (file, maxIrFileBytes, result);

    if (stream == nullptr || stream->getTotalLength() <= 0)
    {
        opened.problem = stream == nullptr ? result.getErrorMessage() : "\"" + file.getFileName() + "\" is empty.";
        opened.flag = OrvixProcessorBase::IrFileProblem::fileError;
        return opened;
    }

    // A chunk claiming more than the file holds would have JUCE's reader take
    // it all; a channel count beyond any response's reaches JUCE's channel
    // layouts before the caller's checks could see it.
    const auto* unsafe = kd::audiofile::whyUnsafeToRead (*stream, maxIrFileChannels);

    if (unsafe != nullptr || ! stream->setPosition (0))
    {
        opened.problem = "\"" + file.getFileName() + "\" has a damaged header"
                         + (unsafe != nullptr ? ": " + juce::String (unsafe) + "." : juce::String ("."));
        opened.flag = OrvixProcessorBase::IrFileProblem::readError;
        opened.unsupportedType = true;
        return opened;
    }

    opened.reader.reset (formats.createReaderFor (std::move (stream)));

    if (opened.reader == nullptr)
    {
        opened.problem = "\"" + file.getFileName() + "\" is not an audio file this program reads.";
        opened.flag = OrvixProcessorBase::IrFileProblem::fileError;
        opened.unsupportedType = true;
    }

    return opened;
}

// A rate as a message gives it: whole hertz ("2000000", not JUCE's "2e+06").
juce::String hertzText (double rate)
{
    return std::isfinite (rate) && std::abs (rate) < 1.0e15 ? juce::String ((juce::int64) std::llround (rate)) : juce::String (rate);
}
} // namespace

//==============================================================================
void writeBufferAsWav (const juce::AudioBuffer<float>& buffer, juce::MemoryBlock& block, juce::AudioFormat& format, double sampleRate)
{
    if (buffer.getNumSamples() <= 0 || buffer.getNumChannels() <= 0)
        return;

    auto* stream = new juce::MemoryOutputStream (block, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream, sampleRate, 1, 32, {}, 0));

    if (writer == nullptr)
    {
        delete stream; // a writer that was not made does not own the stream
        return;
    }

    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

bool readIRFromWavData (const void* data, size_t numBytes, juce::AudioBuffer<float>& destination, juce::AudioFormat& format,
                        int maxSamples, double targetRate)
{
    if (data == nullptr || numBytes == 0)
        return false;

    if (juce::MemoryInputStream headers (data, numBytes, false); ! kd::audiofile::isSafeToRead (headers, maxIrFileChannels))
        return false;

    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::MemoryInputStream (data, numBytes, true), true));

    if (reader == nullptr)
        return false;

    // The header's rate and length are checked before anything is allocated.
    const auto fileRate = reader->sampleRate;

    if (! isUsableIrRate (fileRate) || reader->lengthInSamples <= 0 || reader->numChannels == 0 || reader->numChannels > maxIrFileChannels)
        return false;

    // The part of a file that is used unless the caller asks for less.
    const auto limit = maxSamples > 0 ? (juce::int64) maxSamples : (juce::int64) (OrvixProcessorBase::usedIrSeconds * fileRate);
    const auto n = (int) juce::jmin (reader->lengthInSamples, limit);
    const auto channels = juce::jmin ((int) reader->numChannels, 2);

    juce::AudioBuffer<float> file (channels, n);
    file.clear();

    if (! reader->read (&file, 0, n, 0, true, true))
        return false;

    const auto ratio = fileRate / targetRate;
    destination.setSize (0, 0);

    if (ratio == 1.0)
    {
        destination.makeCopyOf (file);
        return true;
    }

    // A target of 0 (a state without a rate) or out of range gives no samples.
    const auto outSamples = isUsableIrRate (targetRate) ? (int) std::floor ((double) n / ratio) : 0;
    destination.setSize (channels, outSamples);

    for (int ch = 0; ch < channels; ++ch)
    {
        juce::LagrangeInterpolator interpolator;
        interpolator.reset();
        // Reads no further than the file's samples; beyond them it takes zeros.
        interpolator.process (ratio, file.getReadPointer (ch), destination.getWritePointer (ch), outSamples, n, 0);
    }

    return true;
}

//==============================================================================
juce::String OrvixProcessorBase::encodeCustomIR (const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    if (buffer.getNumSamples() <= 0 || buffer.getNumChannels() <= 0)
        return {};

    juce::WavAudioFormat wav;
    juce::MemoryBlock block;
    writeBufferAsWav (buffer, block, wav, sampleRate);
    return block.getSize() > 0 ? block.toBase64Encoding() : juce::String();
}

juce::AudioBuffer<float> OrvixProcessorBase::decodeCustomIR (const juce::String& text, double sampleRate)
{
    juce::AudioBuffer<float> result;
    juce::MemoryBlock block;

    if (! decodeBase64Checked (text, block, maxEmbeddedWavBytes))
        return result;

    juce::WavAudioFormat wav;
    readIRFromWavData (block.getData(), block.getSize(), result, wav, 0, sampleRate);
    return result;
}

//==============================================================================
bool OrvixProcessorBase::setCustomIRPath (juce::StringRef path)
{
    juce::Logger::writeToLog ("entering setCustomIRPath (base orvix)");

    juce::AudioBuffer<float> loaded;
    double fileRate = 0.0;

    juce::String why;

    if (const auto problem = readCustomIrFile (formatManager, juce::String (path), loaded, fileRate, &why); problem != IrFileProblem::none)
    {
        raiseIrErrorFlag (problem, juce::String (path), why);
        return false;
    }

    customIrBuffer = std::move (loaded);
    customIrSampleRate = fileRate;

    if (cabProcessor != nullptr)
        cabProcessor->setExternalImpulseResponse (customIrBuffer, customIrSampleRate);

    customIrPath = juce::String (path);
    setCabIrValue (2);
    return true;
}

void OrvixProcessorBase::raiseIrErrorFlag (IrFileProblem problem, const juce::String& path, const juce::String& why)
{
    if (problem != IrFileProblem::none)
    {
        const juce::ScopedLock lock (failedIrPathLock);
        failedIrPath = path;
        failedIrReason = why;
    }

    switch (problem)
    {
        case IrFileProblem::fileError: irFileError.exchange (true); break;
        case IrFileProblem::readError: irReadError.exchange (true); break;
        case IrFileProblem::tooLong: irTooLongError.exchange (true); break;
        case IrFileProblem::none: break;
    }
}

OrvixProcessorBase::IrFileProblem OrvixProcessorBase::readCustomIrFile (juce::AudioFormatManager& formats, const juce::String& path,
                                                                        juce::AudioBuffer<float>& buffer, double& sampleRate, juce::String* why)
{
    const auto file = fileForPath (path);
    const auto refuse = [&] (IrFileProblem problem, const juce::String& reason)
    {
        juce::Logger::writeToLog ("Error: " + reason);
        if (why != nullptr)
            *why = reason;
        return problem;
    };

    auto opened = openIrReader (formats, file);
    auto& reader = opened.reader;

    if (reader == nullptr)
        return refuse (opened.flag, opened.problem);

    // The header is checked before anything is allocated: a file without
    // samples or without a usable rate would otherwise "load" as nothing, and
    // a crafted rate or length would ask for gigabytes.
    const auto name = "\"" + file.getFileName() + "\"";
    const auto fileRate = reader->sampleRate;
    const auto length = reader->lengthInSamples;

    if (! isUsableIrRate (fileRate))
        return refuse (IrFileProblem::readError, name + " has a sample rate of " + hertzText (fileRate) + " Hz; an impulse response needs "
                                                     + juce::String ((int) minIrSampleRate) + " to " + juce::String ((int) maxIrSampleRate) + " Hz.");

    if (length <= 0)
        return refuse (IrFileProblem::readError, name + " holds no samples.");

    if (reader->numChannels == 0 || reader->numChannels > maxIrFileChannels)
        return refuse (IrFileProblem::readError, name + " has " + juce::String (reader->numChannels) + " channels; an impulse response has 1 to "
                                                     + juce::String (maxIrFileChannels) + ".");

    const auto seconds = (double) length / fileRate;

    if (seconds > maxIrFileSeconds)
    {
        juce::Logger::writeToLog ("Error: IR too long: " + juce::String (length) + " samples, " + juce::String (seconds) + " seconds");
        if (why != nullptr)
            *why = name + " lasts " + juce::String (length) + " samples at " + hertzText (fileRate) + " Hz ("
                   + juce::String (seconds, 1) + " seconds); an impulse response may last at most " + juce::String ((int) maxIrFileSeconds)
                   + " seconds.";
        return IrFileProblem::tooLong;
    }

    const auto channels = reader->numChannels >= 2 ? 2 : 1;
    const auto numSamples = (int) juce::jmin ((juce::int64) (usedIrSeconds * fileRate), length);

    juce::AudioBuffer<float> loaded (channels, numSamples);
    loaded.clear();

    if (! reader->read (&loaded, 0, numSamples, 0, true, true))
        return refuse (IrFileProblem::readError, name + " could not be read to the end of its first second: the file is cut short or damaged.");

    // A float file may hold NaN or Inf: the cabinet refuses such a response, so
    // nothing of it is kept here either (it would be saved with the state).
    for (int ch = 0; ch < loaded.getNumChannels(); ++ch)
    {
        const auto* x = loaded.getReadPointer (ch);

        if (! std::all_of (x, x + loaded.getNumSamples(), [] (float v) { return std::isfinite (v); }))
            return refuse (IrFileProblem::readError, name + " holds samples that are not numbers (NaN or infinity).");
    }

    buffer = std::move (loaded);
    sampleRate = fileRate;
    return IrFileProblem::none;
}

OrvixProcessorBase::IrFileCheck OrvixProcessorBase::checkIrFile (const juce::File& file)
{
    const auto opened = openIrReader (formatManager, file);
    return { opened.reader != nullptr, opened.unsupportedType, opened.problem };
}

juce::String OrvixProcessorBase::getFailedIrPath() const
{
    const juce::ScopedLock lock (failedIrPathLock);
    return failedIrPath;
}

juce::String OrvixProcessorBase::getFailedIrReason() const
{
    const juce::ScopedLock lock (failedIrPathLock);
    return failedIrReason;
}

void OrvixProcessorBase::clearIrErrorFlags()
{
    irFileError.exchange (false);
    irReadError.exchange (false);
    irTooLongError.exchange (false);
}
