/*
 * Checks how links, file paths and the user manual reach the desktop's opener, and how the About
 * text names the CPU vendor. FakeOpener changes PATH for the whole process, so it must exist
 * before the call under test, and it puts PATH back when it goes out of scope. The launched script
 * leaves its arguments in files, which waitForCalls reads back while it keeps the message loop
 * running.
 */
#include "EditorTestHelpers.h"
#include "modules/KD_core/editor/DesktopOpener.h"
#include "modules/KD_core/editor/KDAboutWindow.h"
#include "modules/KD_core/editor/UserManual.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// An "xdg-open" of our own, first on PATH, that writes each argument it gets,
// NUL-terminated, into a file of its own per call.
class FakeOpener
{
public:
    FakeOpener()
    {
        bin.createDirectory();
        calls.createDirectory();
        const auto script = bin.getChildFile ("xdg-open");
        // The two false flags keep a byte-order mark from the front of "#!", and the explicit "\n"
        // keeps a carriage return off the interpreter's name; with either one the script would not
        // start. "$$" is the shell's process id, which keeps the files of concurrent calls apart.
        script.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"" + calls.getFullPathName()
                                + "/call.$$\"\n",
                                false, false, "\n");
        script.setExecutePermission (true);

        oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
        setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    }

    ~FakeOpener() { setenv ("PATH", oldPath.toRawUTF8(), 1); }

    // The argument lists of the calls so far, after waiting for n of them.
    std::vector<juce::StringArray> waitForCalls (size_t n)
    {
        // The shell creates the file before printf fills it, so a file counted here may still be
        // empty.
        kd::test::pumpMessagesUntil ([&] { return (size_t) calls.getNumberOfChildFiles (juce::File::findFiles) >= n; }, 5000);
        kd::test::pumpMessagesFor (100); // let the writes finish

        std::vector<juce::StringArray> result;
        for (const auto& f : calls.findChildFiles (juce::File::findFiles, false))
        {
            juce::MemoryBlock bytes;
            f.loadFileAsData (bytes);
            juce::StringArray args;
            auto* p = static_cast<const char*> (bytes.getData());
            const auto* end = p + bytes.getSize();
            while (p < end)
            {
                // An argument ends at its NUL or at the end of the data: "a\0bc\0" gives lengths 1
                // and 2 and moves p from 0 to 2 to 5, the end. A lone NUL still counts as one
                // empty argument.
                const auto len = strnlen (p, (size_t) (end - p));
                args.add (juce::String::fromUTF8 (p, (int) len));
                p += len + 1;
            }
            result.push_back (args);
        }
        return result;
    }

    // bin and calls are built from root, so root has to be declared before them.
    juce::TemporaryFile root;
    juce::File bin { root.getFile().getChildFile ("bin") };
    juce::File calls { root.getFile().getChildFile ("calls") };
    juce::String oldPath;
};

// Every target reaches the opener as exactly one argument, byte for byte: the
// query's "&"s, spaces, quotes, "$(...)" and backquotes included, and no shell
// ever runs what they spell.
TEST (DesktopLinks, TargetsArriveWholeAndLiteral)
{
    FakeOpener opener;
    const auto marker = opener.root.getFile().getChildFile ("x");
    // Were a shell to expand this name, either touch would create the marker, whose absence is
    // checked at the end.
    const auto oddFolder = opener.root.getFile().getChildFile ("a\"$(touch " + marker.getFullPathName() + ")`touch " + marker.getFullPathName() + "`");

    const juce::String targets[] = {
        kd::getAboutLink().toString (true),
        kd::getProductsLink().toString (true),
        opener.root.getFile().getChildFile ("Orvix - ZEV T_Amber 100 - User Manual.pdf").getFullPathName(),
        oddFolder.getFullPathName(),
    };

    for (const auto& t : targets)
        ASSERT_TRUE (kd::openWithDesktop (t)) << t;

    auto calls = opener.waitForCalls (std::size (targets));
    ASSERT_EQ (calls.size(), std::size (targets));

    // The files are not listed in the order of the calls, so the targets are looked up rather than
    // compared by position.
    juce::StringArray received;
    for (const auto& args : calls)
    {
        ASSERT_EQ (args.size(), 1) << args.joinIntoString ("|");
        received.add (args[0]);
    }
    for (const auto& t : targets)
        EXPECT_TRUE (received.contains (t)) << t;

    EXPECT_FALSE (marker.exists());
    EXPECT_TRUE (kd::getAboutLink().toString (true).contains ("utm_campaign=about&utm_id=OrvixT_Amber100"));
    EXPECT_TRUE (kd::getProductsLink().toString (true).contains ("utm_medium=menu&utm_campaign=seeOurProducts&utm_id=OrvixT_Amber100"));
}

TEST (DesktopLinks, OptionLikeAndEmptyTargetsAreRefused)
{
    EXPECT_FALSE (kd::openWithDesktop ({}));
    EXPECT_FALSE (kd::openWithDesktop ("--help"));
}

// The manual is found beside the executable or under <prefix>/share/<product>/;
// a missing manual gives a log line and opens nothing.
TEST (UserManualLookup, FoldersBesideAndUnderThePrefix)
{
    const juce::File exe ("/opt/some prefix/bin/Orvix");
    const auto folders = kd::getUserManualFolders (exe);
    ASSERT_GE (folders.size(), 2);
    EXPECT_EQ (folders[0], juce::File ("/opt/some prefix/bin"));
    EXPECT_EQ (folders[1], juce::File ("/opt/some prefix/share/Orvix - ZEV T_Amber 100"));
    EXPECT_EQ (kd::getUserManualFileName(), "Orvix - ZEV T_Amber 100 - User Manual.pdf");

    FakeOpener opener;
    kd::test::LogCapture log;
    kd::test::FrameworkTestProcessor processor;
    kd::test::FrameworkTestEditor editor (processor);
    // Skipped where a manual is installed, since it would then be found and opened.
    if (! kd::findUserManual().existsAsFile())
    {
        editor.openUserManual();
        EXPECT_EQ (log.count ("User manual not found"), 1);
        kd::test::pumpMessagesFor (200);
        EXPECT_EQ (opener.calls.getNumberOfChildFiles (juce::File::findFiles), 0);
    }
}

TEST (AboutWindow, VersionLineFromCpuModel)
{
    struct Case
    {
        const char* model;
        const char* expected;
    };
    // In these rows the vendor is the text before the first space or "(R)", whichever comes first:
    // "Intel(R) Xeon(R)" gives "Intel". A model with neither is kept whole, and an empty one
    // leaves the space before "x64".
    const Case cases[] = {
        { "Intel(R) Xeon(R) CPU @ 2.20GHz", "1.0.415 (Intel x64), Linux" },
        { "AMD EPYC 7B13", "1.0.415 (AMD x64), Linux" },
        { "Whole", "1.0.415 (Whole x64), Linux" },
        { "", "1.0.415 ( x64), Linux" },
        { "Vendor(R)Thing more", "1.0.415 (Vendor x64), Linux" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.model);
        EXPECT_EQ (kd::makeVersionLine (c.model, "Linux"), c.expected);
    }
}
} // namespace
