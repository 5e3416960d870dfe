/*
 * Lays out and drives three kinds of settings row: a two-option toggle, a recording-format toggle
 * with a hover text, and a folder picker. Each resized() reads plain fields such as labelWidth and
 * optionLabelWidth, so the owner has to fill these before it gives a row its bounds. A click on a
 * toggle ends in firstOptionClicked(), which tells the callback and then the settings store; a
 * picked folder travels from the asynchronous chooser to applyChosenFolder(). The store is fetched
 * again for each access and used only when kd::isReadable accepts it.
 */
#include "modules/KD_core/editor/KDSettingsRows.h"

#include "modules/KD_core/editor/EditorSettings.h"
#include "modules/KD_core/ui/ImageAssets.h"
#include "identifiers/SettingsKeys.h"

KDBaseSettingsComponent::KDBaseSettingsComponent (const juce::String& title)
{
    titleLabel.setText (title, juce::dontSendNotification);
    // A minimum scale of 1 stops JUCE from squeezing a long title horizontally to make it fit.
    titleLabel.setMinimumHorizontalScale (1.0f);
    // This is the component title that screen readers use; the visible text is the label's.
    setTitle (title);
    addAndMakeVisible (titleLabel);
}

void KDBaseSettingsComponent::layoutTitle()
{
    const auto R = floatBounds.getWidth(), h = floatBounds.getHeight();
    // The box runs from 0 to labelWidth, and its height follows the row's width, not its height.
    // With R = 1000, labelWidth = 300 and h = 40 it is 30 high and centred on (150, 20).
    titleLabel.setFloatBoundsFromCentre ((*fonts)[2], 0.5f * labelWidth, 0.5f * h, labelWidth, 0.03f * R);
}

//==============================================================================
KDToggleSettingComponent::KDToggleSettingComponent (const juce::String& title, const juce::String& key, int radioGroupId)
    : KDBaseSettingsComponent (title), settingsKey (key)
{
    // The list type is spelled out because labels and buttons are different classes, from which
    // auto could deduce no common pointer type.
    for (auto* c : std::initializer_list<juce::Component*> { &firstOptionLabel, &secondOptionLabel, &firstOptionButton, &secondOptionButton })
        addAndMakeVisible (c);

    for (auto* b : { &firstOptionButton, &secondOptionButton })
    {
        // JUCE looks for radio group members among the children of one parent, so the two boxes of
        // this row exclude each other and nothing else.
        b->setClickingTogglesState (true);
        b->setRadioGroupId (radioGroupId);
    }

    // One handler serves both boxes: a click on the second box switches the first one off through
    // the radio group, and that change arrives here as a click of the first.
    firstOptionButton.onClick = [this] { firstOptionClicked(); };
}

void KDToggleSettingComponent::setOptionTexts (const juce::String& first, const juce::String& second)
{
    firstOptionLabel.setText (first, juce::dontSendNotification);
    secondOptionLabel.setText (second, juce::dontSendNotification);
}

void KDToggleSettingComponent::showSelection (bool firstSelected)
{
    // Both states are set outright, because switching one member of a radio group off does not
    // switch another on.
    firstOptionButton.setToggleState (firstSelected, juce::dontSendNotification);
    secondOptionButton.setToggleState (! firstSelected, juce::dontSendNotification);
}

void KDToggleSettingComponent::firstOptionClicked()
{
    const auto first = firstOptionButton.getToggleState();
    // JUCE turns the other group members off before the clicked one is on. Setting the second box
    // here makes the pair agree before the callback runs, and without a notification it starts no
    // further round.
    if (! first)
        secondOptionButton.setToggleState (true, juce::dontSendNotification);

    // The callback comes before the write below, so a handler that reads the store still finds the
    // previous value.
    if (onSelectionChanged)
        onSelectionChanged (first);

    // An empty key makes the row callback-only. The comparison acts as an exclusive or: with
    // invertSettingsValue set, choosing the first option stores false and the second stores true;
    // without it the value is stored as chosen.
    if (settingsKey.isNotEmpty())
        if (auto* store = kd::getEditorSettings(); kd::isReadable (store))
            store->setBool (settingsKey, first != invertSettingsValue);
}

void KDToggleSettingComponent::resized()
{
    layoutTitle();

    const auto R = floatBounds.getWidth(), h = floatBounds.getHeight();
    // Gap, box and text sizes scale with the row's width, while h only centres them. For R = 1000,
    // labelWidth = 300 and optionLabelWidth = 100: g = 15 and s = 25.5, so the first box starts at
    // 315, its label at 355.5, the second box at 485.5 and its label at 526.
    const auto g = 0.015f * R;
    const auto s = 0.85f * 0.03f * R;
    const auto labelHeight = 0.03f * R;
    const auto& font = (*fonts)[2];

    firstOptionButton.setFloatBounds (labelWidth + g, 0.5f * h - 0.5f * s, s, s);
    const auto firstLabelX = labelWidth + g + s + g;
    firstOptionLabel.setFloatBounds (font, firstLabelX, 0.5f * h - 0.5f * labelHeight, optionLabelWidth, labelHeight);

    const auto secondButtonX = firstLabelX + optionLabelWidth + 2.0f * g;
    secondOptionButton.setFloatBounds (secondButtonX, 0.5f * h - 0.5f * s, s, s);

    // The width is measured at the full row height h, so the box is wider than the text at
    // labelHeight when the row is taller than that. It uses the text present now: a later
    // setOptionTexts() needs another resized() to fit.
    const auto secondLabelWidth = (float) font.withHeight (h).getStringWidthFloat (secondOptionLabel.getText());
    secondOptionLabel.setFloatBounds (font, secondButtonX + s + g, 0.5f * h - 0.5f * labelHeight, secondLabelWidth, labelHeight);
}

//==============================================================================
KDOggInfoIconComponent::KDOggInfoIconComponent() : iconImage (getKDCoreImage ("info"))
{
}

void KDOggInfoIconComponent::mouseEnter (const juce::MouseEvent& e)
{
    // The hook is a public field that may be set to an empty function, and calling one of those
    // would throw.
    if (onMouseEnter)
        onMouseEnter();
    FloatPrecisionComponent::mouseEnter (e);
}

void KDOggInfoIconComponent::mouseExit (const juce::MouseEvent& e)
{
    if (onMouseExit)
        onMouseExit();
    FloatPrecisionComponent::mouseExit (e);
}

void KDOggInfoIconComponent::paint (juce::Graphics& g)
{
    // stretchToFit ignores the picture's proportions, so the bounds given to the icon decide its
    // shape.
    if (iconImage.isValid())
        g.drawImage (iconImage, floatBounds, juce::RectanglePlacement::stretchToFit);
}

//==============================================================================
KDFormatToggleSettingsComponent::KDFormatToggleSettingsComponent (FloatPrecisionComponent* parentForInfo, const juce::String& title,
                                                                  const juce::String& key, int radioGroupId)
    : KDToggleSettingComponent (title, key, radioGroupId), infoParent (parentForInfo)
{
    addAndMakeVisible (infoIcon);

    // The row owns the label through this pointer, but the page displays it; with a null
    // infoParent it exists without ever being shown.
    infoLabel = std::make_unique<IlvaraLabel> ("'OGG' files take less space on your drive.\n"
                                               "They can be opened in most major DAWs,\n"
                                               "and audio players, such as VLC.",
                                               juce::Justification::centredLeft);
    juce::SharedResourcePointer<KDColors> colours;
    infoLabel->setColour (juce::Label::backgroundColourId, (*colours)[10]);
    infoLabel->setColour (juce::Label::textColourId, (*colours)[7]);
    // The text must not take the pointer: if it appeared under the mouse, the icon would get a
    // mouseExit, hide the text and flicker.
    infoLabel->setInterceptsMouseClicks (false, false);
    if (infoParent != nullptr)
        infoParent->addChildComponent (*infoLabel);

    // Capturing this is sound for as long as the hooks live in infoIcon, which is a member of the
    // row.
    infoIcon.onMouseEnter = [this] { infoLabel->setVisible (true); };
    infoIcon.onMouseExit = [this] { infoLabel->setVisible (false); };
}

KDFormatToggleSettingsComponent::~KDFormatToggleSettingsComponent()
{
    // The hover text lives among the page's children but belongs to the row.
    if (infoParent != nullptr)
        infoParent->removeChildComponent (infoLabel.get());
}

void KDFormatToggleSettingsComponent::resized()
{
    // The base layout has to come first, since the icon is placed from the bounds it gives the
    // second label.
    KDToggleSettingComponent::resized();

    const auto h = floatBounds.getHeight();
    // floatBounds is relative to the label's own integer origin, so both X values are added to get
    // the edge in row coordinates.
    const auto secondLabelRight = (float) secondOptionLabel.getX() + secondOptionLabel.floatBounds.getX()
                                  + secondOptionLabel.floatBounds.getWidth();
    // The icon ends exactly at the right edge of the label's box, using the spare width measured
    // there. With h = 40 and an edge at 600 it covers x 580 to 600 and y 10 to 30.
    infoIcon.setFloatBounds (secondLabelRight - 0.5f * h, 0.25f * h, 0.5f * h, 0.5f * h);

    if (infoParent == nullptr)
        return;

    const auto textHeight = 0.47f * h;
    const auto labelHeight = 3.5f * textHeight;
    // The label is a child of the page, so the row's origin is converted to page coordinates,
    // however deeply the row is nested. The result holds for the row's present position; moving it
    // calls for another layout.
    const auto rowOrigin = infoParent->getLocalPoint (this, juce::Point<int>());
    const auto iconRight = (float) rowOrigin.x + (float) infoIcon.getRight();
    const auto rowCentreY = (float) rowOrigin.y + 0.5f * h;

    // About 80% of the label lies above the row's centre line. For h = 40 the text height is 18.8
    // and the label 65.8 high and 338.4 wide, starting 52.64 above the centre.
    infoLabel->setFloatBounds (iconRight, rowCentreY - 0.8f * labelHeight, 18.0f * textHeight, labelHeight);
    infoLabel->setFont ((*fonts)[2].withHeight (h > 266.0f ? textHeight : 0.95f * textHeight));
}

//==============================================================================
void KDRecordingDirectoryPickerButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto r = floatBounds;
    // Pressed wins over hovered, because a button that is held down is usually also under the
    // pointer.
    g.setColour ((*colours)[down ? 26 : (highlighted ? 27 : 28)]);
    g.fillRoundedRectangle (r, 0.15f * r.getHeight());

    g.setColour ((*colours)[30]);
    g.setFont ((*fonts)[1].withHeight (0.55f * r.getHeight()));
    g.drawText ("Browse...", r, juce::Justification::centred, true);
}

//==============================================================================
KDLocationSelectorComponent::KDLocationSelectorComponent (const juce::String& title) : KDBaseSettingsComponent (title)
{
    addAndMakeVisible (browseButton);
    addAndMakeVisible (pathLabel);

    defaultFolder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                        .getChildFile (kd::settings::makerFolder)
                        .getChildFile ("_Riff ideas");
    // Creation is tried only when the folder is missing. A failure is logged and nothing more: the
    // path still serves as the default below.
    if (! defaultFolder.isDirectory() && ! defaultFolder.createDirectory())
        juce::Logger::writeToLog ("Could not create the recordings folder " + defaultFolder.getFullPathName());

    // Only an empty entry is filled, so an earlier choice survives. readStoredFolder() also
    // returns empty for an unreadable store, hence the second check before writing.
    if (readStoredFolder().isEmpty())
        if (auto* store = kd::getEditorSettings(); kd::isReadable (store))
            store->setString (kd::settings::recFolderDir, defaultFolder.getFullPathName());

    browseButton.onClick = [this] { openRecFolderPicker(); };

    // Read again after the default may have been written, so the label shows what the store really
    // holds, or noPathText if it holds nothing.
    const auto stored = readStoredFolder();
    pathLabel.setText (stored.isNotEmpty() ? stored : noPathText, juce::dontSendNotification);

    tooltipTexts->recordingFolder.applyTo (browseButton);
}

juce::String KDLocationSelectorComponent::readStoredFolder()
{
    auto* store = kd::getEditorSettings();
    return kd::isReadable (store) ? store->getString (kd::settings::recFolderDir) : juce::String();
}

void KDLocationSelectorComponent::openRecFolderPicker()
{
    const auto stored = readStoredFolder();
    // juce::File expects an absolute path, so an empty or relative entry falls back to the default
    // folder.
    const auto start = stored.isNotEmpty() && juce::File::isAbsolutePath (stored) ? juce::File (stored) : defaultFolder;

    // No parent component: JUCE's own dialog (used when no desktop chooser is
    // installed) then opens as a window of its own instead of being squeezed
    // into this row and locking the editor behind it.
    folderChooser = std::make_unique<juce::FileChooser> ("Choose a directory", start, "*.wav", true, false, nullptr);
    // launchAsync returns at once, so the chooser is kept in a member; a local one would be
    // destroyed while its dialog is open. The flags allow directories only, not files.
    folderChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                                [safe = juce::Component::SafePointer<KDLocationSelectorComponent> (this)] (const juce::FileChooser& chooser)
                                {
                                    // The row may be deleted while the dialog is open; the safe
                                    // pointer is then null and the result is dropped.
                                    if (auto* row = safe.getComponent())
                                        row->setRecordingFolder (chooser);
                                });
}

void KDLocationSelectorComponent::setRecordingFolder (const juce::FileChooser& chooser)
{
    if (chooser.getURLResult().isEmpty())
        return;

    // getResult() gives an empty File for a URL that is not local, which applyChosenFolder()
    // ignores.
    applyChosenFolder (chooser.getResult());
}

void KDLocationSelectorComponent::applyChosenFolder (const juce::File& folder)
{
    // Without this test an empty path would replace the stored one.
    if (folder == juce::File())
        return;

    const auto path = folder.getFullPathName();
    // The label changes even if the store cannot be written; the choice is then shown but not
    // kept.
    pathLabel.setText (path, juce::dontSendNotification);
    if (auto* store = kd::getEditorSettings(); kd::isReadable (store))
        store->setString (kd::settings::recFolderDir, path);
}

void KDLocationSelectorComponent::resized()
{
    layoutTitle();

    const auto R = floatBounds.getWidth(), h = floatBounds.getHeight();
    // The same offset as the first tick box of a toggle row, so the controls line up in one
    // column.
    const auto buttonX = 0.015f * R + labelWidth;
    // Below a "Format:" row the button ends before its second tick box; on its
    // own the row gives the button a fixed share of the width.
    const auto pathX = formatOptionX > 0 ? (float) formatOptionX : buttonX + 0.2f * R + 10.0f;
    // With R = 1000, labelWidth = 300 and no formatOptionX, buttonX is 315 and pathX 525, which
    // leaves the button 200 wide, or 0.2 * R. With formatOptionX = 485 it is 160 wide. The limits
    // at zero keep a very small row from producing negative sizes.
    browseButton.setFloatBounds (buttonX, 1.5f, juce::jmax (0.0f, pathX - 10.0f - buttonX), juce::jmax (0.0f, h - 3.0f));

    const auto pathHeight = 0.85f * 0.03f * R;
    pathLabel.setFloatBounds ((*fonts)[2], pathX, 0.5f * h - 0.5f * pathHeight, juce::jmax (0.0f, R - pathX - 10.0f), pathHeight);
    pathLabel.setColour (juce::Label::textColourId, (*colours)[11]);
}
