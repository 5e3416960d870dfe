/*
 * Builds and lays out the settings page from titled sections that own their rows and are looked up
 * again by title text. A click travels from a row through its onSelectionChanged to a
 * std::function the owner assigns, or into the editor settings store; the show methods carry state
 * the other way, from the owner to the rows. Layout runs top down: the page measures the rows,
 * gives the sections shared column widths, and each section then places its own rows. Adding or
 * removing a row changes the positions, so a layout has to follow.
 */
#include "modules/KD_core/editor/KDSettingsComponent.h"

#include "modules/KD_core/editor/EditorSettings.h"
#include "identifiers/SettingsKeys.h"

KDSettingsSectionComponent::KDSettingsSectionComponent (const juce::String& title)
{
    // The label text doubles as the section's lookup key: getSectionTitle reads it back, so
    // changing the text later would hide the section from getSection.
    titleLabel.setText (title, juce::dontSendNotification);
    setTitle (title);
    addAndMakeVisible (titleLabel);
}

KDBaseSettingsComponent* KDSettingsSectionComponent::findRow (const juce::String& rowTitle) const
{
    for (auto* row : rows)
        if (row->getRowTitle() == rowTitle)
            return row;
    return nullptr;
}

void KDSettingsSectionComponent::addRow (KDBaseSettingsComponent* row)
{
    // The index in rows also decides the vertical position, so the order of the addRow calls is
    // the order on screen.
    rows.add (row);
    addAndMakeVisible (row);
}

void KDSettingsSectionComponent::removeRow (const juce::String& rowTitle)
{
    if (auto* row = findRow (rowTitle))
    {
        removeChildComponent (row);
        // removeObject deletes the row, so pointers to it, including the one from findRow, are
        // dead after this line.
        rows.removeObject (row);
    }
}

float KDSettingsSectionComponent::getFormatOptionX() const
{
    // The sum of the button's whole-pixel position and the offset of its float bounds inside it.
    // The value is current only once the format row has been laid out.
    if (auto* row = dynamic_cast<KDToggleSettingComponent*> (findRow (KDSettingsComponent::formatRow)))
        return (float) row->secondOptionButton.getX() + row->secondOptionButton.floatBounds.getX();
    return 0.0f;
}

void KDSettingsSectionComponent::paint (juce::Graphics& g)
{
    const auto W = floatBounds.getWidth(), h = floatBounds.getHeight();
    if (h <= 0.0f)
        return;

    g.setColour ((*colours)[7]);
    // The panel starts topMargin down, which leaves the strip holding the title unpainted.
    g.fillRoundedRectangle (floatBounds.getX() + horizontalMargin, floatBounds.getY() + topMargin,
                            W - 2.0f * horizontalMargin, h - topMargin, 0.002f * W);
}

void KDSettingsSectionComponent::resized()
{
    const auto x = floatBounds.getX(), y = floatBounds.getY(), W = floatBounds.getWidth();
    const auto T = rowTextHeight, m = horizontalMargin;

    // The title sits just above the panel. With W = 1000, T = 30 and topMargin = 70 it runs from
    // 29 to 59, which leaves 11 above the panel's top edge.
    titleLabel.setFloatBounds ((*fonts)[2], x + m, y + topMargin - T - 0.011f * W, 6.0f * T, T);

    // The "Format:" row is placed first so that a folder row below it can line up
    // with its second tick box.
    for (int pass = 0; pass < 2; ++pass)
    {
        for (int i = 0; i < rows.size(); ++i)
        {
            auto* row = rows[i];
            const auto isFolderRow = dynamic_cast<KDLocationSelectorComponent*> (row) != nullptr;
            if (isFolderRow != (pass == 1))
                continue;

            row->labelWidth = labelColumnWidth;
            if (auto* folder = dynamic_cast<KDLocationSelectorComponent*> (row))
                folder->formatOptionX = (int) getFormatOptionX();
            // i is the row's index in rows, not a count within the pass, so placing the rows in
            // two passes leaves their order alone. With T = 30 the step is 50, and the rows start
            // 10 and 60 below the panel's top.
            row->setFloatBounds (x + m, y + topMargin + T / 3.0f + (float) i * (1.5f * T + 5.0f), W - 2.0f * m, 1.5f * T);
        }
    }
}

//==============================================================================
KDSettingsComponent::KDSettingsComponent (bool withRecordingSection, bool withDspQuality)
    : showRecordingSection (withRecordingSection), showDspQuality (withDspQuality)
{
    setLookAndFeel (&lookAndFeel);

    setSectionPresent (audioTitle, showDspQuality);
    removeStereoOption();

    if (showDspQuality)
    {
        auto* row = addToggleRow (*getAudioSection(), dspQualityRow, {}, 123, "High", "Normal (low CPU)", tooltipTexts->high,
                                  tooltipTexts->normal);
        // The lambda looks up setUltraQualityStatus when the user clicks, so the owner may assign
        // that member after construction.
        row->onSelectionChanged = [this] (bool high) { setUltraQualityStatus (high); };
    }

    if (showRecordingSection)
    {
        // The section must exist before the next line dereferences the result of
        // getRecordingSection, which is null for an absent section.
        setSectionPresent (recordingTitle, true);
        auto& section = *getRecordingSection();

        auto* format = new KDFormatToggleSettingsComponent (this, formatRow, {}, 124);
        section.addRow (format);
        format->onSelectionChanged = [] (bool wav)
        {
            // The first option is WAV but the stored flag means OGG, so the value is negated here
            // and again when it is read below.
            if (auto* store = kd::getEditorSettings(); kd::isReadable (store))
                store->setBool (kd::settings::recOggFormat, ! wav);
        };
        format->setOptionTexts (".WAV", ".OGG");
        tooltipTexts->wav.applyTo (format->firstOptionButton);
        tooltipTexts->ogg.applyTo (format->secondOptionButton);

        auto* store = kd::getEditorSettings();
        // A store that cannot be read counts as "not OGG", so the row then starts on WAV.
        format->showSelection (! (kd::isReadable (store) && store->getBool (kd::settings::recOggFormat)));

        section.addRow (new KDLocationSelectorComponent (saveToRow));
    }
}

KDSettingsComponent::~KDSettingsComponent()
{
    // The look and feel is a member and is destroyed before the Component base, so the page has to
    // let go of it first.
    setLookAndFeel (nullptr);
    // Rows of the "Format:" kind keep a label among this page's children; they go
    // while the page is still whole.
    sections.clear();
}

KDToggleSettingComponent* KDSettingsComponent::addToggleRow (KDSettingsSectionComponent& section, const juce::String& title,
                                                             const juce::String& key, int radioGroup, const juce::String& first,
                                                             const juce::String& second, const TooltipRow& firstTexts,
                                                             const TooltipRow& secondTexts)
{
    // A toggle row that already has this title is returned as it is; the key, radio group and
    // texts passed in are then ignored.
    if (auto* existing = dynamic_cast<KDToggleSettingComponent*> (section.findRow (title)))
        return existing;

    auto* row = new KDToggleSettingComponent (title, key, radioGroup);
    row->setOptionTexts (first, second);
    firstTexts.applyTo (row->firstOptionButton);
    secondTexts.applyTo (row->secondOptionButton);
    section.addRow (row);
    return row;
}

KDSettingsSectionComponent* KDSettingsComponent::getSection (const juce::String& title) const
{
    for (auto* section : sections)
        if (section->getSectionTitle() == title)
            return section;
    return nullptr;
}

KDToggleSettingComponent* KDSettingsComponent::getToggleRow (const juce::String& sectionTitle, const juce::String& rowTitle) const
{
    if (auto* section = getSection (sectionTitle))
        return dynamic_cast<KDToggleSettingComponent*> (section->findRow (rowTitle));
    return nullptr;
}

void KDSettingsComponent::setSectionPresent (const juce::String& title, bool present)
{
    auto* existing = getSection (title);

    // Asking for a section that is already there keeps it and its rows, so repeated calls create
    // no duplicates. Removing a section deletes its rows with it.
    if (present && existing == nullptr)
        addAndMakeVisible (sections.add (new KDSettingsSectionComponent (title)));
    else if (! present && existing != nullptr)
    {
        removeChildComponent (existing);
        sections.removeObject (existing);
    }

    sortSections();
}

void KDSettingsComponent::sortSections()
{
    if (sections.size() < 2)
        return;

    struct Order
    {
        static int compareElements (const KDSettingsSectionComponent* a, const KDSettingsSectionComponent* b)
        {
            const auto ta = a->getSectionTitle(), tb = b->getSectionTitle();
            // "Recording" goes last whatever it is compared with; the other titles sort in natural
            // order, ignoring case. Comparing "Preferences" with "Recording" gives ra false and rb
            // true, hence -1.
            const auto ra = ta == recordingTitle, rb = tb == recordingTitle;
            if (ra != rb)
                return ra ? 1 : -1;
            return ta.compareNatural (tb, false);
        }
    } order;
    sections.sort (order);
}

void KDSettingsComponent::setStereoOptionAvailable (bool available)
{
    stereoOptionAvailable = available;
    // The section has to be there before addStereoOption, which does nothing without it. It stays
    // without the stereo option as long as the DSP quality row needs it.
    setSectionPresent (audioTitle, available || showDspQuality);

    if (available)
        addStereoOption();
    else
        removeStereoOption();

    // The page's own size has not changed, so JUCE would not call this by itself; the new set of
    // rows still needs placing.
    resized();
}

void KDSettingsComponent::addStereoOption()
{
    auto* audio = getAudioSection();
    // A second call leaves the present row and its selection alone.
    if (audio == nullptr || audio->findRow (inputModeRow) != nullptr)
        return;

    auto* row = addToggleRow (*audio, inputModeRow, {}, 121, "Mono", "Stereo", tooltipTexts->mono, tooltipTexts->stereo);
    // The bool is true for the first option, here "Mono".
    row->onSelectionChanged = [this] (bool mono) { setMonoStatus (mono); };
}

void KDSettingsComponent::removeStereoOption()
{
    if (auto* audio = getAudioSection())
        audio->removeRow (inputModeRow);
}

void KDSettingsComponent::showMonoStatus (bool mono)
{
    if (auto* row = getToggleRow (audioTitle, inputModeRow))
        row->showSelection (mono);
}

void KDSettingsComponent::showUltraQualityStatus (bool high)
{
    if (! showDspQuality)
        return;
    if (auto* row = getToggleRow (audioTitle, dspQualityRow))
        row->showSelection (high);
}

void KDSettingsComponent::addShowValuePopupsSettingsOption()
{
    setSectionPresent (preferencesTitle, true);

    auto* store = kd::getEditorSettings();
    // The default is written only when the key has no value yet, so a choice the user made earlier
    // survives.
    if (kd::isReadable (store) && ! store->hasValue (kd::settings::dontShowValuePopups))
        store->setBool (kd::settings::dontShowValuePopups, false);

    auto& section = *getPreferencesSection();
    if (section.findRow (showValuesRow) != nullptr)
        return;

    auto* row = addToggleRow (section, showValuesRow, kd::settings::dontShowValuePopups, 126, "On", "Off",
                              tooltipTexts->valuePopupsOn, tooltipTexts->valuePopupsOff);
    // The key says "don't show" while the first option is "On", so the stored value is the
    // opposite of the selection.
    row->invertSettingsValue = true;
    row->onSelectionChanged = [this] (bool on) { setValuePopupsStatus (on); };

    // This notifies the button's listeners, unlike showSelection in the other rows, so the
    // inversion flag and the callback are set before it.
    const auto off = kd::isReadable (store) && store->getBool (kd::settings::dontShowValuePopups);
    (off ? row->secondOptionButton : row->firstOptionButton).setToggleState (true, juce::sendNotification);
}

void KDSettingsComponent::paint (juce::Graphics& g)
{
    g.setColour ((*colours)[1]);
    g.fillRect (floatBounds);
}

void KDSettingsComponent::resized()
{
    const auto W = floatBounds.getWidth();
    const auto T = 0.03f * W;
    const auto font = (*fonts)[2].withHeight (T);

    // The widest title and first option in pixels set the two columns (the text
    // with the most characters is not always the widest: "Show values:" is
    // wider than "DSP quality:").
    float labelColumnWidth = 0.0f, optionLabelWidth = 0.0f;
    // The widths are taken over all sections together, so the columns line up from one section to
    // the next.
    for (auto* section : sections)
        for (auto* row : section->rows)
        {
            labelColumnWidth = juce::jmax (labelColumnWidth, font.getStringWidthFloat (row->getRowTitle()));
            optionLabelWidth = juce::jmax (optionLabelWidth, font.getStringWidthFloat (row->getOptionText()));
        }
    labelColumnWidth += 5.0f;
    optionLabelWidth += 5.0f;

    if (sections.isEmpty())
        return;

    auto y = floatBounds.getY() + 0.025f * W;
    for (auto* section : sections)
    {
        // The section reads these fields in its own resized, so they must be set before
        // setFloatBounds below.
        section->labelColumnWidth = labelColumnWidth;
        section->rowTextHeight = T;
        section->horizontalMargin = 0.06f * W;
        section->topMargin = 0.07f * W;
        for (auto* row : section->rows)
            row->optionLabelWidth = optionLabelWidth;

        // With W = 1000, T is 30 and two rows need 2 x 50 + 18 + 70 = 188.
        auto H = (float) section->rows.size() * (1.5f * T + 5.0f) + 0.6f * T + 0.07f * W;
        if (section->getSectionTitle() == audioTitle)
        {
            // The Audio section is trimmed by its row count. At W = 1000 two rows get 178.6 and
            // the last ends at 175; the DSP quality row alone gets 125.58 and ends at 125.
            if (showDspQuality && stereoOptionAvailable)
                H *= 0.95f;
            else if (showDspQuality)
                H *= 0.91f;
            else if (stereoOptionAvailable)
                H *= 0.93f;
        }

        section->setFloatBounds (floatBounds.getX(), y, W, H);
        y += H;
    }
}
