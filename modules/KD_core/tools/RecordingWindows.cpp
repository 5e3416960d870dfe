/*
 * Builds the recorder's popups, for naming and saving a take and for confirming its deletion, and
 * two small widgets, a folder button that flashes and a blinking indicator. The popups touch no
 * files: clicks and the Return key go to callbacks set from outside. The name field of the save
 * popup exists only while the popup is visible, and keptName carries its text from one showing to
 * the next. Both widgets run on a timer whose ticks flip a flag that the paint code reads.
 */
#include "modules/KD_core/tools/RecordingWindows.h"

RecordingPopupWindow::RecordingPopupWindow()
{
    if (quitButton != nullptr)
        quitButton->setVisible (false);

    const auto& t = *tooltipTexts;
    t.saveRecording.applyTo (saveButton);
    t.dontSaveRecording.applyTo (dontSaveButton);

    addComponents();
    // Added last and hidden, so it lies in front of the other children once shown.
    addChildComponent (veil);
}

RecordingPopupWindow::~RecordingPopupWindow()
{
    // The field goes here, while textEditorLookAndFeel, which it points to, still exists, whatever
    // the order of the members.
    fileNameEditor = nullptr;
}

void RecordingPopupWindow::addComponents()
{
    const auto& colours = *popupColors;
    textLabel.setColour (juce::Label::textColourId, colours[25]);
    noticeLabel.setColour (juce::Label::textColourId, colours[25]);
    noticeLabel.setMinimumHorizontalScale (0.5f);

    // The handlers look up the callbacks at the click, so these may be set after construction.
    saveButton.onClick = [this] { saveRecordingClicked (getFileName()); };
    dontSaveButton.onClick = [this] { deleteRecordingClicked(); };

    addAndMakeVisible (textLabel);
    addAndMakeVisible (saveButton);
    addAndMakeVisible (dontSaveButton);
    addAndMakeVisible (noticeLabel);

    if (isVisible())
        createNameField();
}

void RecordingPopupWindow::createNameField()
{
    // A second call keeps the existing field and what has been typed in it.
    if (fileNameEditor != nullptr)
        return;

    fileNameEditor = std::make_unique<KDPopupTextEditor> (false);
    auto& field = *fileNameEditor;
    tooltipTexts->fileName.applyTo (field);
    field.setLookAndFeel (&textEditorLookAndFeel);
    field.setTextToShowWhenEmpty ("File Name", juce::Colour (120, 120, 120));
    field.setText (keptName, false);
    // a name of nothing but spaces names no file: it cannot be saved
    field.onTextChange = [this] { saveButton.setEnabled (getFileName().trim().isNotEmpty()); };
    field.onReturnKey = [this]
    {
        if (getFileName().trim().isNotEmpty())
            saveRecordingClicked (getFileName());
    };
    // The index puts a field made later just in front of the label, still behind the buttons and
    // the veil.
    addAndMakeVisible (field, getIndexOfChildComponent (&textLabel) + 1);
    // Earlier layouts skipped the missing field, so it has no bounds until this call.
    layoutComponents();
}

void RecordingPopupWindow::visibilityChanged()
{
    KDPopupWindow::visibilityChanged();

    if (isVisible())
        createNameField();
    else if (fileNameEditor != nullptr)
    {
        // The text must be taken before the field is destroyed; getFileName falls back on it while
        // the popup is hidden.
        keptName = fileNameEditor->getText();
        fileNameEditor = nullptr;
    }
}

juce::String RecordingPopupWindow::getFileName() const
{
    return fileNameEditor != nullptr ? fileNameEditor->getText() : keptName;
}

void RecordingPopupWindow::setDefaultRecordingName()
{
    keptName = kd::defaultTakeName (clock ? clock() : juce::Time::getCurrentTime());
    if (fileNameEditor != nullptr)
        fileNameEditor->setText (keptName, true);
    // Without a field no onTextChange runs, so the button is brought up to date here.
    saveButton.setEnabled (getFileName().trim().isNotEmpty());
}

void RecordingPopupWindow::showNotice (const juce::String& text)
{
    noticeLabel.setText (text, juce::dontSendNotification);
}

void RecordingPopupWindow::layoutComponents()
{
    const auto x = floatBounds.getX(), y = floatBounds.getY(), w = floatBounds.getWidth(), h = floatBounds.getHeight();
    const auto u = buttonHeight, v = buttonWidth;
    const auto& font = (*popupFonts)[1];

    textLabel.setFloatBoundsFromCentre (font, x + 0.5f * w, y + 0.37f * h, 0.8f * w, 0.055f * h);
    if (fileNameEditor != nullptr)
    {
        // setFont covers text added from now on, applyFontToAllText what is already there.
        fileNameEditor->setFont (font.withHeight (0.55f * u));
        fileNameEditor->applyFontToAllText (font.withHeight (0.55f * u));
        // As wide as both buttons with their gap: for v = 100 their centres lie 53 either side of
        // the middle, so they span 206 and leave 6 between them.
        fileNameEditor->setFloatBoundsFromCentre (x + 0.5f * w, y + 0.55f * h, 2.06f * v, u);
    }
    saveButton.setFloatBoundsFromCentre (x + 0.5f * w - 0.53f * v, y + 0.675f * h, v, u);
    dontSaveButton.setFloatBoundsFromCentre (x + 0.5f * w + 0.53f * v, y + 0.675f * h, v, u);
    noticeLabel.setFloatBoundsFromCentre (font, x + 0.5f * w, y + 0.8f * h, 0.9f * w, 0.04f * h);
}

ConfirmDeleteRecordingPopupWindow::ConfirmDeleteRecordingPopupWindow()
{
    if (quitButton != nullptr)
        quitButton->setVisible (false);
    // the save popup under it shows the logo; here it would run into the question
    smallLogo = true;
    drawLogo = false;

    const auto& t = *tooltipTexts;
    t.cancel.applyTo (cancelButton);
    t.confirm.applyTo (confirmButton);
    addComponents();
}

void ConfirmDeleteRecordingPopupWindow::addComponents()
{
    textLabel.setColour (juce::Label::textColourId, (*popupColors)[25]);
    cancelButton.onClick = [this] { cancelClicked(); };
    confirmButton.onClick = [this] { confirmClicked(); };
    addAndMakeVisible (textLabel);
    addAndMakeVisible (cancelButton);
    addAndMakeVisible (confirmButton);
}

bool ConfirmDeleteRecordingPopupWindow::escapePressed()
{
    // Escape acts as the cancel button does and never confirms the deletion.
    if (cancelClicked)
        cancelClicked();
    return true;
}

void ConfirmDeleteRecordingPopupWindow::layoutComponents()
{
    const auto x = floatBounds.getX(), y = floatBounds.getY(), w = floatBounds.getWidth(), h = floatBounds.getHeight();
    const auto u = buttonHeight, v = buttonWidth;
    textLabel.setFloatBoundsFromCentre ((*popupFonts)[1], x + 0.5f * w, y + 0.4f * h, 0.8f * w, 0.065f * h);
    confirmButton.setFloatBoundsFromCentre (x + 0.5f * w - 0.53f * v, y + 0.65f * h, v, u);
    cancelButton.setFloatBoundsFromCentre (x + 0.5f * w + 0.53f * v, y + 0.65f * h, v, u);
}

//==============================================================================
void RecordingFolderButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    auto* drawable = (flashOn || highlighted || isDown()) ? hoverDrawable.get() : normalDrawable.get();
    if (drawable != nullptr)
        drawable->drawWithin (g, floatBounds, juce::RectanglePlacement::stretchToFit, 1.0f);
}

void RecordingFolderButton::startFlashing()
{
    flashOn = true;
    flashCount = 0;
    repaint();
    startTimerHz (4);
}

void RecordingFolderButton::timerCallback()
{
    // Each tick flips the picture, four times a second; with a limit of 4 it would go off, on,
    // off, on, and the fifth tick turns it off and stops the timer.
    if (flashCount < flashLimit)
    {
        ++flashCount;
        flashOn = ! flashOn;
    }
    else
    {
        flashOn = false;
        stopTimer();
        flashCount = 0;
    }
    repaint();
}

RecRedCircleIndicator::RecRedCircleIndicator() : SVGImage ("RecRedCircleIndicator", "rec_circle_svg")
{
    // Clicks go through to whatever lies behind the dot.
    setInterceptsMouseClicks (false, false);
}

void RecRedCircleIndicator::paint (juce::Graphics& g)
{
    if (dotOn)
        SVGImage::paint (g);
}

void RecRedCircleIndicator::timerCallback()
{
    dotOn = ! dotOn;
    repaint();
}

void RecRedCircleIndicator::startBlinking()
{
    // Starts with the dot hidden; at two ticks a second it first shows after half a second, and a
    // full blink takes one second.
    dotOn = false;
    repaint();
    startTimerHz (2);
}

void RecRedCircleIndicator::stopBlinking()
{
    stopTimer();
    // The tick may have left the dot hidden, so it is set to stay shown once blinking ends.
    dotOn = true;
    repaint();
}
