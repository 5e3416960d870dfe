#include "RecordingEngine.h"

#include <cstdio>
#include <vector>

// The writer of one take: a single-producer, single-consumer FIFO between the
// audio thread and the "Recording Thread", which polls it every writerPollMs.
class RecordingEngine::TakeWriter : public juce::TimeSliceClient
{
public:
    TakeWriter (std::unique_ptr<juce::AudioFormatWriter> newWriter, juce::TimeSliceThread& writerThread, int fifoSize,
                int headerRefreshSamples, std::atomic<bool>& failedFlag)
        : writer (std::move (newWriter)), thread (writerThread), fifo (fifoSize), samples ((size_t) fifoSize),
          refreshInterval (juce::jmax (1, headerRefreshSamples)), writeFailed (failedFlag)
    {
        thread.addTimeSliceClient (this);
    }

    // Flushes what is still queued and completes the file. Message thread, once
    // the audio thread can no longer reach this writer.
    ~TakeWriter() override
    {
        thread.removeTimeSliceClient (this); // waits for a slice in progress

        while (writeChunk() > 0)
        {
        }

        writer.reset(); // completes the WAV header and closes the file
    }

    // Audio thread: copies the block, or returns false when it does not fit.
    bool push (const float* block, int numSamples) noexcept
    {
        int start1, size1, start2, size2;
        fifo.prepareToWrite (numSamples, start1, size1, start2, size2);

        if (size1 + size2 < numSamples)
            return false;

        std::copy (block, block + size1, samples.data() + start1);
        std::copy (block + size1, block + size1 + size2, samples.data() + start2);
        fifo.finishedWrite (size1 + size2);
        return true;
    }

    int useTimeSlice() override
    {
        return writeChunk() > 0 ? 0 : writerPollMs;
    }

private:
    static constexpr int chunkSamples = 8192;

    // Writes up to one chunk from the FIFO; returns the number of samples written.
    int writeChunk()
    {
        const int ready = juce::jmin (fifo.getNumReady(), chunkSamples);

        if (ready <= 0)
            return 0;

        int start1, size1, start2, size2;
        fifo.prepareToRead (ready, start1, size1, start2, size2);

        const float* first = samples.data() + start1;
        const float* second = samples.data() + start2;

        // A write fails when the disk is full (or the file may grow no
        // further); the samples are gone, and the user is told at the end.
        if (size1 > 0 && ! writer->writeFromFloatArrays (&first, 1, size1))
            writeFailed = true;

        if (size2 > 0 && ! writer->writeFromFloatArrays (&second, 1, size2))
            writeFailed = true;

        fifo.finishedRead (size1 + size2);

        // The WAV header gives the take's length, and the writer completes it
        // only at the end: a program killed during a take would leave a file
        // that claims no samples. Rewriting it now and then (which also hands
        // the stream's buffer to the system) keeps the file on disk a whole,
        // playable take up to the last refresh.
        sinceRefresh += size1 + size2;

        if (sinceRefresh >= refreshInterval)
        {
            writer->flush();
            sinceRefresh = 0;
        }

        return size1 + size2;
    }

    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::TimeSliceThread& thread;
    juce::AbstractFifo fifo;
    std::vector<float> samples;
    const int refreshInterval; // samples between header refreshes
    int sinceRefresh = 0;
    std::atomic<bool>& writeFailed; // the engine's, for the current take
};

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

    writeFailed = false;
    auto newWriter = std::make_unique<TakeWriter> (std::move (writer), backgroundThread, writerFifoSamples,
                                                   juce::roundToInt (sampleRate * headerRefreshSeconds), writeFailed);
    droppedBlocks = 0;

    const juce::ScopedLock sl (writerLock);
    threadedWriter = std::move (newWriter);
    activeWriter = threadedWriter.get();
    return true;
}

void RecordingEngine::stop()
{
    std::unique_ptr<TakeWriter> finished;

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
        if (channels[0] == nullptr || ! writer->push (channels[0], numSamples))
            ++droppedBlocks; // FIFO full: the disk is not keeping up
}
