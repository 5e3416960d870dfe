#include "RecordingEngine.h"

#include <cstdio>

RecordingEngine::RecordingEngine()
{
    backgroundThread.startThread();
}

RecordingEngine::~RecordingEngine()
{
    stop();
    backgroundThread.stopThread (threadStopTimeoutMs);
}

void RecordingEngine::setSampleRate (double newSampleRate)
{
    sampleRate = newSampleRate;
}

bool RecordingEngine::startRecording (const juce::File& file)
{
    stop();

    if (! (sampleRate > 0.0) || file == juce::File())
        return false;

    // The take is first made in a hidden sibling file and only moved over the
    // target once its writer exists, so a failed start leaves the previous take
    // untouched. The open stream follows the move (POSIX rename keeps the
    // descriptor), so the take keeps being written into the target.
    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);

    std::unique_ptr<juce::FileOutputStream> stream (temporary.getFile().createOutputStream (streamBufferBytes));

    if (stream == nullptr || stream->failedToOpen())
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 1, 16, {}, 0));

    if (writer == nullptr)
        return false; // the stream is still ours and is deleted here, with the temporary file

    stream.release(); // now owned by the writer

    // rename() replaces the target in one step; File::moveFileTo would delete the
    // old take first and lose it if the rename then failed.
    if (std::rename (temporary.getFile().getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) != 0)
    {
        writer.reset();
        return false;
    }

    auto newWriter = std::make_unique<ThreadedWriter> (writer.release(), backgroundThread, writerFifoSamples);
    droppedBlocks = 0;

    const juce::ScopedLock sl (writerLock);
    threadedWriter = std::move (newWriter);
    activeWriter = threadedWriter.get();
    return true;
}

void RecordingEngine::stop()
{
    std::unique_ptr<ThreadedWriter> finished;

    {
        const juce::ScopedLock sl (writerLock);
        activeWriter = nullptr;
        finished = std::move (threadedWriter);
    }

    // Flushing the FIFO and completing the header can take a while: outside the
    // lock, so the audio thread never waits for the disk.
    finished.reset();
}

void RecordingEngine::write (const float* const* channels, int numSamples) noexcept
{
    if (numSamples <= 0 || channels == nullptr)
        return;

    const juce::ScopedTryLock sl (writerLock);

    if (! sl.isLocked())
    {
        // the message thread is swapping the writer: drop rather than wait
        if (activeWriter.load() != nullptr)
            ++droppedBlocks;
        return;
    }

    if (auto* writer = activeWriter.load())
        if (! writer->write (channels, numSamples))
            ++droppedBlocks; // FIFO full: the disk is not keeping up
}
