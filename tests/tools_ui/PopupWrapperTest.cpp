/*
 * Checks where a popup wrapper places its content and quit button, and which presses close it. The
 * layout tests use a bare wrapper and need no window. The press tests put one on a desktop host,
 * send clicks in the host's coordinates and count the close callbacks, because closing must both
 * hide the wrapper and report once.
 */
#include "modules/KD_core/tools/PopupWrapper.h"

#include "ui/UiTestHelpers.h"

#include <gtest/gtest.h>

namespace
{
struct PlacedBox : FloatPrecisionComponent
{
    int presses = 0;
    void mouseDown (const juce::MouseEvent&) override { ++presses; }
};

struct WrapperOnDesktop : ::testing::Test
{
    kd::test::DesktopHost host { 800, 600 };
    PopupWrapper* wrapper = nullptr;
    PlacedBox* box = nullptr;
    // Declared after host, so the wrapper is destroyed before the root component it was added to.
    std::unique_ptr<PopupWrapper> owned;
    int closes = 0;

    void SetUp() override
    {
        auto content = std::make_unique<PlacedBox>();
        // Taken before the move, which leaves content empty; the wrapper owns the box from then
        // on.
        box = content.get();
        owned = std::make_unique<PopupWrapper> (std::move (content));
        wrapper = owned.get();
        wrapper->onWindowClose = [this] { ++closes; };
        host.root().addAndMakeVisible (*wrapper);
        wrapper->setFloatBounds (100.0f, 100.0f, 400.0f, 300.0f);
        kd::test::pumpMessagesFor (20);
    }
};
} // namespace

TEST (PopupWrapper, EmptyContentAreaPlacesEverythingAtSizeZero)
{
    PopupWrapper wrapper (std::make_unique<PlacedBox>());
    wrapper.setFloatBounds (10.0f, 10.0f, 0.0f, 0.0f);
    auto* content = dynamic_cast<PlacedBox*> (wrapper.getContent());
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->floatBounds.getHeight(), 0.0f);
    EXPECT_EQ (wrapper.quitButton->floatBounds.getWidth(), 0.0f);
}

TEST (PopupWrapper, ContentIsBottomAlignedAndQuitButtonHangsOverTheRightEdge)
{
    PopupWrapper wrapper (std::make_unique<PlacedBox>());
    wrapper.setFloatBounds (0.0f, 0.0f, 1000.0f, 500.0f);
    const auto area = wrapper.getContentArea();
    const auto contentBounds = wrapper.getContent()->getBounds().toFloat();
    EXPECT_NEAR (contentBounds.getBottom(), area.getBottom(), 1.0f);
    EXPECT_NEAR (contentBounds.getHeight(), 0.1f * area.getWidth(), 1.0f);

    // The button's integer position plus its fractional floatBounds gives its exact place in the
    // wrapper, needed for a tolerance of 0.01.
    const auto quit = wrapper.quitButton->floatBounds + wrapper.quitButton->getPosition().toFloat();
    const auto side = 0.06f * area.getWidth();
    EXPECT_NEAR (quit.getX(), area.getRight() + 0.5f * side, 0.01f);
    EXPECT_NEAR (quit.getWidth(), side, 0.01f);
}

TEST_F (WrapperOnDesktop, PressOnTheCardClosesOncePressOnTheContentDoesNot)
{
    ASSERT_TRUE (host.hasPeer());

    // Box bounds are relative to the wrapper, so its position is added to get a point in the host.
    const auto onContent = box->getBounds().getCentre().toFloat() + wrapper->getPosition().toFloat();
    host.click (onContent);
    EXPECT_EQ (box->presses, 1);
    EXPECT_EQ (closes, 0);
    EXPECT_TRUE (wrapper->isVisible());

    // 40 below the top of a wrapper 300 high, well above the content, which sits at the bottom.
    const auto onCard = wrapper->getPosition().toFloat() + juce::Point<float> (200.0f, 40.0f);
    host.click (onCard);
    EXPECT_EQ (closes, 1);
    EXPECT_FALSE (wrapper->isVisible());
}

TEST_F (WrapperOnDesktop, QuitButtonClosesExactlyOnce)
{
    wrapper->quitButton->triggerClick();
    kd::test::pumpMessagesUntil ([this] { return closes > 0; }, 30000);
    // The wait above ends at the first close; pumping on lets a second one show up in the count.
    kd::test::pumpMessagesFor (20);
    EXPECT_EQ (closes, 1);
    EXPECT_FALSE (wrapper->isVisible());
    EXPECT_EQ (wrapper->quitButton->getName(), "Close");
}
