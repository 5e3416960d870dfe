/*
 * Builds a popup card around one hosted component that the wrapper owns, and paints both the card
 * and its image close button. Painting and both layout methods start from the same rectangle, the
 * wrapper's float bounds less the margin, so card, content and button scale together. The
 * content's height and the button's size follow that rectangle's width, while the card's inset and
 * corners follow its height.
 */
#include "modules/KD_core/tools/PopupWrapper.h"
#include "modules/KD_core/ui/ImageAssets.h"

QuitButton::QuitButton() : image (loadResourceImage ("Delete_button_51x51_png"))
{
}

void QuitButton::paintButton (juce::Graphics& g, bool, bool)
{
    if (! image.isValid())
        return;

    const auto b = floatBounds;
    const auto inset = 0.1f * b.getHeight();
    g.drawImage (image, b.reduced (inset), juce::RectanglePlacement::centred);
}

PopupWrapper::PopupWrapper (std::unique_ptr<juce::Component> contentToHost) : content (std::move (contentToHost))
{
    drawLogo = false;
    if (content != nullptr)
        addAndMakeVisible (*content);

    setQuitButton (new QuitButton());
    // Without JUCE's clipping, paint() itself must stay inside the component's bounds.
    setPaintingIsUnclipped (true);
}

PopupWrapper::~PopupWrapper()
{
    // the hosted component goes first: it may refer to what the wrapper shares
    if (content != nullptr)
        removeChildComponent (content.get());
    content.reset();
}

void PopupWrapper::mouseDown (const juce::MouseEvent& e)
{
    // only a press on the card itself closes; children handle their own presses
    if (e.eventComponent == this && e.originalComponent == this)
        closeWindow();
}

juce::Rectangle<float> PopupWrapper::getContentArea() const
{
    const auto m = margin;
    // A margin wider than half the popup gives an empty area, not a negative size: width 30 with
    // margin 20 yields 0, not -10.
    return { floatBounds.getX() + m, floatBounds.getY() + m, juce::jmax (0.0f, floatBounds.getWidth() - 2.0f * m),
             juce::jmax (0.0f, floatBounds.getHeight() - 2.0f * m) };
}

void PopupWrapper::paint (juce::Graphics& g)
{
    if (! drawBackground)
        return;

    const auto area = getContentArea();
    contentArea = area;
    const auto h = area.getHeight();
    const auto m = 0.01f * h;
    const auto card = area.reduced (m);
    const auto corner = juce::jmax (0.0f, h - 2.0f * m) * 0.015f;

    g.setColour ((*popupColors)[0]);
    g.fillRoundedRectangle (card, corner);

    // One pixel thick at most, thinner once the area is under 100 high; insetting by half of it
    // keeps the stroke within the card's edge.
    const auto t = juce::jmin (1.0f, 0.01f * h);
    const auto outline = juce::Rectangle<float> (card.getX() + 0.5f * t, card.getY() + 0.5f * t,
                                                 juce::jmax (0.0f, card.getWidth() - t), juce::jmax (0.0f, card.getHeight() - t));
    g.setColour ((*metronomeColours)[41]);
    g.drawRoundedRectangle (outline, corner, t);
}

void PopupWrapper::layoutComponents()
{
    const auto area = getContentArea();
    contentArea = area;
    if (content == nullptr)
        return;

    // At the default ratio, an area 400 wide gives a strip 40 high along its bottom.
    const auto ch = contentHeightRatio * area.getWidth();
    const auto bounds = juce::Rectangle<float> (area.getX(), area.getBottom() - ch, area.getWidth(), ch);

    // Float positioning keeps fractions; a plain component gets whole pixels, rounded outwards.
    if (auto* placed = dynamic_cast<FloatPrecisionPositioner*> (content.get()))
        placed->setFloatBounds (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight());
    else
        content->setBounds (bounds.getSmallestIntegerContainer());
}

void PopupWrapper::layoutQuitButton()
{
    if (quitButton == nullptr)
        return;

    const auto area = getContentArea();
    // With the defaults and a width of 400, the side is 24 and the offsets from the top right
    // corner are 12 and 4.32.
    const auto s = quitSizeFactor * area.getWidth();
    quitButton->setFloatBounds (area.getRight() + quitOffsetX * s, area.getY() + quitOffsetY * s, s, s);
}
