#pragma once

#include <cstddef>
#include <vector>

class TunerAnalyser;

// Runs a rendered note through the tuner as the program does: the processor's
// feed in blocks on the audio side, the editor's 30 Hz tick (silence test, one
// window analysed per tick, hand-over cleared) and the display's naming and
// half-second hold, and records what the display shows.
namespace tunerbench
{
struct Reading
{
    double seconds;   // time of the display tick, from the pluck
    float pitch;      // detector result in Hz, or -1
    int shownNote;    // note index the display shows after the tick (-1: none)
    double windowStartSeconds; // where the window analysed begins, from the pluck
    double levelDb;   // rms of the input over the window's length before the tick, dBFS
};

struct NoteRun
{
    double trueHz = 0.0;
    int trueNote = -1;             // index as the display names it (0 = E)
    std::vector<Reading> readings; // every analysed window, in order
    bool wrongNote = false;        // a wrong note shown after the first reading with a pitch (of a
                                   // window that begins at or after the pluck, when the note
                                   // follows other playing)
    double settleSeconds = -1.0;   // pluck to the reading from which all stay within 5 cents (those
                                   // while the input is above loudDb); -1: never
    double nameSettleSeconds = -1.0; // pluck to the reading from which the display shows the note's own
                                     // name on every later one (those while the input is above
                                     // loudDb); -1: never
    bool afterPlaying = false;     // the note followed other playing
    bool wrongLoud = false;        // a wrong note shown, as for wrongNote, on a reading where the
                                   // input's rms over the window's length before it is above loudDb
    double hangSeconds = 0.0;      // after other playing: pluck to the last tick, before the note is
                                   // first shown, at which the display still shows another note

    static constexpr double loudDb = -60.0;

    // Deviations (cents, octave folded) of the readings with a pitch after the
    // first (of the windows that begin at or after the pluck, when the note
    // followed other playing).
    std::vector<double> errorsAfterFirst() const;
};

// Sets the analyser up for a device rate, as the processor's prepareToPlay does.
void prepareAnalyser (TunerAnalyser& analyser, double rate);

// note: mono at rate; trueHz: its measured repetition rate; the tick phase
// (0 to 1/30 s) places the display's ticks against the pluck; tailSeconds of
// silence follow the note (the readings of windows that run past the note's
// end are not recorded: they hold its cut to silence). When the note is picked pluckSample samples into
// the input (after other playing), the tuner and the display run from the
// input's start, and only the readings from the pluck on are recorded and
// judged, timed from it; a window that begins before the pluck holds what was
// played before, and the note is judged from the first reading with a pitch of
// a window that does not.
NoteRun runTuner (const std::vector<float>& note, double rate, double trueHz, int blockSize, double tickPhaseSeconds,
                  double tailSeconds = 0.7, size_t pluckSample = 0);

// Deviation of pitch from trueHz in cents, folded into -600..600 (the display
// ignores octaves).
double foldedCents (double pitch, double trueHz);
} // namespace tunerbench
