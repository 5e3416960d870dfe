#include "app/UserNoticeView.h"

namespace kd
{
//==============================================================================
UserNoticeView::UserNoticeView (UserNotices& boardToShow)
    : board (boardToShow)
{
    veil.alpha = 0.6f;
    addAndMakeVisible (veil);
    addAndMakeVisible (card);
    card.messageLabel.setName ("user_notice");
    card.messageLabel.setColour (juce::Label::textColourId, (*card.popupColors)[3]);
    card.okButton.onClick = [this] { showNext(); };
    setWantsKeyboardFocus (true);

    board.addListener (this);
    juce::Desktop::getInstance().addFocusChangeListener (this);
    setVisible (false);
}

UserNoticeView::~UserNoticeView()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    board.removeListener (this);
}

void UserNoticeView::resized()
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    veil.setFloatBounds (0.0f, 0.0f, w, h);

    // The size of the editor's own messages; a long text grows it.
    card.placeCentred ({ w, h }, 0.6f * w, 0.35f * h);
}

void UserNoticeView::showNext()
{
    const auto next = board.takeNext();

    shownTopic = next.topic;

    if (next.text.isEmpty())
    {
        const auto hadFocus = hasKeyboardFocus (true);
        setVisible (false);

        if (hadFocus && onLastAnswered)
            onLastAnswered();
        return;
    }

    juce::Logger::writeToLog ("Shown to the user: " + next.text);
    card.messageLabel.setText (next.text, juce::dontSendNotification);
    setVisible (true);
    toFront (false);
    resized();

    takeFocusFromCoveredControl();
}

void UserNoticeView::takeFocusFromCoveredControl()
{
    // Keys meant for a control the card covers would act on it unseen: the
    // focus that lands on one (the window activated, where JUCE gives it back
    // to the control that had it last) comes to the card.
    if (! isVisible())
        return;

    if (auto* parent = getParentComponent())
        if (auto* focused = juce::Component::getCurrentlyFocusedComponent();
            focused != nullptr && focused != this && parent->isParentOf (focused) && ! isParentOf (focused))
            grabKeyboardFocus();
}

void UserNoticeView::globalFocusChanged (juce::Component*)
{
    takeFocusFromCoveredControl();
}

bool UserNoticeView::keyPressed (const juce::KeyPress& key)
{
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;

    if (key.isKeyCode (juce::KeyPress::returnKey) || key.isKeyCode (juce::KeyPress::spaceKey)
        || key.isKeyCode (juce::KeyPress::escapeKey))
    {
        showNext();
        return true;
    }

    // The only control is "OK": Tab has nowhere else to go while the card is up.
    return key.isKeyCode (juce::KeyPress::tabKey);
}

void UserNoticeView::userNoticeWithdrawn (const juce::String& topic)
{
    if (isVisible() && topic == shownTopic)
        showNext();
}

void UserNoticeView::userNoticePostedInFront (const juce::String& topic)
{
    // The answer to what the user just did comes at once; what it covers
    // (another topic's message, unanswered) is shown again after it.
    const auto covers = isVisible() && shownTopic != topic;
    const UserNotices::Notice covered { shownTopic, getShownText() };

    showNext();

    if (covers)
        board.putBack (covered);
}

void UserNoticeView::userNoticePosted()
{
    // A message arriving while another is shown waits its turn.
    if (! isVisible())
        showNext();
}
} // namespace kd
