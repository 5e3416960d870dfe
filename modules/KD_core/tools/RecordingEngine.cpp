#include "RecordingEngine.h"

#include "outside/DurableFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

// The take's file. Unlike juce::FileOutputStream, which forgets the failure
// of the write a seek makes (the WAV writer seeks at every header refresh) and
// keeps no reason for a write the disk cut short, every write is carried to its
// end or to the error that stops it, and the first error is kept. Each write
// goes to its own place in the file, so a failed one never shifts the next (the
// header's, which overwrites bytes already on disk and so still succeeds on a
// full disk). The error is handed on as it happens: the last flush comes only
// when the WAV writer completes the header and deletes this stream, after
// which nothing could read it here. Recording Thread, and the message thread
// once the take has ended.
class RecordingEngine::TakeStream : public juce::OutputStream
{
public:
    TakeStream (int descriptor, size_t bufferSize) : fd (descriptor), capacity (bufferSize) { buffer.malloc (capacity); }

    // The take's last bytes, then the file on disk and closed: a filesystem
    // that refuses data only as it is flushed (NFS, delayed allocation) is
    // heard too.
    ~TakeStream() override
    {
        flushBuffer();

        if (::fdatasync (fd) != 0)
            noteFailure (errno);
        if (::close (fd) != 0)
            noteFailure (errno);
    }

    void flush() override { flushBuffer(); }

    // Always moves: a failed flush of what was buffered is kept as the
    // stream's error, and the WAV writer still rewrites its header here.
    bool setPosition (juce::int64 newPosition) override
    {
        flushBuffer();
        position = newPosition;
        return true;
    }

    juce::int64 getPosition() override { return position; }

    bool write (const void* data, size_t numBytes) override
    {
        if (used + numBytes > capacity && ! flushBuffer())
        {
            position += (juce::int64) numBytes; // lost with the buffer; the next write keeps its place
            return false;
        }

        if (numBytes >= capacity)
        {
            const bool written = writeAt (static_cast<const char*> (data), numBytes, position);
            position += (juce::int64) numBytes;
            return written;
        }

        std::memcpy (buffer.get() + used, data, numBytes);
        used += numBytes;
        position += (juce::int64) numBytes;
        return true;
    }

    // errno of the first write that failed, 0 when none did.
    int getError() const noexcept { return error; }

    // Where the first failure is also stored, from now until this stream goes
    // (its own last flush included): the engine's flag of the take.
    void reportErrorsTo (std::atomic<int>& flag)
    {
        errorFlag = &flag;
        report();
    }

private:
    bool flushBuffer()
    {
        if (used == 0)
            return true;

        const bool written = writeAt (buffer.get(), used, position - (juce::int64) used);
        used = 0;
        return written;
    }

    bool writeAt (const char* data, size_t size, juce::int64 offset)
    {
        const auto failure = kd::storage::writeFully (fd, data, size, offset);
        noteFailure (failure);
        return failure == 0;
    }

    void noteFailure (int failure)
    {
        if (failure != 0 && error == 0)
        {
            error = failure;
            report();
        }
    }

    void report()
    {
        if (errorFlag != nullptr && error != 0 && errorFlag->load() == 0)
            errorFlag->store (error);
    }

    const int fd;
    const size_t capacity;
    juce::HeapBlock<char> buffer;
    size_t used = 0;
    juce::int64 position = 0; // where the next byte goes, buffered bytes counted
    int error = 0;
    std::atomic<int>* errorFlag = nullptr;
};

// The writer of one take: a single-producer, single-consumer FIFO between the
// audio thread and the "Recording Thread", which polls it every writerPollMs.
class RecordingEngine::TakeWriter : public juce::TimeSliceClient
{
public:
    TakeWriter (std::unique_ptr<juce::AudioFormatWriter> newWriter, TakeStream& writersStream, juce::TimeSliceThread& writerThread,
                int fifoSize, int headerRefreshSamples, std::atomic<int>& errorFlag)
        : writer (std::move (newWriter)), fifo (fifoSize), samples ((size_t) fifoSize), thread (writerThread),
          refreshInterval (juce::jmax (1, headerRefreshSamples))
    {
        // Every failed write of the take, up to the flush that closes the file,
        // is flagged as it happens, for the message thread to stop the take and
        // tell the user.
        writersStream.reportErrorsTo (errorFlag);
        thread.addTimeSliceClient (this);
    }

    // Flushes what is still queued and completes the file (a refused write in
    // it is flagged like one during the take). Message thread, once the audio
    // thread can no longer reach this writer.
    ~TakeWriter() override
    {
        thread.removeTimeSliceClient (this); // waits for a slice in progress

        while (writeChunk() > 0)
        {
        }

        writer.reset(); // completes the WAV header, makes the last flush and closes the file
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
        // further); the samples are gone. The stream flags the failure at
        // once, for the message thread to stop the take and tell the user.
        if (size1 > 0)
            writer->writeFromFloatArrays (&first, 1, size1);

        if (size2 > 0)
            writer->writeFromFloatArrays (&second, 1, size2);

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

    std::unique_ptr<juce::AudioFormatWriter> writer; // owns the take's TakeStream
    juce::AbstractFifo fifo;
    std::vector<float> samples;
    juce::TimeSliceThread& thread;
    const int refreshInterval; // samples between header refreshes
    int sinceRefresh = 0;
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
    startProblem = {};

    if (! (sampleRate > 0.0) || file == juce::File())
    {
        startProblem = sampleRate > 0.0 ? "no file was named for it" : "no audio device is playing";
        return false;
    }

    // The take is first made in a hidden sibling file and only moved over the
    // target once its writer exists, so a failed start leaves the previous take
    // untouched. The open stream follows the move (POSIX rename keeps the
    // descriptor), so the take keeps being written into the target.
    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);

    const auto fd = ::open (temporary.getFile().getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

    if (fd < 0)
    {
        startProblem = std::strerror (errno);
        return false;
    }

    auto stream = std::make_unique<TakeStream> (fd, (size_t) streamBufferBytes);
    auto& streamRef = *stream;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 1, 16, {}, 0));

    if (writer == nullptr)
    {
        startProblem = "a WAV file cannot hold a take at " + juce::String (juce::roundToInt (sampleRate)) + " Hz";
        return false; // the stream is still ours and is deleted here, with the temporary file
    }

    stream.release(); // now owned by the writer

    // rename() replaces the target in one step; File::moveFileTo would delete the
    // old take first and lose it if the rename then failed.
    if (std::rename (temporary.getFile().getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) != 0)
    {
        startProblem = std::strerror (errno);
        writer.reset();
        return false;
    }

    writeError = 0;
    auto newWriter = std::make_unique<TakeWriter> (std::move (writer), streamRef, backgroundThread, writerFifoSamples,
                                                   juce::roundToInt (sampleRate * headerRefreshSeconds), writeError);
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
