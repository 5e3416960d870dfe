#include "app/UserNoticeView.h"

namespace kd
{
UserNoticeView::Card::Card()
{
    drawLogo = false;
    quitButton->setVisible (false);

    message.setColour (juce::Label::textColourId, (*popupColors)[3]);
    message.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (message);
    addAndMakeVisible (okButton);
}

void UserNoticeView::Card::layoutComponents()
{
    const auto x = floatBounds.getX(), y = floatBounds.getY(), w = floatBounds.getWidth(), h = floatBounds.getHeight();

    // Up to five lines of text above the button, wrapped by the label.
    message.setFloatBounds (x + 0.08f * w, y + 0.1f * h, 0.84f * w, 0.56f * h);
    message.setFont ((*orvixFonts)[1].withHeight (0.1f * h));
    okButton.setFloatBoundsFromCentre (x + 0.5f * w, y + 0.8f * h, buttonWidth, buttonHeight);
}

//==============================================================================
UserNoticeView::UserNoticeView (UserNotices& boardToShow)
    : board (boardToShow)
{
    veil.alpha = 0.6f;
    addAndMakeVisible (veil);
    addAndMakeVisible (card);
    card.okButton.onClick = [this] { showNext(); };

    board.addListener (this);
    setVisible (false);
}

UserNoticeView::~UserNoticeView()
{
    board.removeListener (this);
}

void UserNoticeView::resized()
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    veil.setFloatBounds (0.0f, 0.0f, w, h);

    const auto cw = 0.5f * w, ch = juce::jmin (0.5f * cw, 0.8f * h);
    card.setFloatBounds (0.5f * (w - cw), 0.5f * (h - ch), cw, ch);
}

void UserNoticeView::showNext()
{
    const auto next = board.takeNext();

    shownTopic = next.topic;

    if (next.text.isEmpty())
    {
        setVisible (false);
        return;
    }

    juce::Logger::writeToLog ("Shown to the user: " + next.text);
    card.message.setText (next.text, juce::dontSendNotification);
    setVisible (true);
    toFront (false);
    resized();
}

void UserNoticeView::userNoticeWithdrawn (const juce::String& topic)
{
    if (isVisible() && topic == shownTopic)
        showNext();
}

void UserNoticeView::userNoticePosted()
{
    // A message arriving while another is shown waits its turn.
    if (! isVisible())
        showNext();
}
} // namespace kd
