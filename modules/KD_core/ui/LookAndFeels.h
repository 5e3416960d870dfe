/*
 * Paints JUCE widgets in a palette given as template argument: one class covers the general
 * controls, the other a combo box of which just the popup menu is seen. Sizes are fractions of the
 * widget's height or width, so the drawing scales with the editor. For the popup list, the options
 * step runs first: it reads the editor size through callbacks and stores menuScale, which item
 * measuring and drawing then use. Palette and fonts are shared objects, addressed by index.
 */
#pragma once

#include "modules/KD_core/ui/FontSets.h"
#include "modules/KD_core/ui/ImageAssets.h"
#include "modules/KD_core/ui/Palettes.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <functional>

// Shortens text in place to fit maxWidth by cutting its middle out and putting
// "..." there, two characters more per try; ends at "..." when nothing else fits
// (a width of 0 or less included).
void fitTextWithEllipsis (juce::String& text, const juce::Font& font, float maxWidth);

namespace kd
{
// Index of the last lit bar of the seven-bar level meter: 7 x level rounded
// half to even; negative means none.
inline int litMeterBars (float level) noexcept
{
    // A level of 0.5 gives 3.5, which goes to the even 4, so five bars are lit; 1.0 gives 7,
    // limited to index 6. NaN and infinite levels both end at -1.
    const auto n = std::nearbyint (7.0 * (double) level);
    return std::isfinite (n) ? (int) juce::jlimit (-1.0, 6.0, n) : -1;
}

// Width and scale of the cabinet list's menu for an editor width.
struct MenuGeometry
{
    float preferredWidth = 0.0f; // 0.37 of the editor
    float menuWidth = 0.0f;      // never above 0.9 of the editor, at least 300 when there is room
    float menuScale = 1.0f;      // menuWidth / preferredWidth; 1 for an empty editor
};
MenuGeometry menuGeometryFor (float editorWidth);

// The chevron factor of sub-menu items for a menu scale.
float chevronFactor (float menuScale);
} // namespace kd

// The look of the standard JUCE widgets in the product's colours; the product
// editor installs it as the default look-and-feel.
template <typename Colors>
class BaseLookAndFeel : public juce::LookAndFeel_V4
{
public:
    BaseLookAndFeel()
    {
        // Members are initialised before the constructor body, so the palette can be read here
        // although it is declared at the end of the class.
        const auto& c = *colors;
        setColour (juce::Label::textColourId, c[71]);
        setColour (juce::ListBox::backgroundColourId, c[0]);
        setColour (juce::ListBox::outlineColourId, c[0]);
        setColour (juce::ListBox::textColourId, c[71]);
        setColour (juce::ScrollBar::thumbColourId, c[56]);
        setColour (juce::ComboBox::textColourId, c[71]);
        setColour (juce::ResizableWindow::backgroundColourId, c[0]);
        setColour (juce::PopupMenu::backgroundColourId, c[3]);
    }

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted, bool down) override
    {
        const auto& c = *colors;
        const auto w = (float) button.getWidth(), h = (float) button.getHeight();
        // Pressed wins over hovered, since a pressed button is normally hovered as well.
        g.setColour (down ? c[29] : highlighted ? c[30] : c[31]);
        g.fillRoundedRectangle (0.0f, 0.0f, w, h, 0.15f * h);

        g.setColour (c[33]);
        g.setFont ((*fonts)[1].withHeight (0.55f * h));
        // The caption is the component's name, not its button text, so setButtonText alone does
        // not change what is shown.
        g.drawText (button.getName(), juce::Rectangle<float> (w, h), juce::Justification::centred, true);
    }

    // Left empty because drawButtonBackground has already drawn the caption; the inherited version
    // would print the button text over it.
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override {}

    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down) override
    {
        const auto& c = *colors;
        const auto w = (float) button.getWidth(), h = (float) button.getHeight();
        // The fill follows press and hover and the text follows the enabled state; the toggle
        // state plays no part in this drawing.
        g.setColour ((down ? c[9] : highlighted ? c[10] : c[11]).withAlpha (0.4f));
        g.fillRoundedRectangle (0.0f, 0.0f, w, h, 0.15f * h);

        g.setColour (button.isEnabled() ? c[71] : c[73]);
        g.setFont ((*fonts)[3].withHeight (0.6f * h));
        g.drawText (button.getName(), juce::Rectangle<float> (w, h), juce::Justification::centred, true);
    }

    void drawTickBox (juce::Graphics& g, juce::Component&, float x, float y, float w, float h, bool ticked, bool, bool, bool) override
    {
        const auto e = 0.12f * h, corner = 0.05f * h;
        g.setColour ((*colors)[71]);
        if (ticked)
        {
            g.fillRoundedRectangle (x + e, y + e, w - 2.0f * e, h - 2.0f * e, corner);
            return;
        }
        const auto t = 0.07f * h;
        // The stroke is centred on its path, so moving it in by t / 2 puts its outer edge where
        // the ticked box's edge lies. At h = 20 the box starts at 2.4, and a 1.4 thick line is
        // centred at 3.1.
        g.drawRoundedRectangle (x + e + t / 2.0f, y + e + t / 2.0f, w - 2.0f * e - t, h - 2.0f * e - t, corner, t);
    }

    void fillTextEditorBackground (juce::Graphics& g, int, int height, juce::TextEditor& editor) override
    {
        // The editor of this name gets no fill, so whatever lies behind it stays visible. The
        // match is exact, and renaming that component would give it a black box.
        if (editor.getName() == "pitchValueEditor")
            return;
        g.setColour (juce::Colours::black);
        g.fillRoundedRectangle (editor.getLocalBounds().toFloat(), 0.06f * (float) height);
    }

    // Empty so that the inherited outline and focus frame are not drawn.
    void drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) override {}

    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool, bool, bool isHighlighted, bool isTicked, bool,
                            const juce::String& text, const juce::String&, const juce::Drawable*, const juce::Colour*) override
    {
        const auto& c = *colors;
        const auto w = (float) area.getWidth(), h = (float) area.getHeight();
        // Hovered and ticked items look the same here.
        const bool marked = isHighlighted || isTicked;
        g.setColour (marked ? c[2] : c[3]);
        g.fillRect (area);

        const auto textColour = marked ? c[71] : c[71].withAlpha (0.65f);
        auto shown = text;
        // The text itself decides, not the sub-menu flag: an item containing "category" in lower
        // case gets a chevron and shows just the part before its first underscore, so
        // "Clean_category" reads "Clean". Without an underscore the whole text stays.
        if (text.contains ("category"))
        {
            shown = text.upToFirstOccurrenceOf ("_", false, false);
            // At h = 20 the chevron is 6 high and 3.6 wide, and its tip points right, 2.88 from
            // the item's right edge.
            const auto a = 0.3f * h, b = 0.6f * a;
            juce::Path chevron;
            chevron.startNewSubPath ((float) area.getX() + w - 1.8f * b, (float) area.getY() + (h - a) / 2.0f);
            chevron.lineTo ((float) area.getX() + w - 0.8f * b, (float) area.getY() + h / 2.0f);
            chevron.lineTo ((float) area.getX() + w - 1.8f * b, (float) area.getY() + (h + a) / 2.0f);
            g.setColour (textColour);
            g.strokePath (chevron, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }

        g.setColour (textColour);
        g.setFont ((*fonts)[3].withHeight (0.5f * h));
        // The inset is at most half of each side, so a tiny item cannot produce a negative
        // rectangle.
        g.drawText (shown, area.toFloat().reduced (juce::jmin (2.0f, w / 2.0f), juce::jmin (2.0f, h / 2.0f)),
                    juce::Justification::centred, true);
    }

    juce::Font getPopupMenuFont() override { return (*fonts)[2].withHeight (15.0f); }

    void drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box) override
    {
        const auto& c = *colors;
        const auto w = (float) width, h = (float) height;
        // The true counts the mouse over the box's child components too, such as its text label;
        // without it the highlight would drop out there.
        g.setColour ((box.isMouseOver (true) || box.isPopupActive()) ? c[2] : c[0]);
        g.fillRoundedRectangle (0.0f, 0.0f, w, h, 0.05f * h);

        // At h = 30 the arrow is 6.6 high and 13.86 wide, which leaves 0.8 of its width free on
        // the right. It points up while the popup is open and down while it is closed.
        const auto s = 0.22f * h, a = 2.1f * s, x0 = w - 1.8f * a;
        const auto top = (h - s) / 2.0f, bottom = top + s;
        juce::Path arrow;
        if (box.isPopupActive())
        {
            arrow.startNewSubPath (x0, bottom);
            arrow.lineTo (x0 + a / 2.0f, top);
            arrow.lineTo (x0 + a, bottom);
        }
        else
        {
            arrow.startNewSubPath (x0, top);
            arrow.lineTo (x0 + a / 2.0f, bottom);
            arrow.lineTo (x0 + a, top);
        }
        g.setColour (c[71]);
        g.strokePath (arrow, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    juce::Font getComboBoxFont (juce::ComboBox& box) override { return (*fonts)[2].withHeight (0.72f * (float) box.getHeight()); }

    void drawLevelMeter (juce::Graphics& g, int width, int height, float level) override
    {
        const auto& c = *colors;
        const auto w = (float) width, h = (float) height;
        const auto n = kd::litMeterBars (level);
        const auto barWidth = 0.1f * w;
        // Six gaps share what seven bars leave over: at w = 100 the bars are 10 wide and start 15
        // apart, so the last one runs from 90 to 100 and ends flush with the edge.
        const auto step = (w - 7.0f * barWidth) / 6.0f + barWidth;
        for (int i = 0; i < 7; ++i)
        {
            g.setColour (n >= 0 && i <= n ? c[59] : c[58]);
            g.fillRoundedRectangle ((float) i * step, 0.0f, barWidth, h, 0.05f * h);
        }
    }

protected:
    // One instance is shared by the holders of such a pointer and lives as long as at least one of
    // them does.
    juce::SharedResourcePointer<OrvixFonts> fonts;
    juce::SharedResourcePointer<Colors> colors;
};

// The look of the cabinet menu's impulse-response list: a combo box that draws
// nothing itself; only its popup menu shows, over a background picture, with
// the current entry marked and long names shortened.
template <typename Colors>
class MicSelectorLookAndFeel : public juce::LookAndFeel_V4
{
public:
    MicSelectorLookAndFeel()
    {
        const auto& c = *colors;
        setColour (juce::Label::textColourId, c[71]);
        setColour (juce::ComboBox::textColourId, c[71]);
        setColour (juce::PopupMenu::backgroundColourId, c[3]);
    }

    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override
    {
        const auto& c = *colors;
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        // The plain fill comes first, so the menu still has a background when the picture is not
        // available.
        g.fillAll (c[3]);
        const auto background = getOrvixImage ("popup_background");
        if (background.isValid())
            g.drawImage (background, juce::Rectangle<float> ((float) width, (float) height), juce::RectanglePlacement::stretchToFit);
        g.setColour (c[8]);
        g.drawRect (1, 1, width - 2, height - 2, 1);
    }

    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool, bool, bool isHighlighted, bool isTicked,
                            bool hasSubMenu, const juce::String& text, const juce::String&, const juce::Drawable*, const juce::Colour*) override
    {
        const auto& c = *colors;
        const auto w = (float) area.getWidth(), h = (float) area.getHeight();
        // setOrigin below moves the coordinate system to the item's corner; this restores it on
        // each way out, the early return included.
        const juce::Graphics::ScopedSaveState save (g);
        g.setOrigin (area.getPosition());

        // A ticked item already stands out by its font and colour, so hovering adds nothing to it
        // unless it opens a sub-menu.
        if (isHighlighted && (! isTicked || hasSubMenu))
        {
            const juce::Rectangle<float> highlight (2.0f, 0.0f, w - 4.0f, h);
            // The opaque coat hides the background picture, so the translucent one above it has
            // the same tint wherever the item lies.
            g.setColour (c[3]);
            g.fillRoundedRectangle (highlight, 0.05f * h);
            g.setColour (c[10].withAlpha (0.8f));
            g.fillRoundedRectangle (highlight, 0.05f * h);
        }

        // The list marks its current file with a trailing "*": that entry is
        // drawn as the current one (white, bold) without the "*", whatever item
        // the combo box has ticked (a restored state rebuilds the list with
        // nothing ticked).
        auto label = text;
        // The emptiness test comes before the look at the last character. "Room.wav*" is drawn as
        // "Room.wav", while a sub-menu's title keeps its asterisk.
        const bool markedCurrent = ! hasSubMenu && label.isNotEmpty() && label.getLastCharacter() == '*';
        if (markedCurrent)
            label = label.dropLastCharacters (1);

        const bool current = isTicked || markedCurrent;
        // An empty callback counts as false; calling it unchecked would throw.
        const bool bright = brightItemText ? brightItemText() : false;
        const auto font = (current ? (*fonts)[0] : (*fonts)[2]).withHeight (0.58f * h);
        g.setColour (current || bright ? juce::Colours::white : c[65].withAlpha (0.5f));
        g.setFont (font);
        // w - h is also the width of the text area below, which keeps h / 2 free on either side.
        // The font must be the one set above, or the measured width would not match the drawn one.
        fitTextWithEllipsis (label, font, w - h);

        const juce::Rectangle<float> textArea (h / 2.0f, 0.0f, juce::jmax (0.0f, w - h), h);
        if (! hasSubMenu)
        {
            g.drawText (label, textArea, juce::Justification::centredLeft, true);
            return;
        }

        g.drawText (text, textArea, juce::Justification::centred, true);
        const auto k = kd::chevronFactor (menuScale);
        // The chevron factor holds back growth in scaled menus: a is 0.4 h at a scale of 1 and
        // about 0.39 h at 1.45. At h = 20 and scale 1, a is 8, b 5.6 and cc 12.32, so the tip
        // points left at 12.32 and the open ends lie at 17.92.
        const auto a = 0.4f * h * menuScale * k, b = 0.7f * a, cc = 2.2f * b, y0 = (h - a) / 2.0f;
        juce::Path chevron;
        chevron.startNewSubPath (b + cc, y0);
        chevron.lineTo (cc, y0 + a / 2.0f);
        chevron.lineTo (b + cc, y0 + a);
        // White when exactly one of the two flags is set, grey when both or neither are.
        g.setColour (bright == isHighlighted ? juce::Colour (180, 180, 180) : juce::Colours::white);
        g.strokePath (chevron, juce::PathStrokeType (0.08f * h, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    void drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String&) override
    {
        // The title is not drawn; a section header serves as a plain coloured bar.
        g.setColour ((*colors)[7]);
        g.fillRect (area);
    }

    juce::Font getPopupMenuFont() override { return (*fonts)[2].withHeight (12.0f); }

    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight, int& idealWidth,
                                    int& idealHeight) override
    {
        if (isSeparator)
        {
            idealWidth = 50;
            // A tenth of the standard height in whole pixels: 25 gives 2. Without a standard
            // height it is 10.
            idealHeight = standardMenuItemHeight >= 1 ? standardMenuItemHeight / 10 : 10;
            return;
        }

        auto font = getPopupMenuFont().withHeight (itemFontHeight);
        // Leaves room for line spacing: a standard height of 13 limits the font to 10, so the
        // default 12 is reduced.
        if (standardMenuItemHeight >= 1 && font.getHeight() > (float) standardMenuItemHeight / 1.3f)
            font.setHeight ((float) standardMenuItemHeight / 1.3f);

        // Long names are measured as their first and last 14 characters around the dots, so one
        // long file name cannot stretch the menu. This affects the width alone; drawPopupMenuItem
        // shortens what is shown to the space it really gets.
        const auto measured = text.length() > 30 ? text.substring (0, 14) + "..." + text.substring (text.length() - 14) : text;
        const auto base = standardMenuItemHeight >= 1 ? (float) standardMenuItemHeight : font.getHeight() * 1.3f;
        // Relies on the menuScale stored by getOptionsForComboBoxPopupMenu for this opening. A
        // base of 20 at a scale of 1.35 gives 27.
        idealHeight = juce::roundToInt (base * menuScale);
        // Text measuring 100 in an item 27 high asks for 150 + 54 = 204. The height is used after
        // scaling, because the margins in drawPopupMenuItem grow with it.
        idealWidth = (int) (font.getStringWidthFloat (measured) * 1.5f + 2.0f * (float) idealHeight);

        // An ordinary entry with this text, in upper or lower case, collapses to a thin strip: a
        // 12 high font gives 1 pixel. It keeps the width worked out above.
        if (text.equalsIgnoreCase ("SEPARATOR"))
            idealHeight = (int) (font.getHeight() * 0.1f);
    }

    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options& options) override
    {
        // Makes the menu a child of the plug-in editor that holds the combo box. Outside an editor
        // the result is null and the menu gets a window of its own. A parent set explicitly in the
        // options skips this and goes to the base class.
        if (options.getParentComponent() == nullptr)
            if (auto* target = options.getTargetComponent())
                return target->findParentComponentOfClass<juce::AudioProcessorEditor>();
        return juce::LookAndFeel_V2::getParentComponentForMenuOptions (options);
    }

    void drawComboBox (juce::Graphics& g, int, int, bool, int, int, int, int, juce::ComboBox&) override
    {
        // Paints nothing, so the closed box stays invisible although it still takes clicks.
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    }

    juce::Font getComboBoxFont (juce::ComboBox& box) override { return (*fonts)[2].withHeight (0.6f * (float) box.getHeight()); }

    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override
    {
        const auto bw = box.getWidth(), bh = box.getHeight();
        // A box of 200 x 30 gives a label 140 wide, starting at 30. The label is transparent but
        // needs its real height, from which the menu's item height is derived.
        label.setBounds (bh, 0, bw - 2 * bh, bh);
        label.setFont (getComboBoxFont (box));
        label.setAlpha (0.0f); // the list shows only its menu
    }

    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label) override
    {
        // Both callbacks may be empty. A width of 0 leads to a scale of 1, so the items keep
        // usable heights.
        const auto editorWidth = getEditorWidth ? (float) getEditorWidth() : 0.0f;
        const auto editorHeight = getEditorHeight ? (float) getEditorHeight() : 0.0f;
        const auto geometry = kd::menuGeometryFor (editorWidth);
        // Stored before the menu is built, because measuring and drawing its items read it.
        menuScale = geometry.menuScale;

        const auto screen = box.getScreenPosition();
        // A menu wider than preferred moves left by the excess, so its right edge keeps its place:
        // at an editor width of 600 it is 300 instead of 222 wide and starts 78 further left.
        const auto x = (float) screen.x - std::trunc (0.47f * editorHeight) + geometry.preferredWidth - geometry.menuWidth;
        const auto y = (float) screen.y - std::trunc (0.02f * editorHeight);

        // The item height is 0.86 of the label's, cut to whole pixels: 30 gives 25.
        // getIdealPopupMenuItemSize receives it as the standard height and applies menuScale
        // there, so it must not be scaled here as well.
        return juce::PopupMenu::Options()
            .withItemThatMustBeVisible (box.getNumItems() - 1)
            .withInitiallySelectedItem (box.getSelectedId())
            .withTargetComponent (&box)
            .withStandardItemHeight ((int) (0.86f * (float) label.getHeight()))
            .withMinimumWidth (box.getWidth())
            .withMaximumNumColumns (3)
            .withTargetScreenArea ({ (int) x, (int) y, box.getWidth(), box.getHeight() });
    }

    void drawLabel (juce::Graphics& g, juce::Label& label) override
    {
        g.fillAll (label.findColour (juce::Label::backgroundColourId));
        g.setColour (label.findColour (juce::Label::textColourId));
        const auto font = getLabelFont (label);
        g.setFont (font);

        const auto area = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
        // The prefix is added while drawing, so getText() still returns the label's text without
        // it. The line count is how many font heights fit, at least one: an area 40 high with a 12
        // high font allows three.
        g.drawFittedText (labelPrefix + label.getText(), area, label.getJustificationType(),
                          juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())), label.getMinimumHorizontalScale());

        g.setColour (label.findColour (juce::Label::outlineColourId));
        g.drawRect (label.getLocalBounds());
    }

    // The owner replaces these callbacks; they are asked again at each opening, so a resized
    // editor is picked up without notice.
    std::function<int()> getEditorHeight = [] { return 0; };
    std::function<int()> getEditorWidth = [] { return 0; };
    // Asked for each item as it is drawn; true turns the item texts white.
    std::function<bool()> brightItemText = [] { return false; };
    float itemFontHeight = 12.0f;
    // Written by getOptionsForComboBoxPopupMenu; a value set from outside lasts until the next
    // opening.
    float menuScale = 1.0f;
    juce::String labelPrefix;

protected:
    juce::SharedResourcePointer<OrvixFonts> fonts;
    juce::SharedResourcePointer<Colors> colors;
};
