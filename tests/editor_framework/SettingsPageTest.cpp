/*
 * Checks the settings page from its list of sections down to the stored keys, then the folder row
 * and its chooser dialog. Most page tests put a TemporaryStore in place first, build the component
 * on it, click through the message queue and compare the store, the callbacks and the visible
 * state. The store has to exist before the component, because building a page or row already reads
 * and fills in settings. The last test drives JUCE's own file dialog, found by searching the
 * desktop's windows.
 */
#include "EditorTestHelpers.h"
#include "UiTestHelpers.h"
#include "modules/KD_core/editor/EditorSettings.h"
#include "modules/KD_core/editor/KDSettingsComponent.h"
#include "identifiers/SettingsKeys.h"

#include <gtest/gtest.h>

namespace
{
// A settings store in a temporary folder, in place of the application's.
struct TemporaryStore
{
    TemporaryStore() : store (folder.getFile().getChildFile ("Settings.xml")) {}

    juce::TemporaryFile folder;
    SettingsManager store;
    kd::ScopedEditorSettingsOverride useIt { &store };
};

juce::StringArray sectionTitles (const KDSettingsComponent& page)
{
    juce::StringArray titles;
    for (auto* s : page.sections)
        titles.add (s->getSectionTitle());
    return titles;
}

// A missing section gives an empty list, so cases without an Audio section can be compared in the
// same way as the others.
juce::StringArray rowTitles (const KDSettingsSectionComponent* section)
{
    juce::StringArray titles;
    if (section != nullptr)
        for (auto* r : section->rows)
            titles.add (r->getRowTitle());
    return titles;
}

// The page's sections and rows follow its flags and the stereo option, in a
// fixed order, however often the stereo option comes and goes.
TEST (SettingsPage, SectionsAndRowsFollowTheFlags)
{
    struct Case
    {
        const char* name;
        bool recording, quality, preferences;
        std::vector<bool> stereoSteps;
        juce::StringArray sections, audioRows;
    };
    // The steps are applied one after another and only the end state is compared. In "no quality,
    // stereo arrives" the Audio section appears with the second step and still has to come before
    // Preferences, which was there first. In "no quality, stereo leaves" it has to vanish along
    // with its last row.
    const Case cases[] = {
        { "standalone, mono input", true, true, true, { false }, { "Audio", "Preferences", "Recording" }, { "DSP quality:" } },
        { "standalone, stereo input", true, true, true, { true }, { "Audio", "Preferences", "Recording" },
          { "DSP quality:", "Input mode:" } },
        { "stereo opened three times", true, true, true, { true, true, true }, { "Audio", "Preferences", "Recording" },
          { "DSP quality:", "Input mode:" } },
        { "stereo gone again", true, true, true, { true, false }, { "Audio", "Preferences", "Recording" }, { "DSP quality:" } },
        { "no quality, mono", false, false, true, { false }, { "Preferences" }, {} },
        { "no quality, stereo arrives", false, false, true, { false, true }, { "Audio", "Preferences" }, { "Input mode:" } },
        { "no quality, stereo leaves", false, false, false, { true, false }, {}, {} },
        { "plug-in form", false, true, false, { false }, { "Audio" }, { "DSP quality:" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TemporaryStore store;
        KDSettingsComponent page (c.recording, c.quality);
        if (c.preferences)
            page.addShowValuePopupsSettingsOption();
        for (auto stereo : c.stereoSteps)
            page.setStereoOptionAvailable (stereo);

        EXPECT_EQ (sectionTitles (page), c.sections);
        EXPECT_EQ (rowTitles (page.getAudioSection()), c.audioRows);
        if (c.recording)
        {
            EXPECT_EQ (rowTitles (page.getRecordingSection()), (juce::StringArray { "Format:", "Save to:" }));
        }
        if (c.preferences)
        {
            EXPECT_EQ (rowTitles (page.getPreferencesSection()), (juce::StringArray { "Show values:" }));
        }
    }
}

// Showing a state calls nothing; a click calls the callback; clicking the
// selected second option does nothing.
TEST (SettingsPage, ShowDoesNotCallBackAndClicksDo)
{
    TemporaryStore store;
    KDSettingsComponent page (true, true);
    page.setStereoOptionAvailable (true);

    // Both callbacks write into one list, so the order between them is checked as well as their
    // values.
    std::vector<std::pair<const char*, bool>> calls;
    page.setMonoStatus = [&] (bool v) { calls.emplace_back ("mono", v); };
    page.setUltraQualityStatus = [&] (bool v) { calls.emplace_back ("quality", v); };

    page.showMonoStatus (false);
    page.showUltraQualityStatus (true);
    EXPECT_TRUE (calls.empty());

    auto* mode = page.getToggleRow ("Audio", "Input mode:");
    auto* quality = page.getToggleRow ("Audio", "DSP quality:");
    ASSERT_NE (mode, nullptr);
    ASSERT_NE (quality, nullptr);
    EXPECT_TRUE (mode->secondOptionButton.getToggleState());
    EXPECT_TRUE (quality->firstOptionButton.getToggleState());

    mode->secondOptionButton.triggerClick(); // already selected: nothing
    quality->firstOptionButton.triggerClick(); // already selected first option: calls again
    quality->secondOptionButton.triggerClick();
    mode->firstOptionButton.triggerClick();
    kd::test::pumpMessagesFor (50);

    // Four clicks give three calls: the second option of the mode was already selected and stays
    // silent, while the first option of the quality reports again. The first option stands for
    // true in both rows.
    const std::vector<std::pair<const char*, bool>> expected { { "quality", true }, { "quality", false }, { "mono", true } };
    ASSERT_EQ (calls.size(), expected.size());
    for (size_t i = 0; i < calls.size(); ++i)
    {
        // The names are char pointers, so their text is compared; == would compare addresses.
        EXPECT_STREQ (calls[i].first, expected[i].first);
        EXPECT_EQ (calls[i].second, expected[i].second);
    }
}

// "Show values:" writes its key inverted, "Format:" writes true for .OGG.
TEST (SettingsPage, KeysAreWrittenAsTheOptionsSay)
{
    TemporaryStore store;
    KDSettingsComponent page (true, true);
    page.addShowValuePopupsSettingsOption();

    // A fresh store already holds the key by now, set to false, which means that values are shown.
    EXPECT_TRUE (store.store.hasValue (kd::settings::dontShowValuePopups));
    EXPECT_FALSE (store.store.getBool (kd::settings::dontShowValuePopups));

    std::vector<bool> popupCalls;
    page.setValuePopupsStatus = [&] (bool on) { popupCalls.push_back (on); };

    auto* values = page.getToggleRow ("Preferences", "Show values:");
    auto* format = page.getToggleRow ("Recording", "Format:");
    ASSERT_NE (values, nullptr);
    ASSERT_NE (format, nullptr);
    EXPECT_TRUE (format->firstOptionButton.getToggleState()); // ".WAV" by default

    values->secondOptionButton.triggerClick();
    format->secondOptionButton.triggerClick();
    kd::test::pumpMessagesFor (50);
    // The key says "don't show", so choosing the second option stores true while the callback
    // receives false.
    EXPECT_TRUE (store.store.getBool (kd::settings::dontShowValuePopups));
    EXPECT_TRUE (store.store.getBool (kd::settings::recOggFormat));
    EXPECT_EQ (popupCalls, std::vector<bool> { false });

    format->firstOptionButton.triggerClick();
    kd::test::pumpMessagesFor (50);
    EXPECT_FALSE (store.store.getBool (kd::settings::recOggFormat));

    // A new page shows what is stored.
    KDSettingsComponent again (true, true);
    again.addShowValuePopupsSettingsOption();
    // The second option differs from the default, so its being selected shows that the new page
    // read the key written above.
    EXPECT_TRUE (again.getToggleRow ("Preferences", "Show values:")->secondOptionButton.getToggleState());
}

// Without a usable store the page still works: defaults shown, nothing written,
// the folder row says so.
TEST (SettingsPage, UnreadableStoreShowsDefaults)
{
    kd::ScopedEditorSettingsOverride noStore (nullptr);
    KDSettingsComponent page (true, true);
    page.addShowValuePopupsSettingsOption();

    EXPECT_TRUE (page.getToggleRow ("Recording", "Format:")->firstOptionButton.getToggleState());
    EXPECT_TRUE (page.getToggleRow ("Preferences", "Show values:")->firstOptionButton.getToggleState());

    // findRow's result is cast to reach pathLabel; a missing row or one of another type gives null
    // and stops the test here.
    auto* folder = dynamic_cast<KDLocationSelectorComponent*> (page.getRecordingSection()->findRow ("Save to:"));
    ASSERT_NE (folder, nullptr);
    EXPECT_EQ (folder->pathLabel.getText(), "DIRECTORY_PATH");

    // The click has to get through with no store to write to; reaching the end is the whole check.
    page.getToggleRow ("Recording", "Format:")->secondOptionButton.triggerClick();
    kd::test::pumpMessagesFor (50);
    SUCCEED();
}

// Every row lies under the previous one and inside its section; the sections
// stack from the top in order.
TEST (SettingsPage, RowsLieUnderEachOtherInsideTheirSections)
{
    TemporaryStore store;
    KDSettingsComponent page (true, true);
    page.addShowValuePopupsSettingsOption();
    page.setStereoOptionAvailable (true);
    page.setFloatBounds (0.0f, 0.0f, 760.0f, 560.0f);

    int lastSectionBottom = 0;
    for (auto* section : page.sections)
    {
        SCOPED_TRACE (section->getSectionTitle());
        // Float bounds are rounded to whole pixels, so an overlap of one is allowed: after a
        // bottom of 100 the next section may start at 99.
        EXPECT_GE (section->getY(), lastSectionBottom - 1);
        lastSectionBottom = section->getBottom();

        // Rows are placed relative to their section, so the count starts again below each title
        // and is held against the section's height, not the page's.
        int lastRowBottom = section->titleLabel.getBottom();
        for (auto* row : section->rows)
        {
            SCOPED_TRACE (row->getRowTitle());
            EXPECT_GE (row->getY(), lastRowBottom - 1);
            EXPECT_LE (row->getBottom(), section->getHeight() + 1);
            lastRowBottom = row->getBottom();
        }
    }
    EXPECT_LE (lastSectionBottom, page.getHeight());
}

// The folder row: a fresh store gets the default folder (created); a chosen
// folder is stored and shown exactly as chosen.
TEST (SettingsFolderRow, DefaultAndChosenFolderKeepTheirCase)
{
    TemporaryStore store;
    KDLocationSelectorComponent row ("Save to:");

    const auto stored = store.store.getString (kd::settings::recFolderDir);
    EXPECT_EQ (stored, row.defaultFolder.getFullPathName());
    EXPECT_TRUE (row.defaultFolder.isDirectory());
    EXPECT_EQ (row.pathLabel.getText(), stored);

    const auto chosen = store.folder.getFile().getChildFile ("My Riffs MixedCase");
    ASSERT_TRUE (chosen.createDirectory());
    // Takes the same folder a user would pick, but without opening a dialog.
    row.applyChosenFolder (chosen);
    EXPECT_EQ (store.store.getString (kd::settings::recFolderDir), chosen.getFullPathName());
    EXPECT_EQ (row.pathLabel.getText(), chosen.getFullPathName());

    // An empty stored string counts as missing.
    store.store.setString (kd::settings::recFolderDir, {});
    // The default is filled in while a row is being built, so a second row is needed to see the
    // empty string replaced.
    KDLocationSelectorComponent second ("Save to:");
    EXPECT_EQ (store.store.getString (kd::settings::recFolderDir), second.defaultFolder.getFullPathName());
}

TEST (SettingsLookAndFeel, LevelMeterBars)
{
    struct Case
    {
        float level;
        int lit;
    };
    // The expected counts fit 7 times the level, rounded, plus 1, held to at most 7. 0.07 gives
    // 0.49, which rounds to 0 and lights one bar; 0.08 gives 0.56, which rounds to 1 and lights
    // two. -0.2 gives -1.4, so -1 plus 1 leaves none.
    const Case cases[] = { { 0.0f, 1 }, { 0.5f, 5 }, { 1.0f, 7 }, { -0.2f, 0 }, { 2.0f, 7 }, { 0.07f, 1 }, { 0.08f, 2 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.level);
        EXPECT_EQ (KDSettingsLookAndFeel::litLevelBars (c.level), c.lit);
    }
}
} // namespace

namespace
{
// Searches depth first and tests a child before its own children; the root itself isn't tested. An
// empty match accepts the first child of the type. The result still belongs to the component tree,
// so it is valid only as long as the dialog lives.
template <typename Type>
Type* findChild (juce::Component& root, std::function<bool (Type&)> match = {})
{
    for (auto* child : root.getChildren())
    {
        if (auto* typed = dynamic_cast<Type*> (child); typed != nullptr && (! match || match (*typed)))
            return typed;
        if (auto* found = findChild<Type> (*child, match))
            return found;
    }
    return nullptr;
}

// Null means that no such dialog is open, which the chooser test uses to wait both for its opening
// and for its closing.
juce::Component* findTopLevelChooser()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i)))
            return c;
    return nullptr;
}

juce::TextButton* buttonNamed (juce::Component& root, const juce::String& text)
{
    return findChild<juce::TextButton> (root, [&] (juce::TextButton& b) { return b.getButtonText() == text; });
}

// Without a desktop chooser JUCE's own dialog opens as a window of its own (not
// inside the row): choosing a mixed-case folder stores and shows it exactly;
// cancelling changes nothing.
TEST (SettingsFolderRow, ChooserIsAWindowOfItsOwnAndKeepsTheCase)
{
    // A desktop chooser runs as a program of its own, where findTopLevelChooser can't see it, so
    // the test is skipped if the shell prints a path. If the shell can't be started, the test goes
    // on.
    juce::ChildProcess which;
    if (which.start (juce::StringArray { "sh", "-c", "command -v zenity kdialog" }) && which.readAllProcessOutput().trim().isNotEmpty())
        GTEST_SKIP() << "a desktop chooser is installed";
    kd::test::tolerateXErrors();

    TemporaryStore store;
    KDLocationSelectorComponent row ("Save to:");
    const auto before = store.store.getString (kd::settings::recFolderDir);
    const auto chosen = store.folder.getFile().getChildFile ("Riffs MiXeD Case");
    ASSERT_TRUE (chosen.createDirectory());

    // Cancel has to come first: it expects the folder stored before the loop, which Open then
    // replaces.
    for (const auto* action : { "Cancel", "Open" })
    {
        SCOPED_TRACE (action);
        row.openRecFolderPicker();
        juce::Component* dialog = nullptr;
        // The condition also stores the dialog it finds, so the pointer is set once the wait
        // succeeds.
        ASSERT_TRUE (kd::test::pumpMessagesUntil ([&] { return (dialog = findTopLevelChooser()) != nullptr; }, 30000));
        EXPECT_TRUE (dialog->isOnDesktop());
        EXPECT_EQ (dialog->getParentComponent(), nullptr);
        EXPECT_FALSE (row.isParentOf (dialog));

        auto* browser = findChild<juce::FileBrowserComponent> (*dialog);
        ASSERT_NE (browser, nullptr);
        // The browser is moved to the parent folder, so that the bare name typed below leads to
        // the chosen one.
        browser->setRoot (chosen.getParentDirectory());
        if (auto* name = findChild<juce::TextEditor> (*dialog))
            name->setText (chosen.getFileName(), true);

        // The caption of the confirming button depends on the browser's mode, so the browser is
        // asked for it.
        auto* button = buttonNamed (*dialog, juce::String (action) == "Open" ? browser->getActionVerb() : juce::String ("Cancel"));
        ASSERT_NE (button, nullptr);
        button->triggerClick();
        kd::test::pumpMessagesUntil ([&] { return findTopLevelChooser() == nullptr; }, 30000);
        // The result may be delivered after the window has gone, so messages run a little longer
        // before the store is read.
        kd::test::pumpMessagesFor (100);

        if (juce::String (action) == "Cancel")
        {
            EXPECT_EQ (store.store.getString (kd::settings::recFolderDir), before);
            EXPECT_EQ (row.pathLabel.getText(), before);
        }
        else
        {
            EXPECT_EQ (store.store.getString (kd::settings::recFolderDir), chosen.getFullPathName());
            EXPECT_EQ (row.pathLabel.getText(), chosen.getFullPathName());
        }
    }
}
} // namespace
