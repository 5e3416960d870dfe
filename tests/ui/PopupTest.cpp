/*
 * Checks the popup window, its buttons, labels and veil, and the wrapping of message text. The
 * window tests first add the popup to a parent where there is one, then call setFloatBounds, and
 * read the sizes that the layout derived from the parent's height or from the popup's own. The
 * closing tests follow one protocol: a click hides the window, then onWindowClose runs once. The
 * remaining tests call paint and wrap functions directly, so their results can be compared with
 * numbers, pixels or a reference picture.
 */
#include "UiTestHelpers.h"

#include "modules/KD_core/ui/KDPopupWindow.h"

namespace
{
// Stands in for the surrounding editor; its height is the one dimension the cases vary.
struct Parent : juce::Component
{
    explicit Parent (int height) { setBounds (0, 0, 1000, height); }
};
} // namespace

TEST (KDPopupWindow, SizesFollowTheParentOrItsOwnHeightWithoutOne)
{
    struct Case
    {
        const char* name;
        int parentHeight; // 0: no parent
        float margin, corner, buttonHeight, buttonWidth, quitSide;
    };
    // The button height is 0.052 of the parent's height, 0.052 * 800 = 41.6, or of the popup's own
    // height without a parent, 0.052 * 400 = 20.8; the width is five times that. Margin and corner
    // are the same in both rows because they do not depend on the parent. The close button follows
    // another proportion in each case, so it is larger without a parent.
    const Case cases[] = {
        { "600 x 400 in a parent 800 high", 800, 4.0f, 5.88f, 41.6f, 208.0f, 18.4f },
        { "600 x 400 without a parent", 0, 4.0f, 5.88f, 20.8f, 104.0f, 24.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Without a parent in the case this is a component one pixel high that the popup is never
        // added to.
        Parent parent (juce::jmax (1, c.parentHeight));
        KDPopupWindow popup;
        if (c.parentHeight > 0)
            parent.addAndMakeVisible (popup);
        // Comes after the popup has its parent, because the sizes checked below depend on the
        // parent's height. The fractional origin shows that the layout keeps sub-pixel positions.
        popup.setFloatBounds (100.25f, 50.5f, 600.0f, 400.0f);

        EXPECT_NEAR (popup.margin, c.margin, 1e-4f);
        EXPECT_NEAR (popup.cornerSize, c.corner, 1e-4f);
        EXPECT_NEAR (popup.buttonHeight, c.buttonHeight, 1e-3f);
        EXPECT_NEAR (popup.buttonWidth, c.buttonWidth, 1e-3f);

        // The close button, relative to the popup's float origin.
        const auto& quit = *popup.quitButton;
        // A component sits at whole pixels and floatBounds holds its exact place inside them, so
        // the sum of both is the exact position in the popup. Taking off the popup's own offset
        // makes it relative to the card.
        const auto quitX = (float) quit.getX() + quit.floatBounds.getX() - popup.floatBounds.getX();
        const auto quitY = (float) quit.getY() + quit.floatBounds.getY() - popup.floatBounds.getY();
        EXPECT_NEAR (quit.floatBounds.getWidth(), c.quitSide, 1e-3f);
        // The button keeps 0.75 of its side free at the right and at the top. For a side of 18.4
        // it starts at 600 - 32.2 = 567.8 and ends at 586.2, which leaves 13.8.
        EXPECT_NEAR (quitX, 600.0f - 1.75f * c.quitSide, 1e-3f);
        EXPECT_NEAR (quitY, 0.75f * c.quitSide, 1e-3f);

        // The inner veil keeps the card's corner radius.
        EXPECT_FLOAT_EQ (popup.veil.cornerSize, popup.cornerSize);
        EXPECT_TRUE (popup.veil.fixedCornerSize);

        // Painting without a parent must not reach for one.
        kd::test::renderComponent (popup);
        EXPECT_EQ (popup.contentArea.getWidth(), 600.0f - 2.0f * c.margin);
    }
}

TEST (KDPopupWindow, CloseButtonHidesThenReportsOnceAndCarriesTheCloseTexts)
{
    kd::test::DesktopHost host (800, 600);
    KDPopupWindow popup;
    host.root().addAndMakeVisible (popup);
    popup.setFloatBounds (100.0f, 100.0f, 600.0f, 400.0f);

    int closes = 0;
    // Starts as true, so the check below passes only if the callback ran and found the popup
    // already hidden.
    bool visibleWhenReported = true;
    popup.onWindowClose = [&]
    {
        ++closes;
        visibleWhenReported = popup.isVisible();
    };

    auto& quit = *popup.quitButton;
    EXPECT_EQ (quit.getName(), "Close");
    EXPECT_EQ (quit.getDescription(), "Close Window");
    EXPECT_EQ (quit.getHelpText(), "Press to close the current window.");

    // The button's bounds are relative to the popup, while the host clicks in root coordinates,
    // hence the translation by the popup's position.
    host.click (quit.getBounds().translated (popup.getX(), popup.getY()).getCentre().toFloat());
    EXPECT_EQ (closes, 1);
    EXPECT_FALSE (visibleWhenReported);
    EXPECT_FALSE (popup.isVisible());

    // A replaced close button gets the same protocol and texts.
    popup.setVisible (true);
    // From here on the button is reached through popup.quitButton again, since the reference taken
    // above belongs to the button being replaced.
    popup.setQuitButton (new PopupQuitButton());
    EXPECT_EQ (popup.quitButton->getName(), "Close");
    popup.quitButton->triggerClick();
    // triggerClick only posts a message, so the click happens while messages are pumped. The count
    // goes to 2 because the first button already reported once; the 30 seconds are an upper limit,
    // not a fixed wait.
    kd::test::pumpMessagesUntil ([&] { return closes == 2; }, 30000);
    EXPECT_EQ (closes, 2);
}

TEST (KDPopupWindow, InfoPopupOkClosesAndVeilReportsPresses)
{
    kd::test::ScopedTestFonts fonts;
    UnidialInfoPopupWindow info ("Could not load the file");
    EXPECT_FALSE (info.drawLogo);
    EXPECT_FALSE (info.quitButton->isVisible());
    EXPECT_EQ (info.messageLabel.getText(), "Could not load the file");
    // This is the name a label gets from an empty text, so the message changes the label's text
    // but not its name.
    EXPECT_EQ (info.messageLabel.getName(), "_label");

    int closes = 0;
    info.onWindowClose = [&] { ++closes; };
    // Shown first, so that being hidden at the end is the work of the OK button.
    info.setVisible (true);
    info.okButton.triggerClick();
    kd::test::pumpMessagesUntil ([&] { return closes == 1; }, 30000);
    EXPECT_EQ (closes, 1);
    EXPECT_FALSE (info.isVisible());

    IlvaraBackgroundVeil veil;
    int presses = 0;
    veil.callbackOnMouseDown = [&] { ++presses; };
    // The event is built by hand and passed straight to the handler, so the veil needs neither a
    // window nor a size.
    veil.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &veil,
                                      &veil, juce::Time(), {}, juce::Time(), 1, false));
    EXPECT_EQ (presses, 1);
}

TEST (IlvaraLabel, NamesComeFromTheText)
{
    struct Case
    {
        juce::String text, name;
    };
    // The name is the text in lower case with "_label" appended; spaces and punctuation stay, and
    // an empty text leaves the suffix alone.
    const Case cases[] = { { "Save recording", "save recording_label" }, { "Format:", "format:_label" }, { "", "_label" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        IlvaraLabel label (c.text, juce::Justification::centred);
        EXPECT_EQ (label.getName(), c.name);
        EXPECT_EQ (label.getText(), c.text);
        EXPECT_EQ (label.getJustificationType(), juce::Justification::centred);
    }
    // Here the name is given explicitly and is taken as it is, without lower-casing or suffix.
    UnidialLabel in ("inLabel", "IN", juce::Justification::right);
    EXPECT_EQ (in.getName(), "inLabel");
}

TEST (KDPopupButton, SchemesTakeTheirColoursAndTheFaceSinksWhenPressed)
{
    juce::SharedResourcePointer<KDPopupColors> colours;
    // Schemes 0 to 2 are valid and take five colours each from index 10 on, so scheme 2 uses 20 to
    // 24. The values -1 and 3 lie just outside on either side and must give transparent colours
    // instead of reading neighbouring entries.
    for (int scheme = -1; scheme <= 3; ++scheme)
    {
        SCOPED_TRACE (scheme);
        KDPopupButton button ("ok", scheme);
        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ (button.colours[i],
                       juce::isPositiveAndBelow (scheme, 3) ? (*colours)[10 + 5 * (size_t) scheme + i] : juce::Colours::transparentBlack);
    }

    KDPopupButton button ("ok", 0);
    button.setFloatBounds (0.0f, 0.0f, 200.0f, 100.0f);
    juce::Image image (juce::Image::ARGB, 200, 100, true);
    juce::Graphics g (image);
    // The last argument is the pressed state. At rest the face covers y = 0 to 97 and leaves three
    // pixels of lip, so row 98 is lip; pressed, the face moves down by those three pixels to 3 to
    // 100 and covers row 98.
    button.paintButton (g, false, false);
    EXPECT_FLOAT_EQ (button.faceArea.getY(), 0.0f);
    EXPECT_FLOAT_EQ (button.faceArea.getHeight(), 97.0f);
    EXPECT_EQ (image.getPixelAt (100, 98), juce::Colours::black) << "the dark lip shows under the face at rest";

    button.paintButton (g, false, true);
    EXPECT_FLOAT_EQ (button.faceArea.getY(), 3.0f);
    EXPECT_EQ (image.getPixelAt (100, 98), (*colours)[10]) << "pressed, the face covers the lip";
}

TEST (PopupPictures, CardWithButtons)
{
    kd::test::ScopedTestFonts fonts;
    juce::Component parent;
    parent.setBounds (0, 0, 480, 400);
    struct Card : KDPopupWindow
    {
        Card()
        {
            addAndMakeVisible (save);
            addAndMakeVisible (discard);
            addAndMakeVisible (disabled);
            disabled.setEnabled (false);
            drawLogo = false;
        }
        // Places the buttons from the card's float origin, using the button sizes the base class
        // has worked out. With the parent 400 high these are 20.8 by 104, so each button is 0.6 *
        // 104 = 62.4 wide.
        void layoutComponents() override
        {
            const auto x = floatBounds.getX(), y = floatBounds.getY();
            save.setFloatBounds (x + 20.3f, y + 60.0f, buttonWidth * 0.6f, buttonHeight);
            discard.setFloatBounds (x + 20.3f, y + 110.0f, buttonWidth * 0.6f, buttonHeight);
            disabled.setFloatBounds (x + 20.3f, y + 160.0f, buttonWidth * 0.6f, buttonHeight);
        }
        // One button for each colour scheme; the one with scheme 0 is disabled to put that state
        // into the picture as well.
        KDPopupButton save { "Save", 1 }, discard { "Don't save", 2 }, disabled { "Later", 0 };
    } card;
    parent.addAndMakeVisible (card);
    card.setFloatBounds (10.5f, 10.5f, 300.0f, 240.0f);

    auto image = juce::Image (juce::Image::ARGB, 320, 260, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        // Paints the card with its children from its own origin, without a window. The white
        // ground makes translucent parts visible.
        card.paintEntireComponent (g, false);
    }
    kd::test::expectMatchesReference (image, "popup_card");
}

// How a message is broken into lines: at spaces; a word wider than a line (a
// path) after a '/', starting on the line before when its first part fits
// there, else between characters; line breaks of the text kept. No line is
// wider than the width and no character is lost.
TEST (MessageText, WrapsAtSpacesThenSlashesThenCharacters)
{
    const juce::Font font (20.0f);
    // Measured with the same font, so the first line of the second case fits exactly and "now" has
    // to move on, whatever font the machine provides. A line as wide as the limit must therefore
    // still be accepted.
    const auto width = font.getStringWidthFloat ("Could not open the folder");

    const struct
    {
        const char* text;
        juce::StringArray lines;
    } cases[] = {
        { "short", { "short" } },
        { "Could not open the folder now", { "Could not open the folder", "now" } },
        { "first line\nsecond", { "first line", "second" } },
        { "", {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (kd::wrapText (c.text, font, width), c.lines);
    }

    // A path starts on the line of the words before it, and breaks after slashes.
    const juce::String path = "Could not open /home/someone/Documents/Kalder/Riffs/takes";
    const auto pathLines = kd::wrapText (path, font, width);
    ASSERT_GT (pathLines.size(), 1);
    EXPECT_TRUE (pathLines[0].startsWith ("Could not open /")) << pathLines[0];
    // The last line is left out, since the path ends in "takes" and not in a slash.
    for (int i = 0; i + 1 < pathLines.size(); ++i)
        EXPECT_TRUE (pathLines[i].endsWith ("/")) << pathLines[i];
    // Joining with nothing in between gives the text back because these breaks fall after slashes,
    // where no space is dropped.
    EXPECT_EQ (pathLines.joinIntoString (""), path);

    // A word without any '/' is cut between characters; nothing is lost.
    const juce::String longWord = "Celestion-V30-4x12-SM57-off-axis-2in-from-the-cap-mix-B.wav";
    const auto lines = kd::wrapText (longWord, font, width);
    EXPECT_GT (lines.size(), 1);
    EXPECT_EQ (lines.joinIntoString (""), longWord);
    for (const auto& line : lines)
        EXPECT_LE (font.getStringWidthFloat (line), width) << line;
}
