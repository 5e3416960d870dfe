#pragma once

#include "modules/KD_core/ui/KDPopupWindow.h"

// The web-site link of the about window: its text, underlined while the mouse
// is over it.
class KDLinkButton : public FloatPrecisionTextButton
{
public:
    explicit KDLinkButton (const juce::String& text);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    juce::String text;
    juce::SharedResourcePointer<KDColors> colours;
    juce::SharedResourcePointer<KDFonts> fonts;
};

namespace kd
{
// The maker's web site, without a path ("https://host").
juce::String getWebsiteAddress();

// The web site with the query string that tells where the visit came from.
juce::URL getAboutLink();
juce::URL getProductsLink();

// Opens a link in the default browser when it is well formed. Returns whether
// a browser was started.
bool openLink (const juce::URL& link);

// "1.0.415 (vendor x64), system" for the about window.
juce::String makeVersionLine (const juce::String& cpuModel, const juce::String& systemName);
} // namespace kd

// The about window: product title, version line, rights notice, web link and
// trademark notice. The product writes its title into titleLabel.
class KDAboutWindow : public KDPopupWindow
{
public:
    KDAboutWindow();

    void setLabelTexts();
    void layoutComponents() override;
    void paintOverChildren (juce::Graphics&) override {}

    IlvaraLabel titleLabel { "", juce::Justification::centred };
    IlvaraLabel versionLabel { "", juce::Justification::centred };
    IlvaraLabel noticeLabel { "", juce::Justification::centred };
    KDLinkButton linkButton;
    IlvaraLabel trademarkLabel { "", juce::Justification::centred };
    juce::SharedResourcePointer<KDFonts> fonts;
    juce::SharedResourcePointer<KDColors> colours;
};
