/*
 * Builds the about window's texts, links and layout. The constructor fills the labels, assembling
 * the version line from the processor model and the system name. A click on the link builds an
 * address with campaign parameters, tests its form and hands it to the desktop opener. Positions
 * and text sizes are fractions of the window's size, so layoutComponents recomputes them all from
 * the current bounds.
 */
#include "modules/KD_core/editor/KDAboutWindow.h"

#include "modules/KD_core/editor/DesktopOpener.h"

#ifndef KD_WEBSITE_URL
 #define KD_WEBSITE_URL "https://kalder-digital.example"
#endif

namespace
{
// These strings are built during static initialisation, so the functions that read them must not
// run from another source file's static initialiser.
const juce::String productId { "OrvixT_Amber100" };
const juce::String versionNumber { "1.0.415" };
} // namespace

namespace kd
{
juce::String getWebsiteAddress()
{
    return KD_WEBSITE_URL;
}

juce::URL getAboutLink()
{
    return juce::URL (getWebsiteAddress() + "?utm_source=App&utm_medium=licensing&utm_campaign=about&utm_id=" + productId);
}

juce::URL getProductsLink()
{
    return juce::URL (getWebsiteAddress() + "?utm_source=App&utm_medium=menu&utm_campaign=seeOurProducts&utm_id=" + productId);
}

bool openLink (const juce::URL& link)
{
    if (! link.isWellFormed())
    {
        juce::Logger::writeToLog ("Not opening a malformed link: " + link.toString (true));
        return false;
    }
    // The whole address, query included, is one argument of the opener.
    return openWithDesktop (link.toString (true));
}

juce::String makeVersionLine (const juce::String& cpuModel, const juce::String& systemName)
{
    // Two cuts leave the first word without its mark: "Vendor(R) Model 5" becomes "Vendor(R)" at
    // the space, then "Vendor" at the bracket. A model with neither character is kept whole; one
    // that starts with a space gives an empty vendor.
    auto vendor = cpuModel;
    if (const auto space = vendor.indexOfIgnoreCase (" "); space >= 0)
        vendor = vendor.substring (0, space);
    if (const auto bracket = vendor.indexOfIgnoreCase ("("); bracket >= 0)
        vendor = vendor.substring (0, bracket);

    return versionNumber + " (" + vendor + " x64), " + systemName;
}
} // namespace kd

//==============================================================================
KDLinkButton::KDLinkButton (const juce::String& textToShow) : text (textToShow)
{
    // paintButton draws the text member, not the button text, so a later change of wording must
    // set both.
    setButtonText (textToShow);
}

void KDLinkButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto active = highlighted || down;
    g.setColour ((*colours)[active ? 38 : 10]);
    g.setFont ((*fonts)[active ? 4 : 5].withHeight (0.6f * floatBounds.getHeight()));
    g.drawText (text, floatBounds, juce::Justification::centred, true);
}

//==============================================================================
KDAboutWindow::KDAboutWindow() : linkButton (kd::getWebsiteAddress().fromFirstOccurrenceOf ("://", false, false))
{
    tooltipTexts->website.applyTo (linkButton);
    setLabelTexts();

    titleLabel.setColour (juce::Label::textColourId, (*colours)[4]);
    versionLabel.setColour (juce::Label::textColourId, (*colours)[10]);
    noticeLabel.setColour (juce::Label::textColourId, (*colours)[10]);
    trademarkLabel.setColour (juce::Label::textColourId, (*colours)[11]);

    for (auto* c : std::initializer_list<juce::Component*> { &titleLabel, &versionLabel, &noticeLabel, &trademarkLabel, &linkButton })
        addAndMakeVisible (c);
}

void KDAboutWindow::setLabelTexts()
{
    versionLabel.setText (kd::makeVersionLine (juce::SystemStats::getCpuModel(), juce::SystemStats::getOperatingSystemName()),
                          juce::dontSendNotification);
    noticeLabel.setText (juce::CharPointer_UTF8 ("\xc2\xa9 Kalder Digital. All rights reserved."), juce::dontSendNotification);
    trademarkLabel.setText ("All product names are trademarks of their respective owners.", juce::dontSendNotification);
    linkButton.onClick = [] { kd::openLink (kd::getAboutLink()); };
}

void KDAboutWindow::layoutComponents()
{
    const auto x = floatBounds.getX() + margin, y = floatBounds.getY() + margin;
    // The area inside the margins. With h = 500 the title is centred 195 below y with text 36
    // high, and the link measures 175 by 25, its width following the height as well.
    const auto w = floatBounds.getWidth() - 2.0f * margin, h = floatBounds.getHeight() - 2.0f * margin;
    const auto m = margin;

    titleLabel.setFloatBoundsFromCentre (x + 0.5f * w, y + 0.39f * h, w, 2.4f * 0.072f * h);
    titleLabel.setFont ((*fonts)[1].withHeight (0.072f * h));
    versionLabel.setFloatBoundsFromCentre ((*fonts)[2], x + 0.5f * w, y + 0.6f * h, w, 0.049f * h);
    noticeLabel.setFloatBoundsFromCentre ((*fonts)[0], x + 0.5f * w, y + 0.67f * h, w, 0.048f * h);
    trademarkLabel.setFloatBoundsFromCentre ((*fonts)[3], x + 0.5f * w, y + h - m - 1.1f * 0.024f * h, 0.8f * w, 0.024f * h);
    linkButton.setFloatBoundsFromCentre (x + 0.5f * w, y + 0.74f * h, 0.35f * h, 0.05f * h);
}
