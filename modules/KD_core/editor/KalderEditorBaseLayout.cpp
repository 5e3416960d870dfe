// The editor's layout: the face and its popups placed for the window's size,
// the size held within the display, and the display's scale followed.

#include "modules/KD_core/editor/KalderEditorBase.h"

namespace kd
{
// The default value of displayQuery. When JUCE finds no display the result is empty, which makes
// constrainSizeToDisplay keep only the aspect ratio and checkDisplayScale do nothing.
std::optional<EditorDisplayInfo> queryDesktopDisplay (juce::Rectangle<int> screenBounds)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (screenBounds);
    if (display == nullptr)
        return std::nullopt;
    return EditorDisplayInfo { display->userArea, display->scale };
}
} // namespace kd

//==============================================================================
// Layout

void KalderEditorBase::resized()
{
    if (getWidth() <= 0)
        return;

    // Has to come first, because everything placed below reads getWidth and getHeight. If it
    // changes the size, setSize runs resized again from inside this call; the nested pass finds a
    // size already within the limits and goes no deeper.
    constrainSizeToDisplay();
    layoutComponents();
    layoutExtraComponents();
    layoutPopupWindows();
    layoutBurgerMenu();

    if (veil.isVisible())
        veil.setFloatBounds (0.0f, 0.0f, (float) getWidth(), (float) getHeight());

    if (isStandalone)
    {
        layoutRecorderComponents();
        layoutRecorderPopups();
        layoutMetronomeButton();
        layoutMetronomePopups();
    }

    layoutTunerButton();
    layoutTunerPopup();
}

// The width is the only free value and the height always follows from aspectRatio. With ratio 0.5,
// no parent and a user area of 1920 x 1080, the limits are 1728 and 972: a width of 2200 needs
// 1100 of height, so it drops to 1944, then the width limit cuts it to 1728, giving 1728 x 864.
void KalderEditorBase::constrainSizeToDisplay()
{
    auto w = (float) getWidth();

    if (hostIsLive)
        if (auto* parent = getParentComponent(); parent != nullptr && getHeight() > parent->getHeight())
            w = (float) parent->getHeight() / aspectRatio;

    // Both sides stay within 0.9 of the display's user area, or within the
    // parent when that gives more room (a window maximised by the user); with no
    // display at all only the aspect ratio is kept.
    if (const auto display = displayQuery ? displayQuery (getScreenBounds()) : std::nullopt)
    {
        auto heightLimit = 0.9f * (float) display->userArea.getHeight();
        auto widthLimit = 0.9f * (float) display->userArea.getWidth();
        if (auto* parent = getParentComponent())
        {
            heightLimit = juce::jmax (heightLimit, (float) parent->getHeight());
            widthLimit = juce::jmax (widthLimit, (float) parent->getWidth());
        }

        // The width limit can come second because it only makes w smaller, so the height stays
        // within its own limit.
        if (w * aspectRatio > heightLimit)
            w = heightLimit / aspectRatio;
        if (w > widthLimit)
            w = widthLimit;
    }

    // The casts drop the fraction, so rounding never pushes a side over its limit.
    setSize ((int) w, (int) (aspectRatio * w));
}

// The share becomes a wish in pixels, which RelativePopupBounds may change. Callers that need a
// fixed shape therefore derive the height from the returned width, not from the share.
float KalderEditorBase::getPopupWidth (float preferredFactor) const
{
    const RelativePopupBounds bounds { popupWidthReserve, (float) getWidth(), (float) getHeight() };
    return bounds.getConstrainedWidth (preferredFactor * (float) getWidth(), popupMinWidth);
}

// Hidden windows are skipped, so a window must be made visible before this is called to place it.
void KalderEditorBase::layoutPopupWindows()
{
    const auto centreX = 0.5f * (float) getWidth(), centreY = 0.5f * (float) getHeight();

    if (aboutWindow.isVisible())
        aboutWindow.setFloatBoundsFromCentre (centreX, centreY, getPopupWidth (0.69f), 0.67f * (float) getHeight());

    if (isStandalone && settingsWindow.isVisible())
    {
        const auto width = getPopupWidth (0.75f);
        settingsWindow.setFloatBoundsFromCentre (centreX, centreY, width, 0.72f * width);
    }

    if (! isStandalone && preferencesWindow.isVisible())
        layoutPreferencesWindow();

    if (hasGateWindow && gateWindow.isVisible())
    {
        const auto width = getPopupWidth (0.84f);
        gateWindow.setFloatBoundsFromCentre (centreX, centreY, width, 0.28f * width);
        // Repeats the height factor of the bounds above; change both together.
        gateWindow.contentHeightRatio = 0.28f;
        gateWindow.quitSizeFactor = 0.0428571f;
        gateWindow.quitOffsetX = -0.25f;
        gateWindow.quitOffsetY = -0.7f;
    }
}

// The height is built from the page's content, so it follows the number of sections and rows. The
// guard is repeated here because this can also be called directly.
void KalderEditorBase::layoutPreferencesWindow()
{
    if (isStandalone || ! preferencesWindow.isVisible())
        return;

    const auto pw = getPopupWidth (0.6f);
    const auto& page = preferencesWindow.preferencesComponent->settingsPage;
    // For pw = 1000 and one section of 4 rows: 50 for the margins, 4 * (45 + 5) = 200 for the rows
    // and 88 for the section, 338 in all.
    auto ph = 0.025f * pw + 0.025f * pw;
    for (auto* section : page.sections)
        ph += (float) section->rows.size() * (0.045f * pw + 5.0f) + 0.088f * pw;

    preferencesWindow.setFloatBoundsFromCentre (0.5f * (float) getWidth(), 0.5f * (float) getHeight(), pw, ph);
    preferencesWindow.contentHeightRatio = ph / pw;
    preferencesWindow.quitSizeFactor = 0.0428571f;
    preferencesWindow.quitOffsetX = -0.2f;
    preferencesWindow.quitOffsetY = page.sections.size() == 1 ? -1.1f : -0.85f;
    // The bounds were set before the ratio and the quit values, so the window is laid out once
    // more with the new ones.
    preferencesWindow.resized();
}

void KalderEditorBase::layoutBurgerMenu()
{
    if (! burgerMenu.isVisible())
        return;

    const auto W = (float) getWidth(), H = (float) getHeight();
    const auto n = (float) burgerMenu.getMenuItems().size();
    const auto proposed = burgerWidthFactor * H;
    // At least 180 pixels wide, unless 0.9 of the editor is narrower than that: an editor 190 wide
    // gets a menu of 171.
    const auto menuWidth = 0.9f * W < 180.0f ? 0.9f * W : juce::jmax (180.0f, proposed);
    // One item's height is added to the n items. With H = 500, 5 items and the default factors,
    // the proposed width 171.7 becomes 180 and the height 183.6; unanchored, y is 25 + 175.1 -
    // 183.6 = 16.5 instead of 25.
    const auto menuHeight = (n + 1.0f) * 0.17f * menuWidth * burgerItemHeightFactor;
    const auto x = W - 0.01f * H - menuWidth;

    // Unanchored, the bottom edge stays where a menu of the proposed width ends,
    // so a menu widened to the minimum grows upwards.
    const auto y = burgerTopAnchored ? burgerTopFactor * H
                                     : burgerTopFactor * H + (n + 1.0f) * 0.17f * burgerItemHeightFactor * proposed - menuHeight;
    burgerMenu.setFloatBounds (x, y, menuWidth, menuHeight);
}

// The recorder, metronome and tuner buttons all take their centre line from the virtual
// getToolbarCentreY, so one override serves the whole row.
void KalderEditorBase::layoutRecorderComponents()
{
    recorderControls.layoutButtons ((float) getWidth(), (float) getHeight(), getToolbarCentreY());
}

void KalderEditorBase::layoutRecorderPopups()
{
    recorderControls.layoutPopups ((float) getWidth(), (float) getHeight());
}

void KalderEditorBase::layoutMetronomeButton()
{
    metronomeControls.layoutButton ((float) getWidth(), (float) getHeight(), getToolbarCentreY());
}

void KalderEditorBase::layoutMetronomePopups()
{
    metronomeControls.layoutPopups ((float) getWidth(), (float) getHeight());
}

void KalderEditorBase::layoutTunerButton()
{
    tunerControls.layoutButton ((float) getWidth(), (float) getHeight(), getToolbarCentreY());
}

void KalderEditorBase::layoutTunerPopup()
{
    tunerControls.layoutPopup ((float) getWidth(), (float) getHeight());
}

//==============================================================================
// Display check

void KalderEditorBase::checkDisplayScale()
{
    const auto display = displayQuery ? displayQuery (getScreenBounds()) : std::nullopt;
    if (! display)
        return;

    const auto scale = display->scale;
    // The user area is in logical units; times the scale it gives physical pixels, so 1280 x 720
    // at 1.5 is kept as 1920 x 1080.
    const juce::Point<int> physical { (int) (scale * display->userArea.getWidth()), (int) (scale * display->userArea.getHeight()) };

    // The usual way out. lastDisplaySize starts at zero, so the first check of a real display goes
    // on.
    if (physical == lastDisplaySize)
        return;

    lastDisplaySize = physical;
    hiDpi = scale > 1.0;
    setHiDpiMode (hiDpi);
    if (! hiDpi)
        resampleImages();
    // Called directly because the editor's own size may not have changed, and setSize alone would
    // then start no layout.
    resized();
}

void KalderEditorBase::displayScaleTimerTick()
{
    // The test sees the value before the increment: it holds when the counter was 14, which is the
    // 15th call, and the count restarts.
    if (displayCheckCounter++ > displayCheckInterval - 2)
    {
        displayCheckCounter = 0;
        checkDisplayScale();
    }
}
