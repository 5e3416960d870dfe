#pragma once

#include <juce_core/juce_core.h>

namespace kd
{
/*  The header of a take on disk brought up to the samples the file holds.

    The recorder rewrites a take's header every half second and at its end, so
    a program killed (or a display lost) during a take, or a disk that refused
    part of a write, leaves a header that says fewer or more samples than the
    file holds. Players believe the header: a short one drops the end of the
    take. This gives the data chunk every whole frame between its start and the
    end of the file, and the RIFF chunk the file's length (an RF64 header when
    the take outgrows 4 GiB; the recorder's JUNK chunk makes room for its
    ds64), and cuts a partial frame from the end.

    Only a WAV file laid out as the recorder writes it is changed: RIFF or
    RF64, chunks up to the data chunk, the data chunk last (a file whose bytes
    after the data chunk are chunks of their own is left as it is). Anything
    else is left untouched. The file is never followed through a link.

    The file keeps its modification time. Any thread; it writes a few bytes
    at the start of the file and fsyncs. */
struct TakeHeaderRepair
{
    enum class Kind
    {
        upToDate,      // the header already said what the file holds
        repaired,      // the header was rewritten (and a partial frame cut)
        notUnderstood, // not a WAV file laid out as the recorder writes it: untouched
        failed         // it could not be written: untouched, or as far as the disk took it
    };

    Kind kind = Kind::notUnderstood;
    juce::String detail; // for the log: what the header said and what it says now, or why not

    static TakeHeaderRepair bringUpToDate (const juce::File& take);

    // Where the data chunk's samples start in the file and how many bytes of
    // whole frames the header gives it; -1 when the file is not understood.
    // Tests read the header back with it.
    struct Layout
    {
        juce::int64 dataStart = -1;
        juce::int64 dataBytes = -1;  // as the header says (ds64's for RF64)
        juce::int64 riffBytes = -1;  // as the header says (ds64's for RF64)
        int blockAlign = 0;
        bool rf64 = false;
    };
    static Layout readLayout (const juce::File& take);
};
} // namespace kd
