#pragma once

#include "app/UserNotices.h"
#include "modules/KD_core/ui/KDPopupWindow.h"

namespace kd
{
/*  Shows the board's waiting messages over the window's content, one at a time:
    the product's message card with the text and an "OK" button over a
    dimming veil. "OK" shows the next message, or hides the view when none is
    left. Invisible (and so out of the mouse's way) while nothing waits.

    The card is modal for the keyboard too: while it is shown it takes the
    focus from the controls it covers, Return, Space and Escape answer it as
    "OK" does, and Tab stays on it. When the last message is answered,
    onLastAnswered hands the focus back (the owner puts it where it belongs).

    The owner keeps it over the whole content and in front. Message thread. */
class UserNoticeView : public juce::Component,
                       private UserNotices::Listener,
                       private juce::FocusChangeListener
{
public:
    explicit UserNoticeView (UserNotices& board);
    ~UserNoticeView() override;

    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;

    // Takes the next waiting message, or hides the view when none waits.
    void showNext();

    juce::String getShownText() const { return card.messageLabel.getText(); }
    juce::Button& getOkButton() noexcept { return card.okButton; }
    // The message card: the product's message popup, its text wrapped.
    UnidialInfoPopupWindow& getCard() noexcept { return card; }

    // Called once the last waiting message is answered while the keyboard
    // focus was on the card.
    std::function<void()> onLastAnswered;

private:
    void userNoticePosted() override;
    void userNoticePostedInFront (const juce::String& topic) override;
    void userNoticeWithdrawn (const juce::String& topic) override;
    void globalFocusChanged (juce::Component* focused) override;
    void takeFocusFromCoveredControl();

    UserNotices& board;
    juce::String shownTopic;
    IlvaraBackgroundVeil veil;
    UnidialInfoPopupWindow card { "" };

    JUCE_DECLARE_NON_COPYABLE (UserNoticeView)
};
} // namespace kd
