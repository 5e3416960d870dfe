#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>

// Records the processed output as a mono 16-bit WAV take. The audio thread only
// copies each block into a preallocated FIFO; the "Recording Thread" polls the
// FIFO and writes it to disk. Unlike juce::AudioFormatWriter::ThreadedWriter,
// which wakes its thread after every block (a mutex lock on the audio thread),
// nothing here ever waits on the audio thread.
class RecordingEngine
{
public:
    RecordingEngine();
    ~RecordingEngine();

    // Device rate in Hz for the next take; an open take keeps its own rate.
    // Message thread (prepareToPlay), while the audio callback is stopped.
    void setSampleRate (double newSampleRate);

    // Ends any open take, then starts a new one into the file. Returns false when
    // no take could start (no sample rate yet, the file cannot be written, no WAV
    // writer); the file is then left exactly as it was, so an earlier take in it
    // survives. Message thread.
    bool startRecording (const juce::File& file);

    // Why the last startRecording returned false, for the user: the system's
    // reason for the file, or what else kept the take from starting. Empty
    // after a start that succeeded. Message thread.
    juce::String getStartProblem() const { return startProblem; }

    // Ends the open take, flushing it to disk and completing its header; harmless
    // when no take is open. Message thread.
    void stop();

    // Lock-free; any thread.
    bool isRecording() const noexcept { return activeWriter.load() != nullptr; }

    // Queues one block for the writer (first channel only). Never waits or
    // allocates: if the message thread holds the lock while handing the writer
    // over, or the FIFO is full, the block is dropped and counted. Audio thread.
    void write (const float* const* channels, int numSamples) noexcept;

    // Blocks dropped since the current (or last) take started. Any thread.
    int getDroppedBlockCount() const noexcept { return droppedBlocks.load(); }

    // Whether writing the current (or last) take to disk failed at some point
    // (a full disk): part of it is missing. Set by the writer thread as the
    // write fails, while the take still runs, for the message thread to look
    // at. Any thread.
    bool hasWriteFailed() const noexcept { return writeError.load() != 0; }

    // The system's error (errno) of the first write of the current (or last)
    // take that failed, 0 when none did. Any thread.
    int getWriteError() const noexcept { return writeError.load(); }

    static constexpr int streamBufferBytes = 32768;
    static constexpr int writerFifoSamples = 32768;   // 0.74 s at 44.1 kHz
    static constexpr int threadStopTimeoutMs = 2000;
    static constexpr int writerPollMs = 10;          // how often the writer thread looks at the FIFO
    static constexpr double headerRefreshSeconds = 0.5; // about what of a take is lost when the program is killed

private:
    class TakeStream;
    class TakeWriter;

    double sampleRate = 0.0;
    juce::String startProblem; // message thread only
    juce::TimeSliceThread backgroundThread { "Recording Thread" };
    std::unique_ptr<TakeWriter> threadedWriter;      // message thread only
    juce::CriticalSection writerLock;                    // guards the hand-over to the audio thread
    std::atomic<TakeWriter*> activeWriter { nullptr }; // the writer the audio thread may feed; never owns
    std::atomic<int> droppedBlocks { 0 };
    std::atomic<int> writeError { 0 }; // errno of the take's first failed write

    JUCE_DECLARE_NON_COPYABLE (RecordingEngine)
};
