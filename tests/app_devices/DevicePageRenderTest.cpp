/*
 * Renders the device settings page at three window widths and checks the result by geometry and by
 * pixels. A fake manager with two device types feeds a hosted selector. The controls that are
 * showing are gathered in page coordinates and tested against the page's edges and against one
 * another. A constant input then drives the level meter, and the colours of its bars are read from
 * the rendered image, which is also saved as a PNG. The device must be open before the page is
 * built, and messages must be pumped before anything is measured.
 */
#include "DeviceTestSupport.h"


using namespace kd::test;

namespace
{
// Every visible control of the selector and its panel, in page coordinates.
std::vector<std::pair<juce::String, juce::Rectangle<int>>> visibleControls (juce::Component& page, KDDeviceSelector& selector)
{
    std::vector<std::pair<juce::String, juce::Rectangle<int>>> controls;
    // Null and hidden controls are skipped, so a missing one shows up as a wrong count in the test
    // below and not as a crash here.
    const auto add = [&] (juce::Component* c, const juce::String& name)
    {
        if (c != nullptr && c->isVisible())
            controls.emplace_back (name, page.getLocalArea (c->getParentComponent(), c->getBounds()));
    };

    add (selector.deviceTypeDropDown.get(), "type combo");
    add (selector.deviceTypeDropDownLabel.get(), "type label");

    auto& p = *selector.getSettingsPanel();
    add (p.inputDeviceDropDown.get(), "input combo");
    add (p.inputDeviceLabel.get(), "input label");
    add (p.outputDeviceDropDown.get(), "output combo");
    add (p.outputDeviceLabel.get(), "output label");
    add (p.inputChanList.get(), "input list");
    add (p.inputChanLabel.get(), "input list label");
    add (p.outputChanList.get(), "output list");
    add (p.outputChanLabel.get(), "output list label");
    add (p.sampleRateDropDown.get(), "rate combo");
    add (p.sampleRateLabel.get(), "rate label");
    add (p.bufferSizeDropDown.get(), "size combo");
    add (p.bufferSizeLabel.get(), "size label");
    add (p.testButton.get(), "Test");
    add (p.inputLevelMeter.get(), "meter");
    return controls;
}

TEST (DevicePage, RowsStayApartAndInsideThePageAndTheMeterLightsForAConstantInput)
{
    // Settings-window widths from a small editor's to the usual (400, 630, 1000);
    // the page is 0.79 of the window's width wide and 0.69 of it high.
    for (const auto windowWidth : { 400.0f, 630.0f, 1000.0f })
    {
        SCOPED_TRACE (windowWidth);
        const auto pageW = 0.7898f * windowWidth, pageH = 0.6897f * windowWidth;

        FakeDevices devices (standardInterfaces(), "ALSA");
        // The second type is what gives the selector its type row. With one type the combo and its
        // label are null, and 14 controls would be found instead of 16.
        devices.manager.addAudioDeviceType (std::make_unique<FakeDeviceType> ("JACK", std::vector<FakeDeviceInfo> { { "system", 8, 2 } }));
        ASSERT_EQ (devices.open ("Eight In", "Eight In", { 0 }), "");

        DesktopHost host ((int) std::ceil (pageW), (int) std::ceil (pageH));
        HostedSelector hosted (devices.manager, pageW, pageH);
        auto& page = *hosted.page;
        auto& selector = *hosted.selector;
        host.root().addAndMakeVisible (page);
        pumpMessagesFor (50);

        ASSERT_NE (selector.deviceTypeDropDown, nullptr);
        const auto controls = visibleControls (page, selector);
        ASSERT_EQ (controls.size(), 16u);

        // Truncated, while the host window is rounded up: at width 400 the page is 315.92 wide,
        // the window 316 and this area 315. A control may not use the partly covered last pixel.
        const juce::Rectangle<int> pageArea (0, 0, (int) pageW, (int) pageH);
        for (size_t i = 0; i < controls.size(); ++i)
        {
            const auto& [name, area] = controls[i];
            EXPECT_TRUE (pageArea.contains (area)) << name << " at " << area.toString() << " outside " << pageArea.toString();
            // An empty rectangle could pass the containment check and overlaps nothing, so a
            // collapsed control has to be caught by its height.
            EXPECT_GT (area.getHeight(), 0) << name;

            // Starting at i + 1 tests a pair once and no control against itself. Rectangles that
            // merely share an edge do not intersect.
            for (size_t j = i + 1; j < controls.size(); ++j)
                EXPECT_FALSE (area.intersects (controls[j].second)) << name << " overlaps " << controls[j].first;
        }

        // The panel and the selector clip their children: both must hold them.
        auto& panel = *selector.getSettingsPanel();
        for (auto* child : panel.getChildren())
            EXPECT_TRUE (panel.getLocalBounds().contains (child->getBounds()));
        EXPECT_TRUE (selector.getLocalBounds().contains (panel.getBounds())) << panel.getBounds().toString();

        // A constant input of 0.2 is a level of 0.2, drawn as 0.585: 7 x 0.585 = 4.1,
        // so bars 0 to 4 are lit.
        auto& meter = *panel.inputLevelMeter;
        devices.type->liveDevice->process (8, 0.2f);
        // The meter picks the level up on its own timer, so the image must wait for it. The
        // threshold sits just below 0.2 to leave room for rounding.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return meter.level > 0.19f; }, 30000));
        EXPECT_NEAR (meter.level, 0.2f, 0.001f);

        const auto image = renderComponent (page);
        const auto meterArea = page.getLocalArea (&panel, meter.getBounds());
        const auto w = (float) meter.getWidth(), d = 0.1f * w;
        juce::SharedResourcePointer<KDColors> colours;
        for (int bar = 0; bar < 7; ++bar)
        {
            // The centre of the bar. Bars are d wide, and the six gaps share what seven bars
            // leave: for a width of 100, d is 10 and the step 5 + 10 = 15, so the samples lie at
            // 5, 20 and so on up to 95.
            const auto x = meterArea.getX() + (int) ((float) bar * ((w - 7.0f * d) / 6.0f + d) + d / 2.0f);
            const auto colour = image.getPixelAt (x, meterArea.getCentreY());
            const auto expected = bar <= 4 ? (*colours)[40] : (*colours)[39];
            // The strings leave out alpha, so just red, green and blue are compared.
            EXPECT_EQ (colour.toDisplayString (false), expected.toDisplayString (false)) << "bar " << bar;
        }

        const auto file = renderOutputFolder().getChildFile ("device_page_" + juce::String ((int) windowWidth) + ".png");
        // FileOutputStream appends to an existing file, so an old image has to go first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }
}
} // namespace
