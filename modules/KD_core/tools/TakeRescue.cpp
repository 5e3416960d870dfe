#include "modules/KD_core/tools/TakeRescue.h"

#include "outside/DurableFiles.h"
#include "modules/KD_core/tools/TakeHeader.h"
#include "modules/KD_core/tools/TakeNames.h"
#include "outside/OutsideInput.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace kd
{
namespace
{
constexpr int maxNameAttempts = 1000;

juce::String megabytes (juce::int64 bytes)
{
    return juce::String ((double) bytes / (1024.0 * 1024.0), 1) + " MB";
}

juce::String quotedPath (const juce::File& file)
{
    return file.getFullPathName().quoted();
}

juce::String errorText (int error)
{
    return juce::String (std::strerror (error));
}


bool stopRequested (const std::function<bool()>& shouldStop)
{
    return shouldStop && shouldStop();
}

bool looksLikeWav (juce::InputStream& take)
{
    char header[12] {};
    const auto got = take.read (header, (int) sizeof (header));
    take.setPosition (0);

    if (got != (int) sizeof (header))
        return false;

    const bool riff = std::memcmp (header, "RIFF", 4) == 0 || std::memcmp (header, "RF64", 4) == 0;
    return riff && std::memcmp (header + 8, "WAVE", 4) == 0;
}

// Whether two streams hold the same bytes to their ends. Stops (false) when asked to.
bool sameBytes (juce::InputStream& a, juce::InputStream& b, const std::function<bool()>& shouldStop)
{
    if (a.getTotalLength() != b.getTotalLength())
        return false;

    juce::HeapBlock<char> bufferA (TakeRescue::copyChunkBytes), bufferB (TakeRescue::copyChunkBytes);

    for (;;)
    {
        if (stopRequested (shouldStop))
            return false;

        const auto gotA = a.read (bufferA.get(), TakeRescue::copyChunkBytes);
        const auto gotB = b.read (bufferB.get(), TakeRescue::copyChunkBytes);

        if (gotA != gotB || std::memcmp (bufferA.get(), bufferB.get(), (size_t) gotA) != 0)
            return false;

        if (gotA < TakeRescue::copyChunkBytes)
            return a.isExhausted() && b.isExhausted();
    }
}

// The folder exists (made when missing); the reason for the user when it cannot.
juce::String prepareFolder (const juce::File& folder)
{
    if (folder.isDirectory())
        return {};

    if (folder.existsAsFile())
        return "a file is in its place";

    const auto made = folder.createDirectory();

    if (made.failed() || ! folder.isDirectory())
        return made.failed() ? made.getErrorMessage() : juce::String ("it could not be created");

    return {};
}

// A descriptor closed on every way out.
struct Descriptor
{
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }
};
} // namespace

TakeRescue::TakeRescue (const juce::File& scratchFile, const juce::File& markerFile, const juce::File& recordingsFolder)
    : renameNoReplace (renameNoReplaceOnDisk),
      freeSpace (freeSpaceOnDisk),
      nameForTime (kd::defaultTakeName),
      scratch (scratchFile),
      marker (markerFile),
      folder (recordingsFolder)
{
}

int TakeRescue::renameNoReplaceOnDisk (const juce::File& from, const juce::File& to)
{
    const auto* source = from.getFullPathName().toRawUTF8();
    const auto* target = to.getFullPathName().toRawUTF8();

    if (::renameat2 (AT_FDCWD, source, AT_FDCWD, target, RENAME_NOREPLACE) == 0)
        return 0;

    if (errno != EINVAL && errno != ENOSYS)
        return errno;

    // A filesystem without the flag: a hard link refuses an existing target just
    // the same, and the old name then goes.
    if (::link (source, target) == 0)
    {
        ::unlink (source);
        return 0;
    }

    if (errno != EPERM)
        return errno;

    // Nor hard links (FAT): look, then rename.
    struct stat info {};

    if (::lstat (target, &info) == 0)
        return EEXIST;

    return ::rename (source, target) == 0 ? 0 : errno;
}

juce::int64 TakeRescue::freeSpaceOnDisk (const juce::File& folder)
{
    struct statvfs info {};

    if (::statvfs (folder.getFullPathName().toRawUTF8(), &info) != 0)
        return -1;

    return (juce::int64) info.f_bavail * (juce::int64) info.f_frsize;
}

juce::File TakeRescue::nextFreeTarget (const juce::File& targetFolder, juce::Time takeTime, int& suffix) const
{
    const auto base = nameForTime (takeTime);

    for (; suffix < maxNameAttempts; ++suffix)
    {
        const auto target = targetFolder.getChildFile (base + (suffix == 0 ? juce::String() : "_" + juce::String (suffix)) + ".wav");

        // any entry counts as taken, also a dangling link or a folder
        struct stat info {};
        if (::lstat (target.getFullPathName().toRawUTF8(), &info) != 0)
            return target;
    }

    return {};
}

// The file the marker names on the line that starts with prefix, if any.
juce::File TakeRescue::namedByMarker (const char* prefix) const
{
    juce::MemoryBlock bytes;

    if (kd::outside::readFile (marker, maxMarkerBytes, bytes).failed())
        return {};

    for (const auto& line : juce::StringArray::fromLines (juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize())))
        if (line.startsWith (prefix))
        {
            const auto path = line.substring ((int) std::strlen (prefix));

            if (juce::File::isAbsolutePath (path))
                return juce::File (path);
        }

    return {};
}

// A hidden copy that a kill left behind goes, whole or not: the next start
// copies again from the original, which stays until its copy is in place.
// Only a hidden file of the name the copy gets is taken for one.
void TakeRescue::removeLeftoverPartialCopy() const
{
    const auto partial = namedByMarker (partialPrefix);
    const auto name = partial.getFileName();

    if (partial != juce::File() && name.startsWithChar ('.') && name.contains (".part-") && name.endsWith (".wav")
        && partial.existsAsFile() && partial.deleteFile())
    {
        kd::storage::syncFolder (partial.getParentDirectory());
        juce::Logger::writeToLog ("Removed the partial copy " + partial.getFullPathName() + " of an earlier session");
    }
}

// A save killed before its file was in place leaves its hidden file in the
// recordings folder; the marker names it. Only a regular file of the
// temporary name the save gives, beside the take's name, is taken for one.
void TakeRescue::removeLeftoverPartialSave() const
{
    const auto target = namedByMarker (savingAsPrefix);
    const auto partial = namedByMarker (savingThroughPrefix);

    if (target == juce::File() || partial == juce::File() || partial.getParentDirectory() != target.getParentDirectory()
        || ! partial.getFileName().startsWithChar ('.') || ! kd::storage::isLeftoverTemporaryName (partial.getFileName(), target))
        return;

    struct stat info {};

    if (::lstat (partial.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode)
        && ::unlink (partial.getFullPathName().toRawUTF8()) == 0)
    {
        kd::storage::syncFolder (partial.getParentDirectory());
        juce::Logger::writeToLog ("Removed " + partial.getFullPathName() + ", left by a save that did not finish");
    }
}

namespace
{
// Whether an Ogg Vorbis file holds the take's audio: the same rate and number
// of samples, and samples that differ from the take's by no more than the
// encoding does (a tenth of the take's energy; both silent counts as the same).
bool oggHoldsTake (const juce::File& scratchFile, const juce::File& ogg, const std::function<bool()>& shouldStop)
{
    auto opened = juce::Result::ok();
    auto takeStream = kd::outside::openFile (scratchFile, TakeRescue::maxTakeBytes, opened);
    auto oggStream = kd::outside::openFile (ogg, TakeRescue::maxTakeBytes, opened);

    if (takeStream == nullptr || oggStream == nullptr)
        return false;

    std::unique_ptr<juce::AudioFormatReader> take (juce::WavAudioFormat().createReaderFor (takeStream.release(), true));
    std::unique_ptr<juce::AudioFormatReader> saved (juce::OggVorbisAudioFormat().createReaderFor (oggStream.release(), true));

    if (take == nullptr || saved == nullptr || take->numChannels != 1 || saved->numChannels != 1
        || ! juce::approximatelyEqual (take->sampleRate, saved->sampleRate) || take->lengthInSamples != saved->lengthInSamples)
        return false;

    constexpr int block = 65536;
    juce::AudioBuffer<float> a (1, block), b (1, block);
    double energy = 0.0, difference = 0.0;

    for (juce::int64 start = 0; start < take->lengthInSamples; start += block)
    {
        if (stopRequested (shouldStop))
            return false;

        const auto n = (int) juce::jmin ((juce::int64) block, take->lengthInSamples - start);

        if (! take->read (&a, 0, n, start, true, false) || ! saved->read (&b, 0, n, start, true, false))
            return false;

        for (int i = 0; i < n; ++i)
        {
            const double x = a.getSample (0, i), y = b.getSample (0, i);
            energy += x * x;
            difference += (x - y) * (x - y);
        }
    }

    constexpr double silence = 1.0e-6; // per sample, about -60 dBFS
    const auto samples = (double) juce::jmax ((juce::int64) 1, take->lengthInSamples);
    return difference <= 0.1 * energy || (energy / samples < silence && difference / samples < silence);
}
} // namespace

// A file in the recordings folder that holds the take, saved there while not
// even its marker could be changed: a WAV file of the take's very bytes, or an
// Ogg Vorbis file of its audio written after the take ended.
juce::File TakeRescue::identicalCopyInFolder (juce::InputStream& take, const std::function<bool()>& shouldStop) const
{
    if (! folder.isDirectory())
        return {};

    const auto size = take.getTotalLength();
    const auto takeEnded = scratch.getLastModificationTime();

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*.ogg", juce::File::findFiles | juce::File::ignoreHiddenFiles))
    {
        const auto candidate = entry.getFile();
        struct stat info {};

        if (stopRequested (shouldStop))
            return {};

        if (::lstat (candidate.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode)
            && candidate.getLastModificationTime() >= takeEnded && oggHoldsTake (scratch, candidate, shouldStop))
            return candidate;
    }

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*.wav", juce::File::findFiles | juce::File::ignoreHiddenFiles))
    {
        const auto candidate = entry.getFile();
        struct stat info {};

        if (stopRequested (shouldStop))
            return {};

        if (::lstat (candidate.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode) || (juce::int64) info.st_size != size)
            continue;

        auto opened = juce::Result::ok();
        auto other = kd::outside::openFile (candidate, maxTakeBytes, opened);
        take.setPosition (0);

        if (other != nullptr && sameBytes (take, *other, shouldStop))
        {
            take.setPosition (0);
            return candidate;
        }
    }

    take.setPosition (0);
    return {};
}

TakeRescueOutcome TakeRescue::alreadySaved (const juce::File& savedFile)
{
    // The scratch file stays, as after any save, until the next take.
    if (! marker.deleteFile())
        juce::Logger::writeToLog ("The note " + marker.getFullPathName() + " of a take saved as " + savedFile.getFullPathName()
                                  + " could not be removed");
    else
        kd::storage::syncFolder (marker.getParentDirectory());

    juce::Logger::writeToLog ("The take in " + scratch.getFullPathName() + " was saved as " + savedFile.getFullPathName()
                              + " already: not kept again");
    return { TakeRescueOutcome::Kind::alreadySaved, savedFile, {} };
}

void TakeRescue::stepDone (const char* step) const
{
    if (afterStep)
        afterStep (step);
}

bool TakeRescue::writeMarker (const juce::String& lines) const
{
    return writeMarkerText (marker, "A take in " + scratch.getFileName() + " is not saved yet.\n" + lines);
}

bool TakeRescue::writeMarkerText (const juce::File& markerFile, const juce::String& text)
{
    if (kd::storage::replaceFileDurably (markerFile, text.toRawUTF8(), text.getNumBytesAsUTF8()))
        return true;

    // A full disk takes no new file (a take that filled it is kept this way),
    // nor does a folder that cannot be written to, but the marker's own block
    // takes these few lines: written over in place, in one write. A kill
    // between the write and the truncation leaves the old text's last lines
    // after the new ones: the copy's texts each begin with the one before,
    // and a save such lines name counts only with its file in place and the
    // scratch file unchanged.
    const auto size = text.getNumBytesAsUTF8();
    Descriptor file { ::open (markerFile.getFullPathName().toRawUTF8(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC) };
    struct stat info {};

    return file.fd >= 0 && ::fstat (file.fd, &info) == 0 && S_ISREG (info.st_mode) && size < 4096
           && ::pwrite (file.fd, text.toRawUTF8(), size, 0) == (ssize_t) size && ::ftruncate (file.fd, (off_t) size) == 0
           && ::fdatasync (file.fd) == 0;
}

juce::String TakeRescue::scratchIdentity (const juce::File& scratchFile)
{
    struct stat info {};

    if (::lstat (scratchFile.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return {};

    return juce::String ((juce::int64) info.st_size) + " bytes, modified " + juce::String ((juce::int64) info.st_mtim.tv_sec) + "."
           + juce::String ((juce::int64) info.st_mtim.tv_nsec).paddedLeft ('0', 9) + ", file " + juce::String ((juce::int64) info.st_dev)
           + ":" + juce::String ((juce::int64) info.st_ino);
}

juce::String TakeRescue::savingMarkerText (const juce::File& scratchFile, const juce::File& target, const juce::File& partial)
{
    return "The take in " + scratchFile.getFileName() + " is being saved.\n" + savingAsPrefix + target.getFullPathName() + "\n"
           + savingThroughPrefix + partial.getFullPathName() + "\n" + scratchPrefix + scratchIdentity (scratchFile) + "\n";
}

juce::File TakeRescue::savedAs() const
{
    const auto target = namedByMarker (savingAsPrefix);

    if (target == juce::File())
        return {};

    // The marker's text, whole: a line cut short by a kill names no take.
    juce::MemoryBlock bytes;

    if (kd::outside::readFile (marker, maxMarkerBytes, bytes).failed())
        return {};

    const auto identity = scratchIdentity (scratch);
    const auto lines = juce::StringArray::fromLines (juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize()));

    if (identity.isEmpty() || ! lines.contains (scratchPrefix + identity))
        return {};

    // Renamed into place only once whole: there, it is the saved take.
    struct stat info {};

    if (::lstat (target.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode) || info.st_size <= 0)
        return {};

    return target;
}

juce::String TakeRescue::takeNameStartingASentence() const
{
    return takeName.substring (0, 1).toUpperCase() + takeName.substring (1);
}

TakeRescueOutcome TakeRescue::run (const std::function<bool()>& shouldStop)
{
    // A kill inside a durable write of the marker, or as a take started,
    // leaves its temporary file; nothing else of this program writes them now.
    kd::storage::removeLeftoverTemporaryFiles (marker);
    kd::storage::removeLeftoverTemporaryFiles (scratch);

    if (! marker.existsAsFile())
        return {};

    // Killed during a copy or a save, whole or not: it goes before anything
    // else, also when the take itself is gone or is no take.
    removeLeftoverPartialCopy();
    removeLeftoverPartialSave();
    stepDone ("leftover copy removed");

    struct stat entry {};

    if (::lstat (scratch.getFullPathName().toRawUTF8(), &entry) != 0 && errno == ENOENT)
    {
        marker.deleteFile(); // the take was handled, only its marker stayed
        return {};
    }

    // Saved by the user, and the marker stayed: nothing more to do.
    if (const auto saved = savedAs(); saved != juce::File())
        return alreadySaved (saved);

    // The take's time, before anything writes to it.
    const auto takeTime = scratch.getLastModificationTime();

    // The header as of the last refresh before the kill (or a refused write):
    // it is made to say every sample on disk, so no player drops the end. Only
    // a regular WAV file of the recorder's layout is changed, and done again
    // after a kill it changes nothing.
    if (const auto header = TakeHeaderRepair::bringUpToDate (scratch); header.kind == TakeHeaderRepair::Kind::repaired)
        juce::Logger::writeToLog ("The header of " + scratch.getFullPathName() + " was brought up to date: " + header.detail);
    else if (header.kind == TakeHeaderRepair::Kind::failed)
        juce::Logger::writeToLog ("The header of " + scratch.getFullPathName() + " could not be brought up to date: " + header.detail);
    stepDone ("header brought up to date");

    // Through the guarded open: a pipe or a device never blocks or fills anything.
    auto opened = juce::Result::ok();
    auto take = kd::outside::openFile (scratch, maxTakeBytes, opened);

    if (take == nullptr)
    {
        struct stat info {};
        const bool regular = ::stat (scratch.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);

        if (regular)
            return keepAside (opened.getErrorMessage(), takeTime);

        // Nothing of a take is in a pipe or a device: the entry is left alone, and the
        // marker goes so that the next take (which replaces the entry) can start.
        marker.deleteFile();
        juce::Logger::writeToLog ("No take kept from " + scratch.getFullPathName() + ": " + opened.getErrorMessage());
        return { TakeRescueOutcome::Kind::notATake, {},
                 "No unsaved take of the last session could be kept from " + quotedPath (scratch) + ": " + opened.getErrorMessage() };
    }

    if (! looksLikeWav (*take))
        return keepAside ("it does not start like a WAV recording", takeTime);

    const auto size = take->getTotalLength();

    // Killed after the copy was in place and before the original went: the copy
    // is complete (it is renamed into place only then), so the original goes now.
    // Compared byte for byte: the marker comes from outside too, and the
    // original goes only when a whole copy of it is there.
    if (const auto copy = namedByMarker (movingToPrefix); copy != juce::File() && copy != scratch)
    {
        auto checked = juce::Result::ok();

        if (auto copied = kd::outside::openFile (copy, maxTakeBytes, checked))
        {
            const bool same = sameBytes (*take, *copied, shouldStop);

            if (stopRequested (shouldStop))
                return { TakeRescueOutcome::Kind::cancelled, scratch, {} };

            if (same && scratch.deleteFile())
            {
                kd::storage::syncFolder (scratch.getParentDirectory());
                stepDone ("original removed");
                return movedTo (copy);
            }

            take->setPosition (0);
        }
    }

    // Saved by the user while not even the marker could be changed.
    if (const auto copy = identicalCopyInFolder (*take, shouldStop); copy != juce::File())
        return alreadySaved (copy);

    if (stopRequested (shouldStop))
        return { TakeRescueOutcome::Kind::cancelled, scratch, {} };

    if (const auto problem = prepareFolder (folder); problem.isNotEmpty())
        return keepAside ("the recordings folder " + quotedPath (folder) + " cannot be used: " + problem, takeTime);

    for (int suffix = 0;;)
    {
        const auto target = nextFreeTarget (folder, takeTime, suffix);

        if (target == juce::File())
            return keepAside ("no free name was found in the recordings folder " + quotedPath (folder), takeTime);

        const auto error = renameNoReplace (scratch, target);

        if (error == 0)
        {
            kd::storage::syncFolder (folder);
            kd::storage::syncFolder (scratch.getParentDirectory());
            stepDone ("renamed into the recordings folder");
            return movedTo (target);
        }

        if (error == EEXIST)
        {
            ++suffix; // taken in the meantime
            continue;
        }

        if (error == EXDEV)
            return copyAcross (*take, size, folder, takeTime, shouldStop);

        return keepAside ("the recordings folder " + quotedPath (folder) + " cannot be written to: " + errorText (error), takeTime);
    }
}

TakeRescueOutcome TakeRescue::copyAcross (juce::InputStream& take, juce::int64 size, const juce::File& targetFolder,
                                          juce::Time takeTime, const std::function<bool()>& shouldStop)
{
    // The original must be able to go once the copy is in place: else there would be two.
    if (! kd::storage::isWritableFolder (scratch.getParentDirectory()))
        return keepAside ("the take cannot be moved out of its folder, which cannot be written to", takeTime);

    const auto available = freeSpace (targetFolder);

    if (available >= 0 && available < size + spareBytes)
        return keepAside ("the take (" + megabytes (size) + ") is larger than the free space on the recordings folder's disk ("
                              + megabytes (available) + ")",
                          takeTime);

    int suffix = 0;
    auto target = nextFreeTarget (targetFolder, takeTime, suffix);

    if (target == juce::File())
        return keepAside ("no free name was found in the recordings folder " + quotedPath (targetFolder), takeTime);

    const auto partial = targetFolder.getChildFile ("." + target.getFileNameWithoutExtension() + ".part-"
                                                    + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()) + ".wav");
    const auto partialLine = partialPrefix + partial.getFullPathName() + "\n";

    // A kill during the copy leaves a hidden copy, whole or not; the marker
    // names it until the original is gone. Without the marker a kill could
    // leave two copies: then none is made.
    if (! writeMarker (partialLine))
        return keepAside ("the note of the copy under way could not be written beside it", takeTime);
    stepDone ("marker names the partial copy");

    Descriptor file { ::open (partial.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644) };
    const auto fd = file.fd;

    if (fd < 0)
        return keepAside ("the recordings folder " + quotedPath (targetFolder) + " cannot be written to: " + errorText (errno), takeTime);
    stepDone ("partial copy created");

    const auto abandon = [&] (int descriptor)
    {
        ::close (descriptor);
        file.fd = -1;
        partial.deleteFile();
    };

    juce::HeapBlock<char> buffer (copyChunkBytes);
    juce::int64 copied = 0, sinceFlush = 0;

    while (copied < size)
    {
        if (stopRequested (shouldStop))
        {
            abandon (fd);
            juce::Logger::writeToLog ("Stopped copying the unsaved take to " + target.getFullPathName() + "; it stays in "
                                      + scratch.getFullPathName());
            return { TakeRescueOutcome::Kind::cancelled, scratch, {} };
        }

        const auto got = take.read (buffer.get(), copyChunkBytes);

        if (got <= 0)
        {
            abandon (fd);
            return keepAside ("it could not be read to its end", takeTime);
        }

        if (kd::storage::writeFully (fd, buffer.get(), (size_t) got) != 0)
        {
            const auto error = errno;
            abandon (fd);
            return keepAside ("it could not be written to the recordings folder " + quotedPath (targetFolder) + ": " + errorText (error),
                              takeTime);
        }

        copied += got;
        sinceFlush += got;

        if (sinceFlush >= flushEveryBytes)
        {
            ::fdatasync (fd);
            sinceFlush = 0;
        }
        stepDone ("chunk copied");
    }

    if (::fsync (fd) != 0)
    {
        const auto error = errno;
        abandon (fd);
        return keepAside ("it could not be written to the recordings folder " + quotedPath (targetFolder) + ": " + errorText (error),
                          takeTime);
    }

    ::close (fd);
    file.fd = -1;
    stepDone ("partial copy flushed");

    // From the rename until the original is gone both exist: the marker says
    // which copy is complete, for a start after a kill in between. It keeps
    // naming the hidden copy for a kill before the rename.
    for (;;)
    {
        if (! writeMarker (partialLine + movingToPrefix + target.getFullPathName() + "\n"))
        {
            partial.deleteFile();
            return keepAside ("the note of the copy under way could not be written beside it", takeTime);
        }
        stepDone ("marker names the target");

        const auto error = renameNoReplace (partial, target);

        if (error == 0)
            break;

        if (error == EEXIST)
        {
            ++suffix;
            target = nextFreeTarget (targetFolder, takeTime, suffix);

            if (target != juce::File())
                continue;
        }

        partial.deleteFile();
        return keepAside ("the copy could not be put in place in " + quotedPath (targetFolder)
                              + (error != 0 && error != EEXIST ? ": " + errorText (error) : juce::String()),
                          takeTime);
    }

    kd::storage::syncFolder (targetFolder);
    stepDone ("copy put in place");

    if (! scratch.deleteFile())
    {
        // Never two copies: the one just made goes, the original stays.
        target.deleteFile();
        kd::storage::syncFolder (targetFolder);
        return keepAside ("the original could not be removed after copying it", takeTime);
    }

    kd::storage::syncFolder (scratch.getParentDirectory());
    stepDone ("original removed");
    return movedTo (target);
}

TakeRescueOutcome TakeRescue::movedTo (const juce::File& target)
{
    marker.deleteFile();
    juce::Logger::writeToLog ("Kept " + takeName + " as " + target.getFullPathName());
    return { TakeRescueOutcome::Kind::moved, target, takeNameStartingASentence() + " was kept as " + quotedPath (target) + "." };
}

TakeRescueOutcome TakeRescue::keepAside (const juce::String& reason, juce::Time takeTime)
{
    // The name of its time beside the scratch file: the same folder, so a rename.
    const auto stamp = takeTime.formatted ("%Y-%m-%d %H-%M-%S");

    for (int n = 0; n < maxNameAttempts; ++n)
    {
        const auto aside = scratch.getSiblingFile ("TmpRec unsaved " + stamp + (n == 0 ? juce::String() : " (" + juce::String (n + 1) + ")") + ".wav");
        const auto error = renameNoReplace (scratch, aside);

        if (error == EEXIST)
            continue;

        if (error == 0)
        {
            kd::storage::syncFolder (scratch.getParentDirectory());
            stepDone ("kept aside");
            marker.deleteFile();
            juce::Logger::writeToLog ("Kept " + takeName + " as " + aside.getFullPathName() + " (" + reason + ")");
            return { TakeRescueOutcome::Kind::keptAside, aside,
                     takeNameStartingASentence() + " could not go to the recordings folder: " + reason + ". It is kept as "
                         + quotedPath (aside) + "." };
        }

        break;
    }

    juce::Logger::writeToLog ("The take in " + scratch.getFullPathName() + " could not be kept elsewhere: " + reason);
    return { TakeRescueOutcome::Kind::leftInPlace, scratch,
             takeNameStartingASentence() + " could not go to the recordings folder: " + reason + ". It is still in "
                 + quotedPath (scratch) + "; no new take can start until it is moved from there." };
}
} // namespace kd
