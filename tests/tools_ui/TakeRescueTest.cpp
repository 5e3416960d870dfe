// An unsaved take of an earlier session is moved into the recordings folder,
// never read past the guarded open when it is not a plain file, never left in
// two copies, and a take that cannot go there is kept where the user is told.

#include "modules/KD_core/tools/TakeHeader.h"
#include "modules/KD_core/tools/TakeRescue.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using Kind = kd::TakeRescueOutcome::Kind;

struct Folders
{
    juce::TemporaryFile root;
    juce::File settings = root.getFile().getChildFile ("settings");
    juce::File takes = root.getFile().getChildFile ("takes");
    juce::File scratch = settings.getChildFile ("TmpRec.wav");
    juce::File marker = settings.getChildFile ("TmpRec.unsaved");

    Folders()
    {
        settings.createDirectory();
        marker.replaceWithText ("A take in TmpRec.wav is not saved yet.\n");
    }

    ~Folders() { root.getFile().deleteRecursively(); }

    kd::TakeRescue rescue() const
    {
        kd::TakeRescue r (scratch, marker, takes);
        r.nameForTime = [] (juce::Time) { return juce::String ("riff_kept_"); };
        return r;
    }

    // Every entry of the folder, hidden ones too.
    static juce::StringArray entries (const juce::File& folder)
    {
        juce::StringArray names;
        for (const auto& e : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            names.add (e.getFile().getFileName());
        names.sort (false);
        return names;
    }
};

// A WAV file's first bytes and then bytes of a pattern, size bytes in all.
juce::MemoryBlock takeBytes (size_t size, int seed = 1)
{
    juce::MemoryBlock bytes (size);
    juce::Random random (seed);
    random.fillBitsRandomly (bytes.getData(), size);
    const char header[] = "RIFF\0\0\0\0WAVEfmt ";
    bytes.copyFrom (header, 0, juce::jmin (size, sizeof (header) - 1));
    return bytes;
}

ino_t inodeOf (const juce::File& file)
{
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_ino : 0;
}

bool isPipe (const juce::File& file)
{
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode);
}

bool holds (const juce::File& file, const juce::MemoryBlock& bytes)
{
    juce::MemoryBlock read;
    return file.loadFileAsData (read) && read == bytes;
}

// Renames into the recordings folder fail with the error; other renames are real.
void failRenamesInto (kd::TakeRescue& r, const juce::File& folder, int error)
{
    r.renameNoReplace = [folder, error] (const juce::File& from, const juce::File& to)
    { return to.getParentDirectory() == folder && from.getParentDirectory() != folder ? error : kd::TakeRescue::renameNoReplaceOnDisk (from, to); };
}
} // namespace

// What is found where the take should be, and what becomes of it.
TEST (TakeRescue, WhatIsFoundDecidesWhereTheTakeGoes)
{
    const auto take = takeBytes ((size_t) 3 * kd::TakeRescue::copyChunkBytes); // more than one chunk

    struct Case
    {
        const char* name;
        std::function<void (Folders&)> prepare;
        std::function<void (Folders&, kd::TakeRescue&)> adjust;
        Kind kind;
        bool takeInRecordings; // the take's bytes are in the recordings folder, once
        bool takeAside;        // the take's bytes are beside the scratch file, once
        bool markerStays;
    };

    const auto writeTake = [take] (Folders& f) { ASSERT_TRUE (f.scratch.replaceWithData (take.getData(), take.getSize())); };
    const auto none = [] (Folders&, kd::TakeRescue&) {};

    const Case cases[] = {
        { "marker without a take", [] (Folders&) {}, none, Kind::nothing, false, false, false },
        { "a take", writeTake, none, Kind::moved, true, false, false },
        { "a named pipe", [] (Folders& f) { ASSERT_EQ (::mkfifo (f.scratch.getFullPathName().toRawUTF8(), 0600), 0); }, none,
          Kind::notATake, false, false, false },
        { "a link to /dev/zero", [] (Folders& f) { ASSERT_EQ (::symlink ("/dev/zero", f.scratch.getFullPathName().toRawUTF8()), 0); }, none,
          Kind::notATake, false, false, false },
        { "a folder", [] (Folders& f) { ASSERT_TRUE (f.scratch.createDirectory()); }, none, Kind::notATake, false, false, false },
        { "not a WAV file", [] (Folders& f) { ASSERT_TRUE (f.scratch.replaceWithText ("just some words")); }, none,
          Kind::keptAside, false, true, false },
        { "an empty file", [] (Folders& f) { ASSERT_TRUE (f.scratch.create()); }, none, Kind::keptAside, false, true, false },
        { "a file where the recordings folder should be",
          [writeTake] (Folders& f) { writeTake (f); ASSERT_TRUE (f.takes.replaceWithText ("x")); }, none, Kind::keptAside, false, true, false },
        { "a link loop where the recordings folder should be",
          [writeTake] (Folders& f)
          {
              writeTake (f);
              ASSERT_EQ (::symlink (f.takes.getFullPathName().toRawUTF8(), f.takes.getFullPathName().toRawUTF8()), 0);
          },
          none, Kind::keptAside, false, true, false },
        { "a read-only recordings folder", writeTake,
          [] (Folders& f, kd::TakeRescue& r) { failRenamesInto (r, f.takes, EROFS); }, Kind::keptAside, false, true, false },
        { "another filesystem", writeTake, [] (Folders& f, kd::TakeRescue& r) { failRenamesInto (r, f.takes, EXDEV); },
          Kind::moved, true, false, false },
        { "another filesystem without room for the take", writeTake,
          [] (Folders& f, kd::TakeRescue& r)
          {
              failRenamesInto (r, f.takes, EXDEV);
              r.freeSpace = [] (const juce::File&) { return (juce::int64) 4 << 20; }; // the take and the spare do not fit
          },
          Kind::keptAside, false, true, false },
        { "another filesystem, quit during the copy", writeTake,
          [] (Folders& f, kd::TakeRescue& r) { failRenamesInto (r, f.takes, EXDEV); }, Kind::cancelled, false, false, true },
        { "a settings folder where nothing can be renamed", writeTake,
          [] (Folders&, kd::TakeRescue& r) { r.renameNoReplace = [] (const juce::File&, const juce::File&) { return EACCES; }; },
          Kind::leftInPlace, false, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Folders f;
        c.prepare (f);
        const auto scratchInode = inodeOf (f.scratch);
        auto rescue = f.rescue();
        c.adjust (f, rescue);

        // "quit during the copy": asked to stop once the copy has begun
        int asked = 0;
        const bool quits = juce::String (c.name).contains ("quit");
        const auto outcome = rescue.run ([&] { return quits && ++asked > 1; });

        EXPECT_EQ (outcome.kind, c.kind) << outcome.message;
        EXPECT_EQ (f.marker.exists(), c.markerStays);

        const auto inRecordings = f.takes.isDirectory() ? Folders::entries (f.takes) : juce::StringArray();
        if (c.takeInRecordings)
        {
            ASSERT_EQ (inRecordings, juce::StringArray ("riff_kept_.wav"));
            EXPECT_TRUE (holds (f.takes.getChildFile ("riff_kept_.wav"), take));
            EXPECT_FALSE (f.scratch.exists()) << "the original is gone: one copy";
            EXPECT_EQ (outcome.file, f.takes.getChildFile ("riff_kept_.wav"));
            EXPECT_TRUE (outcome.message.contains (outcome.file.getFullPathName())) << outcome.message;
        }
        else
        {
            EXPECT_TRUE (inRecordings.isEmpty()) << inRecordings.joinIntoString (", ") << ": nothing, not even a hidden partial copy";
        }

        if (c.takeAside)
        {
            EXPECT_FALSE (f.scratch.exists());
            EXPECT_EQ (outcome.file.getParentDirectory(), f.settings);
            EXPECT_TRUE (outcome.file.getFileName().startsWith ("TmpRec unsaved ")) << outcome.file.getFileName();
            EXPECT_EQ (inodeOf (outcome.file), scratchInode) << "renamed, not copied";
            EXPECT_TRUE (outcome.message.contains (outcome.file.getFullPathName())) << "the user is told where it is: " << outcome.message;
        }

        if (c.kind == Kind::notATake)
        {
            EXPECT_EQ (inodeOf (f.scratch), scratchInode) << "the entry is left as it was";
            EXPECT_TRUE (outcome.message.contains (f.scratch.getFullPathName())) << outcome.message;
        }

        if (c.kind == Kind::cancelled || c.kind == Kind::leftInPlace)
        {
            EXPECT_TRUE (holds (f.scratch, take)) << "the take stays whole where it was";
            EXPECT_EQ (outcome.file, f.scratch);
        }
        if (c.kind == Kind::leftInPlace)
        {
            EXPECT_TRUE (outcome.message.contains (f.scratch.getFullPathName())) << outcome.message;
        }
    }

    // A named pipe stays a pipe: nothing opened it for writing or replaced it.
    Folders f;
    ASSERT_EQ (::mkfifo (f.scratch.getFullPathName().toRawUTF8(), 0600), 0);
    f.rescue().run();
    EXPECT_TRUE (isPipe (f.scratch));
}

// On the same filesystem the take is renamed, whatever its size: a take over
// 2 GiB (sparse here) is moved as quickly as a small one, and a name that is
// taken gets the next suffix.
TEST (TakeRescue, ALargeTakeIsRenamedNotCopied)
{
    Folders f;
    f.takes.createDirectory();
    ASSERT_TRUE (f.takes.getChildFile ("riff_kept_.wav").replaceWithText ("an earlier riff"));

    const auto big = ((juce::int64) 2 << 30) + 4096;
    {
        const auto fd = ::open (f.scratch.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE (fd, 0);
        const auto header = takeBytes (64);
        ASSERT_EQ (::write (fd, header.getData(), header.getSize()), (ssize_t) header.getSize());
        ASSERT_EQ (::ftruncate (fd, (off_t) big), 0);
        ::close (fd);
    }
    const auto inode = inodeOf (f.scratch);

    auto rescue = f.rescue();
    rescue.freeSpace = [] (const juce::File&) { return (juce::int64) 0; }; // a copy would be refused
    const auto outcome = rescue.run();

    ASSERT_EQ (outcome.kind, Kind::moved) << outcome.message;
    EXPECT_EQ (outcome.file, f.takes.getChildFile ("riff_kept__1.wav"));
    EXPECT_EQ (inodeOf (outcome.file), inode);
    EXPECT_EQ (outcome.file.getSize(), big);
    EXPECT_FALSE (f.scratch.exists());
    EXPECT_EQ (f.takes.getChildFile ("riff_kept_.wav").loadFileAsString(), "an earlier riff");
}

// A kill after any step of a rescue, and after any step of the next start's
// rescue too, then a start that runs to its end: one copy of the take in the
// end, with its header brought up to its samples, and no hidden copy, no
// marker, no scratch file left. The steps are those the rescue reports.
TEST (TakeRescue, AKillAtAnyStepEndsInOneWholeCopyAndNoHiddenFile)
{
    struct Killed
    {
    };

    // A take whose header is half a second behind its samples (a kill between
    // two refreshes), and the same take with its header brought up to date.
    juce::MemoryBlock take, whole;
    {
        Folders f;
        juce::AudioBuffer<float> samples (1, 60000);
        samples.clear();
        for (int i = 0; i < samples.getNumSamples(); ++i)
            samples.setSample (0, i, 0.3f * std::sin (0.02f * (float) i));
        f.scratch.deleteFile();
        {
            std::unique_ptr<juce::AudioFormatWriter> writer (
                juce::WavAudioFormat().createWriterFor (f.scratch.createOutputStream().release(), 48000.0, 1, 16, {}, 0));
            ASSERT_NE (writer, nullptr);
            ASSERT_TRUE (writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()));
        }
        {
            juce::FileOutputStream out (f.scratch);
            const auto more = takeBytes (48000, 9);
            out.write (static_cast<const char*> (more.getData()) + 16, more.getSize() - 16);
        }
        ASSERT_TRUE (f.scratch.loadFileAsData (take));
        ASSERT_EQ (kd::TakeHeaderRepair::bringUpToDate (f.scratch).kind, kd::TakeHeaderRepair::Kind::repaired);
        ASSERT_TRUE (f.scratch.loadFileAsData (whole));
    }

    const auto none = [] (Folders&, kd::TakeRescue&) {};
    struct Scenario
    {
        const char* name;
        std::function<void (Folders&, kd::TakeRescue&)> adjust;
        bool keptInRecordings; // else beside the scratch file
        bool killTheNextStartToo;
    };
    const Scenario scenarios[] = {
        { "same filesystem", none, true, false },
        { "another filesystem", [] (Folders& f, kd::TakeRescue& r) { failRenamesInto (r, f.takes, EXDEV); }, true, true },
        { "a read-only recordings folder", [] (Folders& f, kd::TakeRescue& r) { failRenamesInto (r, f.takes, EROFS); }, false, false },
    };

    // A rescue that stops after its step `killAt` (0: never), as a kill would.
    const auto runKilledAfter = [] (Folders& f, const Scenario& s, int killAt, juce::StringArray* steps = nullptr)
    {
        auto rescue = f.rescue();
        s.adjust (f, rescue);
        int done = 0;
        rescue.afterStep = [&] (const char* step)
        {
            if (steps != nullptr)
                steps->add (step);
            if (++done == killAt)
                throw Killed {};
        };
        try
        {
            rescue.run();
            return false;
        }
        catch (const Killed&)
        {
            return true;
        }
    };

    for (const auto& s : scenarios)
    {
        juce::StringArray steps;
        {
            Folders f;
            ASSERT_TRUE (f.scratch.replaceWithData (take.getData(), take.getSize()));
            runKilledAfter (f, s, 0, &steps);
        }
        ASSERT_GE (steps.size(), 3) << s.name;

        for (int first = 1; first <= steps.size(); ++first)
        {
            for (int second = 0; second <= (s.killTheNextStartToo ? steps.size() : 0); ++second)
            {
                SCOPED_TRACE (juce::String (s.name) + ", killed after \"" + steps[first - 1] + "\"" + (second > 0 ? ", then after the next start's step " + juce::String (second) : juce::String()));
                Folders f;
                ASSERT_TRUE (f.scratch.replaceWithData (take.getData(), take.getSize()));
                ASSERT_TRUE (runKilledAfter (f, s, first));
                if (second > 0)
                    runKilledAfter (f, s, second);
                runKilledAfter (f, s, 0); // the start after that

                EXPECT_FALSE (f.marker.exists());
                EXPECT_FALSE (f.scratch.exists());
                const auto inRecordings = f.takes.isDirectory() ? Folders::entries (f.takes) : juce::StringArray();
                auto besideScratch = Folders::entries (f.settings);
                if (s.keptInRecordings)
                {
                    ASSERT_EQ (inRecordings, juce::StringArray ("riff_kept_.wav")) << "one copy, no hidden file";
                    EXPECT_TRUE (holds (f.takes.getChildFile ("riff_kept_.wav"), whole));
                    EXPECT_TRUE (besideScratch.isEmpty()) << besideScratch.joinIntoString (", ");
                }
                else
                {
                    EXPECT_TRUE (inRecordings.isEmpty()) << inRecordings.joinIntoString (", ");
                    ASSERT_EQ (besideScratch.size(), 1) << besideScratch.joinIntoString (", ");
                    EXPECT_TRUE (besideScratch[0].startsWith ("TmpRec unsaved ")) << besideScratch[0];
                    EXPECT_TRUE (holds (f.settings.getChildFile (besideScratch[0]), whole));
                }
            }
        }
    }

    // Killed with the target named and not yet in place, and then a file of
    // that name appears (the user saved one): it is never written over or
    // taken for the copy, and the take gets the next name.
    const auto& across = scenarios[1];
    juce::StringArray steps;
    {
        Folders f;
        ASSERT_TRUE (f.scratch.replaceWithData (take.getData(), take.getSize()));
        runKilledAfter (f, across, 0, &steps);
    }
    Folders f;
    ASSERT_TRUE (f.scratch.replaceWithData (take.getData(), take.getSize()));
    ASSERT_TRUE (runKilledAfter (f, across, steps.indexOf ("marker names the target") + 1));
    const auto named = f.takes.getChildFile ("riff_kept_.wav");
    const auto other = takeBytes (whole.getSize(), 8);
    ASSERT_TRUE (named.replaceWithData (other.getData(), other.getSize()));

    auto rescue = f.rescue();
    across.adjust (f, rescue);
    const auto outcome = rescue.run();
    ASSERT_EQ (outcome.kind, Kind::moved) << outcome.message;
    EXPECT_EQ (outcome.file, f.takes.getChildFile ("riff_kept__1.wav"));
    EXPECT_TRUE (holds (outcome.file, whole));
    EXPECT_TRUE (holds (named, other));
    EXPECT_EQ (Folders::entries (f.takes), juce::StringArray ({ "riff_kept_.wav", "riff_kept__1.wav" }));
}

// A kill inside a durable write of the marker (between its temporary file and
// the rename), or as a take started (between its hidden file and the rename),
// leaves a temporary file beside the scratch file. The next start removes
// exactly those, with or without a marker, and never a file of another name.
TEST (TakeRescue, WhatAnInterruptedWriteLeftGoesAndNothingElse)
{
    const auto take = takeBytes (4096);
    const juce::String markerText ("A take in TmpRec.wav is not saved yet.\n");

    const struct
    {
        const char* name;
        bool removed;
    } names[] = {
        { "TmpRec_temp1a2b3c4d.unsaved", true },  // the marker's durable write
        { ".TmpRec_temp5e6f.unsaved", true },     // the same in its hidden form
        { "TmpRec_temp1a2b3c4d_2.unsaved", true }, // JUCE's number for a name taken
        { ".TmpRec_temp9abc0.wav", true },        // a take as it started
        { "TmpRec_temp.unsaved", false },
        { "TmpRec_tempnotes.unsaved", false },
        { "TmpRec.unsaved.bak", false },
        { "my TmpRec_temp1a2b.unsaved", false },
        { "TmpRec_temp1a2b.txt", false },
        { "Settings_temp1a2b.xml", false }, // another file's
        { "TmpRec unsaved 2026-12-17 19-15-11.wav", false }, // a take kept aside earlier
    };

    for (const bool withTake : { false, true })
    {
        SCOPED_TRACE (withTake ? "a take and its marker" : "no marker");
        Folders f;
        if (withTake)
            ASSERT_TRUE (f.scratch.replaceWithData (take.getData(), take.getSize()));
        else
            ASSERT_TRUE (f.marker.deleteFile());

        for (const auto& n : names)
        {
            const auto file = f.settings.getChildFile (n.name);
            ASSERT_TRUE (file.getFileExtension() == ".wav" ? file.replaceWithData (take.getData(), 104) : file.replaceWithText (markerText));
        }

        // A link with such a name is no file this program left.
        const auto link = f.settings.getChildFile ("TmpRec_temp99.unsaved");
        ASSERT_EQ (::symlink (f.settings.getChildFile ("TmpRec.unsaved.bak").getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

        const auto outcome = f.rescue().run();
        EXPECT_EQ (outcome.kind, withTake ? Kind::moved : Kind::nothing) << outcome.message;

        for (const auto& n : names)
            EXPECT_EQ (f.settings.getChildFile (n.name).existsAsFile(), ! n.removed) << n.name;
        EXPECT_TRUE (link.isSymbolicLink());
        EXPECT_FALSE (f.marker.exists());
        if (withTake)
        {
            EXPECT_EQ (Folders::entries (f.takes), juce::StringArray ("riff_kept_.wav"));
        }
    }
}
