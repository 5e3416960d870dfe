/*
 * Draws the widgets of the settings pages from the shared palette and fonts, with sizes that are
 * largely fractions of the widget's height. The look-and-feel class answers JUCE's drawing calls
 * for stock buttons, menus, combo boxes and meters. The tick and tab buttons paint themselves
 * instead, so their look does not depend on which look and feel is installed. Tabs share a base
 * class that fills the background and leaves the text to the subclass.
 */
#include "modules/KD_core/editor/KDSettingsLookAndFeel.h"

KDSettingsLookAndFeel::KDSettingsLookAndFeel()
{
    const auto& c = *colours;
    // Stock JUCE drawing, such as the label drawing that drawLabel passes on, reads these ids; the
    // overrides that paint straight from the palette do not.
    setColour (juce::Label::textColourId, c[10]);
    setColour (juce::ListBox::backgroundColourId, c[2]);
    setColour (juce::ListBox::outlineColourId, c[2]);
    setColour (juce::ListBox::textColourId, c[10]);
    setColour (juce::ScrollBar::thumbColourId, c[41]);
    setColour (juce::ComboBox::textColourId, c[10]);
    setColour (juce::ResizableWindow::backgroundColourId, c[0]);
    setColour (juce::PopupMenu::backgroundColourId, c[1]);
}

void KDSettingsLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                  bool highlighted, bool down)
{
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    const auto s = 0.05f * h;
    const auto corner = 0.15f * h;

    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (0.0f, 0.8f * h, w, 0.2f * h, corner);

    // The face is s shorter than the button and slides down by s when pressed. At h = 40 it covers
    // 0 to 38 at rest, showing 2 pixels of the black base, and 2 to 40 when down, hiding them. The
    // text is drawn inside the face so that it moves along.
    const juce::Rectangle<float> face { 0.0f, down ? s : 0.0f, w, h - s };
    g.setColour ((*colours)[highlighted || down ? 27 : 28]);
    g.fillRoundedRectangle (face, corner);

    g.setColour ((*colours)[30]);
    g.setFont ((*fonts)[1].withHeight (0.55f * h));
    g.drawText (button.getButtonText(), face, juce::Justification::centred, true);
}

void KDSettingsLookAndFeel::drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool)
{
    // The background already drew the text.
}

void KDSettingsLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    // Pressed takes precedence over hovered, since a pressed button is usually hovered as well.
    g.setColour ((*colours)[down ? 42 : (highlighted ? 43 : 44)].withAlpha (0.4f));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 0.15f * h);

    g.setColour ((*colours)[button.isEnabled() ? 10 : 11]);
    g.setFont ((*fonts)[3].withHeight (0.6f * h));
    g.drawText (button.getButtonText(), juce::Rectangle<float> (w, h), juce::Justification::centred, true);
}

void KDSettingsLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component&, float x, float y, float w, float h,
                                         bool ticked, bool, bool, bool)
{
    const auto e = 0.12f * h;
    const juce::Rectangle<float> box { x + e, y + e, w - 2.0f * e, h - 2.0f * e };
    g.setColour ((*colours)[10]);

    if (ticked)
    {
        g.fillRoundedRectangle (box, 0.05f * h);
        return;
    }

    const auto t = 0.07f * h;
    // A stroke is centred on its path, so the box shrinks by half the thickness; the outline's
    // outer edge then matches the filled box.
    g.drawRoundedRectangle (box.reduced (0.5f * t), 0.05f * h, t);
}

void KDSettingsLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (juce::Colours::black);
    g.fillRect (0, 0, width, height);
}

void KDSettingsLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool, bool,
                                               bool isHighlighted, bool isTicked, bool, const juce::String& text,
                                               const juce::String&, const juce::Drawable*, const juce::Colour*)
{
    g.setColour ((*colours)[isHighlighted ? 3 : 1]);
    g.fillRect (area);

    const auto ih = (float) area.getHeight();
    auto font = (*fonts)[3].withHeight (0.72f * ih);
    if (isTicked)
        font = font.boldened();
    g.setFont (font);
    g.setColour ((*colours)[10].withAlpha (isTicked || isHighlighted ? 1.0f : 0.65f));

    // Truncation keeps the text box at least as tall as the font: an item 25 high has a font of
    // 18, f = 3 and a box of 19. The jmax calls below stop very small items from giving a negative
    // size.
    const auto f = (int) ((ih - 0.72f * ih) / 2.0f);
    g.drawText (text, area.getX() + 6, area.getY() + f, juce::jmax (0, area.getWidth() - 12),
                juce::jmax (0, area.getHeight() - 2 * f), juce::Justification::centredLeft, true);
}

juce::Font KDSettingsLookAndFeel::getPopupMenuFont()
{
    // JUCE's default item sizing measures with this font, while drawPopupMenuItem scales its text
    // to the height the item ends up with.
    return (*fonts)[2].withHeight (15.0f);
}

void KDSettingsLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                          juce::ComboBox& box)
{
    const auto w = (float) width, h = (float) height;
    const auto open = box.isPopupActive();

    // Passing true makes the pointer count as over the box when it is over a child, such as the
    // text label.
    g.setColour ((*colours)[open || box.isMouseOver (true) ? 3 : 1]);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 0.05f * h);

    const auto a = 0.22f * h;
    const auto top = (h - a) / 2.0f;
    const auto l = 2.1f * a;
    // The chevron is l wide and keeps 0.8 l free on its right. With w = 200 and h = 30, l is 13.86
    // and the chevron runs from about 175 to 189.
    const auto x0 = w - 1.8f * l;

    juce::Path chevron;
    // y grows downwards, so the open box gets a chevron pointing up and the closed one a chevron
    // pointing down.
    if (open)
    {
        chevron.startNewSubPath (x0, top + a);
        chevron.lineTo (x0 + 0.5f * l, top);
        chevron.lineTo (x0 + l, top + a);
    }
    else
    {
        chevron.startNewSubPath (x0, top);
        chevron.lineTo (x0 + 0.5f * l, top + a);
        chevron.lineTo (x0 + l, top);
    }

    g.setColour ((*colours)[10]);
    g.strokePath (chevron, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Font KDSettingsLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return (*fonts)[2].withHeight (0.72f * (float) box.getHeight());
}

void KDSettingsLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The width leaves room on the right for the chevron, which drawComboBox paints on the box
    // itself.
    label.setBounds (1, 1, box.getWidth() - 30, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
    // Clicks pass through the label to the combo box, so pressing the text opens the menu too.
    label.setInterceptsMouseClicks (false, false);
}

void KDSettingsLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    juce::LookAndFeel_V4::drawLabel (g, label);
}

int KDSettingsLookAndFeel::litLevelBars (float level) noexcept
{
    // Level 0 gives n = 0 and one lit bar, 0.4 gives n = 3 and four bars, and 1 gives n = 7,
    // capped at seven. A level of -0.1 rounds to -1 and lights none.
    const auto n = juce::roundToInt (7.0f * level);
    return n < 0 ? 0 : juce::jmin (7, n + 1);
}

void KDSettingsLookAndFeel::drawLevelMeter (juce::Graphics& g, int width, int height, float level)
{
    const auto w = (float) width, h = (float) height;
    const auto d = 0.1f * w;
    const auto lit = litLevelBars (level);

    for (int i = 0; i < 7; ++i)
    {
        g.setColour ((*colours)[i < lit ? 40 : 39]);
        // Seven bars of 0.1 w leave 0.3 w for six gaps. At w = 100 the bars start every 15 pixels
        // and the last one ends exactly at 100.
        g.fillRoundedRectangle ((float) i * ((w - 7.0f * d) / 6.0f + d), 0.0f, d, h, 0.05f * h);
    }
}

//==============================================================================
void KDSettingsTickToggleButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto r = floatBounds;
    const auto corner = 0.05f * r.getHeight();
    g.setColour ((*colours)[10]);

    if (getToggleState())
    {
        g.fillRoundedRectangle (r, corner);
        return;
    }

    const auto t = 0.07f * r.getHeight();
    // Inset by half the stroke, as in drawTickBox, but the box fills the whole float bounds
    // without a margin.
    g.drawRoundedRectangle (r.reduced (0.5f * t), corner, t);
}

//==============================================================================
void KDSettingsTabButton::paintButton (juce::Graphics& g, bool, bool)
{
    g.setColour ((*colours)[getToggleState() ? 8 : 0]);
    g.fillRect (floatBounds);
    // The text comes last because the fill above covers the whole tab.
    drawTabText (g);
}

void KDSettingsTabButton::drawBand (juce::Graphics& g, const juce::String& bandText, float centreFactor)
{
    const auto r = floatBounds;
    const auto bandHeight = 0.28f * r.getHeight();
    g.setColour ((*colours)[10]);
    g.setFont ((*fonts)[2].withHeight (bandHeight));
    g.drawText (bandText, (int) r.getX(), (int) (r.getY() + centreFactor * r.getHeight() - 0.5f * bandHeight),
                (int) r.getWidth(), (int) bandHeight, juce::Justification::centred, true);
}

void KDInOutTabButton::drawTabText (juce::Graphics& g)
{
    // The two bands do not overlap: in a tab 100 high, "Input" covers about 21 to 49 and "Output"
    // about 51 to 79.
    drawBand (g, "Input", 0.35f);
    drawBand (g, "Output", 0.65f);
}

void KDPreferencesTabButton::drawTabText (juce::Graphics& g)
{
    drawBand (g, "Settings", 0.5f);
}
