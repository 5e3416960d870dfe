// The cabinet menu, the impulse-response list and the custom impulse responses from files.
#include "editor/OrvixEditorBaseDefinitions.h"

//==============================================================================
// Cabinet and impulse-response list

KD_EDITOR_TEMPLATE
void KD_EDITOR::updateIrButtonIcon()
{
    // Read once, so that the log, the button, the menu and the marked item agree even if the value
    // changes meanwhile.
    const auto value = orvixProcessor.cabIrValue.load();
    juce::Logger::writeToLog ("Updating IR button icon");
    juce::Logger::writeToLog ("Cab IR value: " + juce::String (value));
    cabMenuButton.shownChoice = value;
    cabMenuButton.repaint();
    cabDropDownMenu.selectedChoice = value;
    cabDropDownMenu.repaint();

    // The values in use are 0 for the first stock cabinet, 1 for no cabinet, 2 for a custom file
    // and 3 for the second stock cabinet. Anything not listed here, 2 included, marks the load
    // entry.
    switch (value)
    {
        case 0: selectCabItem (cabDropDownMenu.firstCabItem.get()); break;
        case 1: selectCabItem (&cabDropDownMenu.noCabItem); break;
        // With a single stock cabinet there is no second item to mark. The null pointer then
        // matches no candidate in selectCabItem, which leaves every item off.
        case 3: selectCabItem (config.numStockCabs > 1 ? cabDropDownMenu.secondCabItem.get() : nullptr); break;
        default: selectCabItem (&cabDropDownMenu.loadIrItem); break;
    }
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::selectCabItem (juce::Button* item)
{
    // At most one item ends up on, because each is set by comparison with the chosen one. No
    // notification is sent, so marking an item does not act as a click on it.
    for (auto* candidate : cabDropDownMenu.items())
        candidate->setToggleState (candidate == item, juce::dontSendNotification);
    customIrItem.repaint();
    customIrItem.previousButton.repaint();
    customIrItem.nextButton.repaint();
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::rebuildIrList()
{
    // Clearing also drops the current selection, so refreshIrList and loadExternalIr select an id
    // again after the rebuild. Ids 1 to 3 are the fixed entries: cabinet menu, custom file, no
    // cabinet.
    irList.clear (juce::dontSendNotification);
    irList.addWrappedItem (1, cabDropDownMenu, "Dropdown");
    addCustomIrItems();
    irList.getRootMenu()->addSectionHeader ("SEPARATOR");
    irList.addWrappedItem (3, cabDropDownMenu.noCabItem, "No Cab");
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::addCustomIrItems()
{
    // Without a stored path neither the custom entry nor the folder's submenu is added.
    if (orvixProcessor.getCustomIRPath().isEmpty())
        return;

    // A path whose file has gone still gets its entry, but greyed out and without the folder's
    // submenu.
    customIrItem.setEnabled (customIrFileExists);
    irList.addWrappedItem (2, customIrItem, "Custom IR");

    if (! customIrFileExists)
        return;

    // The submenu is a member that outlives each rebuild; without this its entries would pile up.
    customIrSubMenu.clear();
    const auto current = customIrItem.toggle.getButtonText();
    for (int i = 0; i < customIrFileNames.size(); ++i)
    {
        const auto& name = customIrFileNames[i];
        // File ids start at 4, above the fixed entries: the third file (i = 2) gets id 6, and
        // irListChanged takes the 4 off again. The file named on the custom button is marked with
        // an asterisk.
        customIrSubMenu.addItem (4 + i, name == current ? name + "*" : name, true, false);
    }
    irList.getRootMenu()->addSubMenu (juce::File (customIrFolder).getFileName(), customIrSubMenu, true);
}

KD_EDITOR_TEMPLATE
int KD_EDITOR::getCurrentIrListIndex()
{
    if (customIrFileNames.isEmpty())
        return -1;
    // The comparison is by file name alone and is case-sensitive; the names are those of the
    // folder last scanned.
    const auto index = customIrFileNames.indexOf (juce::File (orvixProcessor.getCustomIRPath()).getFileName());
    // A file that is not in the folder list selects nothing (id 3 is "No Cab").
    return index >= 0 ? 4 + index : -1;
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::chooseStockCab (int choice)
{
    hideIrList();
    orvixProcessor.setCabIrValue (choice);
    cabMenuButton.shownChoice = choice;
    cabMenuButton.repaint();
    cabDropDownMenu.selectedChoice = choice;
    cabDropDownMenu.repaint();
    cabDropDownMenu.resized();
    // "No Cab" is an entry of its own with id 3, while both stock cabinets sit inside the wrapped
    // menu with id 1. So choice 3, the second cabinet, selects id 1 and not id 3.
    irList.setSelectedId (choice == 1 ? 3 : 1, juce::dontSendNotification);
    customIrItem.toggle.setToggleState (false, juce::dontSendNotification);

    // The first cabinet is the fallback for any choice other than 1 or 3.
    juce::Button* item = cabDropDownMenu.firstCabItem.get();
    if (choice == 3)
        item = cabDropDownMenu.secondCabItem.get();
    else if (choice == 1)
        item = &cabDropDownMenu.noCabItem;
    selectCabItem (item);
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::irListChanged()
{
    const auto id = irList.getSelectedId();
    // The entry for the file already stored. Its path is unchanged, so loadExternalIr does not
    // hand it to the processor again and only switches the cabinet value and the display back to
    // it.
    if (id == 2 && customIrFileExists)
    {
        selectCabItem (&cabDropDownMenu.loadIrItem);
        loadExternalIr (orvixProcessor.getCustomIRPath(), false);
        customIrItem.toggle.setToggleState (true, juce::dontSendNotification);
        // The selection moves from the general entry 2 to the file's own id in the submenu, for
        // instance 4 for the first file.
        irList.setSelectedId (getCurrentIrListIndex(), juce::dontSendNotification);
        return;
    }

    const auto index = id - 4;
    // Id 0, which means nothing is selected, and the fixed ids stop here. The upper bound guards
    // the lookup against an id beyond the present file list.
    if (id >= 4 && index < customIrFileNames.size())
    {
        // A copy, because loadExternalIr may rescan the folder and refill the array this name
        // comes from.
        const auto name = customIrFileNames[index];
        loadExternalIr (juce::File (customIrFolder).getChildFile (name).getFullPathName(), false);
        customIrItem.toggle.setButtonText (name);
        customIrItem.toggle.setToggleState (true, juce::dontSendNotification);
        selectCabItem (&cabDropDownMenu.loadIrItem);
    }
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::refreshIrList()
{
    // The popup is closed before its entries are rebuilt, and opened again from a later message.
    hideIrList();
    rebuildIrList();
    irList.setSelectedId (getCurrentIrListIndex(), juce::dontSendNotification);
    juce::MessageManager::callAsync ([safe = safeThis]
    {
        // By the time the message arrives the editor may be deleted or hidden; then nothing is
        // opened.
        if (auto* editor = safe.getComponent())
            if (editor->isShowing())
                editor->irList.showPopup();
    });
}

//==============================================================================
// Custom impulse responses

KD_EDITOR_TEMPLATE
void KD_EDITOR::scanCustomIrFolder()
{
    const auto path = orvixProcessor.getCustomIRPath();
    if (path.isEmpty())
        return;

    const juce::File file (path);
    // The name is shown even if the file is missing. In that case the folder and file list below
    // keep their earlier contents, and customIrFileExists tells that the file is not there.
    customIrItem.toggle.setButtonText (file.getFileName());
    customIrFileExists = file.existsAsFile();
    if (! customIrFileExists)
        return;

    customIrFolder = file.getParentDirectory().getFullPathName();
    customIrFileNames.clear();
    // Any case of ".wav" counts, as in the file chooser.
    for (const auto& entry : juce::RangedDirectoryIterator (file.getParentDirectory(), false, "*", juce::File::findFiles))
        if (entry.getFile().getFileExtension().equalsIgnoreCase (".wav"))
            customIrFileNames.add (entry.getFile().getFileName());
    // Sorted without regard to case. This order sets both the menu ids and the sequence in which
    // stepCustomIr moves.
    customIrFileNames.sort (true);
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::loadExternalIr (const juce::String& path, bool keepList)
{
    juce::Logger::writeToLog ("Loading external IR (base editor): " + path);
    // Taken before the new path is set, since both comparisons below need the old one.
    const auto current = orvixProcessor.getCustomIRPath();
    const bool pathChanged = current != path;
    const juce::File currentFile (current);
    // Moving from one file to another in the same folder needs no new scan. A different folder
    // does, and so does an old file that no longer exists.
    const bool folderChanged = ! currentFile.existsAsFile() || currentFile.getParentDirectory() != juce::File (path).getParentDirectory();

    bool loaded = false;
    if (pathChanged)
    {
        loaded = orvixProcessor.setCustomIRPath (path);
    }

    // Must follow setCustomIRPath, because the scan reads its path from the processor.
    if (folderChanged)
        scanCustomIrFolder();
    // Stepping passes true here and leaves the list's entries as they are.
    if (! keepList)
        rebuildIrList();

    // An unchanged path was not loaded again, so it does not count as a failure and goes on to the
    // selection below.
    if (pathChanged && ! loaded)
    {
        // The timer reports the failure; button and menu show what plays.
        updateIrButtonIcon();
        return;
    }

    // From here the file counts as loaded, so the next step starts from the name on the button.
    failedStepName.clear();
    selectCabItem (&cabDropDownMenu.loadIrItem);
    cabMenuButton.shownChoice = 2;
    cabMenuButton.repaint();
    cabDropDownMenu.selectedChoice = 2;
    cabDropDownMenu.repaint();
    cabDropDownMenu.resized();
    orvixProcessor.setCabIrValue (2);
    // Comes after any scan and rebuild, as the id depends on the file's place in the current list.
    irList.setSelectedId (getCurrentIrListIndex(), juce::dontSendNotification);
    customIrItem.toggle.setButtonText (juce::File (path).getFileName());
    customIrItem.toggle.setToggleState (true, juce::dontSendNotification);
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::stepCustomIr (bool forward)
{
    if (customIrFileNames.isEmpty())
        return;

    selectCabItem (&cabDropDownMenu.loadIrItem);
    // After a file that failed, go on from it instead of trying it again.
    const auto& from = failedStepName.isNotEmpty() && customIrFileNames.contains (failedStepName) ? failedStepName
                                                                                                   : customIrItem.toggle.getButtonText();
    // Worked out before failedStepName is cleared, because from may refer to that very string. If
    // the file at index 2 is loaded and the one at 3 failed, stepping starts from 3.
    const auto index = kd::face::steppedIndex (customIrFileNames.indexOf (from), customIrFileNames.size(), forward);
    const auto name = customIrFileNames[index];
    const auto path = juce::File (customIrFolder).getChildFile (name).getFullPathName();
    failedStepName.clear();
    loadExternalIr (path, true);
    // The processor's path tells whether the step succeeded: if it is not the requested one, the
    // name is remembered as failed.
    if (orvixProcessor.getCustomIRPath() != path)
        failedStepName = name;
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::openCustomIrFileBrowser()
{
    auto start = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    if (orvixProcessor.getCustomIRPath().isNotEmpty())
        start = juce::File (orvixProcessor.getCustomIRPath());

    // JUCE's own dialog (without zenity or kdialog) would be cut to the editor's
    // size inside it; without a parent it opens as a window of its own.
    fileChooser = std::make_unique<juce::FileChooser> ("Choose a file to open...", start, kd::face::wavFilePatterns(), true, false, nullptr);
    // The launch returns at once, so the chooser is kept in a member to stay alive while its
    // dialog is open. The safe pointer makes a late answer harmless once the editor is gone.
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safe = safeThis] (const juce::FileChooser& chooser)
                              {
                                  if (auto* editor = safe.getComponent())
                                      editor->customIrFileChosen (chooser.getURLResult());
                              });
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::customIrFileChosen (const juce::URL& chosen)
{
    // "Load IR..." was marked when the chooser opened; until a file loads,
    // button and menu go back to what plays.
    if (chosen.isEmpty())
    {
        updateIrButtonIcon();
        return;
    }

    // The processor's own checks decide: a reader built here would open a
    // named pipe or a device before they ran, and block the window.
    const auto file = chosen.getLocalFile();
    const auto check = orvixProcessor.checkIrFile (file);
    if (check.readable)
    {
        // The list is rebuilt here, as the file may come from another folder.
        loadExternalIr (file.getFullPathName(), false);
        return;
    }
    updateIrButtonIcon();

    // A file of no type the program reads is "unsupported"; one the system
    // would not open (missing, not permitted, a pipe) is not, and says so.
    if (check.unsupportedType)
    {
        unsupportedFilePopup.messageLabel.setText (kd::face::unsupportedFileMessage (file.getFileName(), check.problem),
                                                   juce::dontSendNotification);
        showMessagePopup (unsupportedFilePopup);
        return;
    }
    // The first flag is the one checkIrLoadErrors fills from irFileError, so a file refused here
    // is worded like one that failed while loading.
    showIrErrorPopup (kd::face::irErrorMessage (true, false, false, file.getFileName(), check.problem));
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::checkIrLoadErrors()
{
    // Called from tick, so load failures are polled and shown on the message thread rather than
    // reported by a callback.
    const auto message = kd::face::irErrorMessage (orvixProcessor.irFileError.load(), orvixProcessor.irReadError.load(),
                                                   orvixProcessor.irTooLongError.load(), kd::face::irFileName (orvixProcessor.getFailedIrPath()),
                                                   orvixProcessor.getFailedIrReason());
    if (message.isEmpty())
        return;
    showIrErrorPopup (message);
    // Cleared once shown; otherwise the next tick would open the popup again.
    orvixProcessor.clearIrErrorFlags();
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::showIrErrorPopup (const juce::String& message)
{
    irErrorPopup.messageLabel.setText (message, juce::dontSendNotification);
    showMessagePopup (irErrorPopup);
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::showMessagePopup (UnidialInfoPopupWindow& popup)
{
    hideIrList();
    popup.setVisible (true);
    // The popup is already visible when its opening hook and the layout run, so both see it in its
    // shown state.
    popup.onWindowOpen();
    layoutComponents();
}

// This file's members for the one face the program builds.
template void OrvixEditorFace::updateIrButtonIcon();
// The member bodies are visible only in this source file, so each one needs its line here. A new
// member without one would fail to link when used from elsewhere.
template void OrvixEditorFace::selectCabItem (juce::Button* item);
template void OrvixEditorFace::rebuildIrList();
template void OrvixEditorFace::addCustomIrItems();
template int OrvixEditorFace::getCurrentIrListIndex();
template void OrvixEditorFace::chooseStockCab (int choice);
template void OrvixEditorFace::irListChanged();
template void OrvixEditorFace::refreshIrList();
template void OrvixEditorFace::scanCustomIrFolder();
template void OrvixEditorFace::loadExternalIr (const juce::String& path, bool keepList);
template void OrvixEditorFace::stepCustomIr (bool forward);
template void OrvixEditorFace::openCustomIrFileBrowser();
template void OrvixEditorFace::customIrFileChosen (const juce::URL& chosen);
template void OrvixEditorFace::checkIrLoadErrors();
template void OrvixEditorFace::showIrErrorPopup (const juce::String& message);
template void OrvixEditorFace::showMessagePopup (UnidialInfoPopupWindow& popup);
