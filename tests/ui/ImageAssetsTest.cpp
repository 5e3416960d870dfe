/*
 * Checks the lookups that turn a logical picture name, a resource name or a knob frame number into
 * an image, and two components that paint such pictures. The reference is decodeDirectly, which
 * walks the generated resource list and decodes the bytes itself, so it shares neither the name
 * tables nor the image cache with the code under test. The picture lookups share one image cache
 * for the whole process, so a result can depend on what ran earlier, and the test for unknown
 * names has to empty that cache first. A picture that is not embedded is expected as an invalid
 * image, on both sides of a comparison.
 */
#include "UiTestHelpers.h"

#include "modules/KD_core/ui/ImageAssets.h"
#include "modules/KD_core/ui/KDImageAssetComponent.h"

#include <BinaryData.h>

#include <cstring>

namespace
{
using kd::test::samePixels;

// The resource's own bytes decoded, or an invalid image when it is not embedded.
juce::Image decodeDirectly (const char* resourceName)
{
    // The name is compared as text before getNamedResource is asked, because that function matches
    // by hash and can return data for a different name.
    int size = 0;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        if (std::strcmp (BinaryData::namedResourceList[i], resourceName) == 0)
            if (const auto* data = BinaryData::getNamedResource (resourceName, size))
                return juce::ImageFileFormat::loadFrom (data, (size_t) size);
    // Reached when no listed name matches, also with an empty list, so callers get an invalid
    // image to compare with.
    return {};
}

// A name with the same lookup hash as name but other text: raising one byte by
// 1 and lowering the next by 31 keeps hash * 31 + byte.
std::string hashTwin (const std::string& name)
{
    // The bound is written as i + 1 < size because size() - 1 would wrap around for an empty name.
    // Names of zero or one character skip the loop.
    for (size_t i = 0; i + 1 < name.size(); ++i)
    {
        // For "info_png" the first pair works: 'i' becomes 'j' and 'n' (110) becomes 79, which is
        // 'O', giving "jOfo_png". In hash * 31 + byte the raised byte adds 31 and the lowered one
        // takes it away again.
        const int next = (unsigned char) name[i + 1] - 31;
        // The range test runs before isalnum because next can be negative, which isalnum does not
        // accept. isalnum then drops the punctuation that lies between 'Z' and 'a'. An underscore
        // as second byte fails, since 95 - 31 is 64, just below 'A'.
        if (std::isalnum ((unsigned char) (name[i] + 1)) && next >= 'A' && next <= 'z' && std::isalnum (next))
        {
            auto twin = name;
            twin[i] = (char) (twin[i] + 1);
            twin[i + 1] = (char) next;
            return twin;
        }
    }
    // An empty result means that no neighbouring pair could be shifted, and the caller skips that
    // name.
    return {};
}
} // namespace

// Sweeps the whole generated list, so the first and last entries are covered whatever order or
// number of resources the build embeds.
TEST (FindNamedResource, FindsEveryListedResourceUpToTheLastAndNothingElse)
{
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const char* name = BinaryData::namedResourceList[i];
        SCOPED_TRACE (name);
        int size = 0;
        const auto* expected = BinaryData::getNamedResource (name, size);
        const auto found = findNamedResource (name);
        // Compares addresses, not contents: the lookup has to return the embedded array itself.
        EXPECT_EQ (found.data, expected);
        EXPECT_EQ (found.size, size);
    }

    // Near misses: the empty name, a frame one past the last dial frame 126, and a listed name
    // that differs only in case.
    for (const char* unknown : { "", "nothing_png", "DialWithRef0127_png", "background_JPG" })
    {
        SCOPED_TRACE (unknown);
        const auto found = findNamedResource (unknown);
        EXPECT_EQ (found.data, nullptr);
        EXPECT_EQ (found.size, 0);
    }
    EXPECT_EQ (findNamedResource (nullptr).data, nullptr);
}

// Names that collide in the hash must still be told apart by their text, or a mistyped name could
// show another picture.
TEST (FindNamedResource, AHashTwinThatIsNotListedGivesNothing)
{
    // With an empty list the loop would test nothing and the final count check would fail, so the
    // test is skipped instead.
    if (BinaryData::namedResourceListSize == 0)
        GTEST_SKIP() << "no embedded resource yet";

    int tested = 0;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const std::string name = BinaryData::namedResourceList[i];
        const auto twin = hashTwin (name);
        if (twin.empty())
            continue;
        SCOPED_TRACE (name + " / " + twin);
        int size = 0;
        // Proves that the twin really collides. Without this the next check could pass just
        // because the hashes differ. The size written here is not used.
        ASSERT_NE (BinaryData::getNamedResource (twin.c_str(), size), nullptr) << "the generated lookup matches by hash";
        EXPECT_EQ (findNamedResource (twin.c_str()).data, nullptr);
        ++tested;
    }
    // Guards against a run in which hashTwin found no twin for any name and nothing was compared.
    EXPECT_GT (tested, 0);
}

// Ties each logical name to one resource by comparing pixels along three routes: the logical
// lookup, the same lookup repeated, and the lookup by resource name.
TEST (ImageLookups, EachLogicalNameGivesItsResourcesPixels)
{
    struct Case
    {
        const char* logical;
        const char* resource;
    };
    // Many pairs cannot be derived from each other, such as ChannelSwitchOn and
    // Model_SwitchDown_png, so the table is the record of the mapping. background_LED_Mid and
    // background_LED_On share one resource.
    const Case cases[] = {
        { "Background", "background_jpg" },
        { "BypassButtonOn", "PowerSwitchOn_png" },
        { "BypassButtonOff", "PowerSwitchOff_png" },
        { "ChannelSwitchOn", "Model_SwitchDown_png" },
        { "ChannelSwitchOff", "Model_SwitchUp_png" },
        { "SettingsUp", "SettingsOff_png" },
        { "MainMenu", "MainMenu_Icon_png" },
        { "SettingsHover", "SettingsHover_png" },
        { "FaderHandle", "FaderHandle_png" },
        { "FaderHoverHandle", "FaderHandle_hover_png" },
        { "SettingsLogo", "Settings_Logo_png" },
        { "LetsRockIcon", "Lets_Rock_png" },
        { "PasteIcon", "Paste_Icon_png" },
        { "CAB_1", "CAB_1_menu_png" },
        { "CAB_1_hover", "CAB_1_menu_hover_png" },
        { "CAB_2", "CAB_2_menu_png" },
        { "CAB_2_hover", "CAB_2_menu_hover_png" },
        { "CAB_off", "CAB_off_menu_png" },
        { "CAB_off_hover", "CAB_off_menu_hover_png" },
        { "CAB_IR", "CAB_IR_menu_png" },
        { "CAB_IR_hover", "CAB_IR_menu_hover_png" },
        { "PedalLampOn", "PedalLampOn_png" },
        { "PedalLampOff", "PedalLampOff_png" },
        { "Pedal2LampOn", "Pedal2LampOn_png" },
        { "Pedal2LampOff", "Pedal2LampOff_png" },
        { "info", "info_png" },
        { "background_LED_On", "background_LED_On_jpg" },
        { "background_LED_Mid", "background_LED_On_jpg" },
        { "Switch1_Down", "Switch1_Down_png" },
        { "Switch1_Up", "Switch1_Up_png" },
        { "Switch2_Down", "Switch2_Down_png" },
        { "Switch2_Up", "Switch2_Up_png" },
        { "popup_background", "popup_background_png" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.logical);
        // Decoded afresh from the bytes for each row, so a wrong picture in the cache cannot be
        // compared with itself.
        const auto expected = decodeDirectly (c.resource);
        EXPECT_TRUE (samePixels (getOrvixImage (c.logical), expected));
        EXPECT_TRUE (samePixels (getOrvixImage (c.logical), expected)) << "second, cached lookup";
        EXPECT_TRUE (samePixels (getOrvixImageByResourceName (c.resource), expected));
    }

    // The loop above has already tied these names to their resources, so agreement between the two
    // lookups is enough here.
    for (const char* core : { "SettingsLogo", "MainMenu", "info" })
    {
        SCOPED_TRACE (core);
        EXPECT_TRUE (samePixels (getKDCoreImage (core), getOrvixImage (core)));
    }
}

TEST (ImageLookups, UnknownNamesGiveInvalidImages)
{
    // Logical names and resource names share the cache's key space: once a
    // picture was fetched by its resource name, that name finds it from the
    // logical lookup too. Start from a cache that holds nothing of earlier tests.
    juce::ImageCache::releaseUnusedImages();

    // Matching is exact: "background" differs in case and "Background " by a trailing space.
    // "PowerSwitchOn_png" is a resource name, which the logical lookup would find only if it were
    // already cached.
    for (const char* name : { "", "NoSuchPicture", "background", "Background ", "PowerSwitchOn_png" })
    {
        SCOPED_TRACE (name);
        EXPECT_FALSE (getOrvixImage (name).isValid());
    }
    EXPECT_FALSE (getOrvixImage (nullptr).isValid());
    EXPECT_FALSE (getKDCoreImage ("Background").isValid()) << "the framework knows only its three images";
    EXPECT_FALSE (getKDCoreImage (nullptr).isValid());
    // As this name is not listed, the ChannelSwitchOn row in the table above compares one invalid
    // image with another.
    EXPECT_FALSE (getOrvixImageByResourceName ("Model_SwitchDown_png").isValid()) << "not in the resource list";
}

TEST (ImageLookups, KnobFrameNamesArePaddedToThreeDigits)
{
    struct Case
    {
        int index;
        const char* name;
    };
    // The index is padded to at least three digits and appended to a prefix that itself ends in 0:
    // 5 gives 005 and so DialWithRef0005_png. A longer number is not cut, so 1000 gives
    // DialWithRef01000_png.
    const Case cases[] = {
        { 0, "DialWithRef0000_png" },   { 5, "DialWithRef0005_png" },    { 9, "DialWithRef0009_png" },
        { 10, "DialWithRef0010_png" },  { 42, "DialWithRef0042_png" },   { 99, "DialWithRef0099_png" },
        { 100, "DialWithRef0100_png" }, { 126, "DialWithRef0126_png" },  { 1000, "DialWithRef01000_png" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        EXPECT_EQ (knobFrameResourceName ("DialWithRef0", c.index), c.name);
        EXPECT_TRUE (samePixels (getKnobFrameImage ("DialWithRef0", c.index), decodeDirectly (c.name)));
    }
    // One past the last frame, 126: an index without a resource gives an invalid image and is not
    // clamped to the last frame.
    EXPECT_FALSE (getKnobFrameImage ("DialWithRef0", 127).isValid());
}

// Source and copy have different colours, so a single pixel tells which of them was painted.
TEST (KDImageAssetComponent, PaintsCopiesOnlyWhenInUseAndReady)
{
    const auto red = juce::Colours::red;
    const auto blue = juce::Colours::blue;
    FloatPrecisionImage picture (kd::test::solidImage (40, 40, red));
    picture.setFloatBounds (0.0f, 0.0f, 20.0f, 20.0f);
    picture.resampledImages.add (new juce::Image (kd::test::solidImage (20, 20, blue)));

    struct Case
    {
        const char* name;
        bool useSource, ready;
        juce::Colour expected;
    };
    // The copy is expected only when source images are off and the copies are ready. In the other
    // rows the source is painted, so the picture stays visible while copies are being made.
    const Case cases[] = {
        { "source images in use", true, true, red },
        { "copies not ready", false, false, red },
        { "copies in use and ready", false, true, blue },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        picture.setUseSourceImages (c.useSource);
        picture.setResampledImagesReady (c.ready);
        const auto image = kd::test::renderComponent (picture);
        EXPECT_EQ (image.getPixelAt (10, 10), c.expected);
    }

    // Ready, but without a copy for image 0: nothing is drawn.
    picture.resampledImages.clear();
    // The flags are still those of the last row, copies in use and ready, so the empty list is
    // consulted and the red source does not step in.
    const auto image = kd::test::renderComponent (picture);
    EXPECT_EQ (image.getPixelAt (10, 10).getAlpha(), 0);
}

// A drawing whose resource is missing leaves a null drawable, and painting has to cope with that.
TEST (SVGImage, MissingResourceDrawsNothing)
{
    SVGImage missing ("svg", "no_such_drawing_svg");
    EXPECT_EQ (missing.drawable, nullptr);
    // The component needs a size, otherwise there would be no pixel to inspect.
    missing.setBounds (0, 0, 10, 10);
    EXPECT_EQ (kd::test::renderComponent (missing).getPixelAt (5, 5).getAlpha(), 0);
}
