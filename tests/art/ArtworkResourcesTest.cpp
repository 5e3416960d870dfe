/*
 * Tests the artwork compiled into BinaryData against tables of what must be there. The tables give
 * the pictures with their sizes, the drawings, and the fonts with their characters; small helpers
 * look a resource up by name, list names by suffix and decode pictures. Some tests walk the tables
 * and look for each entry, others walk the embedded names, so the two directions together catch
 * both missing and unlisted pictures. Further tests read JPEG and PNG header bytes, compare
 * related pictures pixel by pixel or byte by byte, and measure the knob's pointer angle in each
 * frame.
 */
#include <gtest/gtest.h>

#include <BinaryData.h>

#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// Checks the pictures, drawings and fonts embedded in BinaryData: every one is
// present, decodes at the size its users place it at, and the fonts cover the
// characters the program draws with them.
namespace
{
struct Size
{
    int width, height;
};

// Every picture of the set with the size it must have. Face pictures are exactly
// their rectangle of the 2430 x 1733 design; pictures that are stretched into a box
// have that box's aspect ratio.
std::map<std::string, Size> pictureSizes()
{
    // Keys are BinaryData names, with an underscore in place of the dot before the extension. A
    // key entered twice is silently dropped by the map, and then the total in the inventory test
    // no longer adds up.
    std::map<std::string, Size> sizes {
        // face, rescaled with the editor: exactly their design rectangle
        { "background_jpg", { 2430, 1733 } },
        { "background_LED_On_jpg", { 2430, 447 } },
        { "Lamp_0000_png", { 749, 674 } },
        { "Lamp_0001_png", { 749, 674 } },
        { "Lamp_0002_png", { 749, 674 } },
        { "PedalLampOn_png", { 737, 656 } },
        { "Switch1_Up_png", { 166, 234 } },
        { "Switch1_Down_png", { 166, 234 } },
        { "PowerSwitchOn_png", { 310, 358 } },
        { "PowerSwitchOff_png", { 310, 358 } },
        { "PowerSwitchOnOff_png", { 310, 358 } },
        { "PowerSwitchOffOn_png", { 310, 358 } },
        // stretched into square boxes of at most about 125 pixels
        { "FaderHandle_png", { 128, 128 } },
        { "FaderHandle_hover_png", { 128, 128 } },
        { "FaderHandle_metronome_png", { 128, 128 } },
        { "FaderHandle_metronome_hover_png", { 128, 128 } },
        // popups and menus
        { "Settings_Logo_png", { 940, 1023 } }, // 1 : 1.088
        { "mic_dropdown_bg_png", { 600, 200 } },
        { "popup_background_png", { 1024, 512 } },
        { "Lets_Rock_png", { 512, 512 } },
        { "MainMenu_Icon_png", { 128, 128 } },
        { "Paste_Icon_png", { 256, 256 } },
        { "info_png", { 256, 256 } },
        // twins of the tool-button and cabinet drawings
        { "CAB_png", { 216, 201 } },
        { "CAB_hover_png", { 216, 201 } },
        { "CAB_menu_png", { 216, 201 } },
        { "CAB_menu_hover_png", { 216, 201 } },
        { "CAB_1_png", { 216, 201 } },
        { "CAB_1_hover_png", { 216, 201 } },
        { "CAB_2_png", { 216, 201 } },
        { "CAB_2_hover_png", { 216, 201 } },
        { "CAB_IR_png", { 216, 201 } },
        { "CAB_IR_hover_png", { 216, 201 } },
        { "CAB_IR_menu_png", { 216, 201 } },
        { "CAB_IR_menu_hover_png", { 216, 201 } },
        { "CAB_off_png", { 216, 201 } },
        { "CAB_off_hover_png", { 216, 201 } },
        { "CAB_off_menu_png", { 216, 201 } },
        { "CAB_off_menu_hover_png", { 216, 201 } },
        { "SettingsOff_png", { 216, 201 } },
        { "SettingsHover_png", { 216, 201 } },
        { "TunerIcon_png", { 192, 192 } },
        { "TunerIcon_down_png", { 192, 192 } },
        { "TunerIcon_hover_png", { 192, 192 } },
        { "tuner_button_off_png", { 192, 192 } },
        { "tuner_button_on_png", { 192, 192 } },
        { "folder_png", { 196, 150 } },
        { "folder_hover_png", { 196, 150 } },
        { "metronome_png", { 170, 200 } },
        { "metronome_hover_png", { 170, 200 } },
        { "metronome_active_left_png", { 170, 200 } },
        { "metronome_active_right_png", { 170, 200 } },
        { "metronome_button_off_png", { 170, 200 } },
        { "metronome_button_on_png", { 170, 200 } },
        { "rec_png", { 325, 120 } },
        { "rec_hover_png", { 325, 120 } },
        { "rec_circle_png", { 64, 64 } },
        // metronome popup buttons
        { "button_hover_png", { 200, 200 } },
        { "note_eight_png", { 200, 200 } },
        { "note_quarter_png", { 200, 200 } },
        { "note_sixteenth_png", { 200, 200 } },
        { "note_triplet_png", { 200, 200 } },
        { "sound_1_button_png", { 200, 200 } },
        { "sound_2_button_png", { 200, 200 } },
        { "sound_3_button_png", { 200, 200 } },
        { "speed_trainer_button_png", { 200, 200 } },
        { "speed_trainer_button_on_png", { 200, 200 } },
        { "volume_button_png", { 200, 200 } },
        { "volume_button_on_png", { 200, 200 } },
        // application icons
        { "Icon_OSX_1024_png", { 1024, 1024 } },
        { "Icon_OSX_512_png", { 512, 512 } },
        { "Icon_Win_1024_jpg", { 1024, 1024 } },
        { "Icon_Win_128_jpg", { 128, 128 } },
        // tuner: background 1 : 0.2723, wide enough for a 5000 pixel window
        { "tuner_bg_jpg", { 4680, 1274 } },
        { "tuner_bg_png", { 1170, 319 } },
        { "Arrow_red_56x64_png", { 56, 64 } },
        { "Delete_button_51x51_png", { 51, 51 } },
        { "Dropdown_arrow_24x18_png", { 24, 18 } },
        { "Updown_arrow_24x18_png", { 24, 18 } },
        { "Mute_button_198x77px_png", { 198, 154 } }, // off above, on below
        { "finetune_down_down_png", { 96, 96 } },
        { "finetune_down_hover_png", { 96, 96 } },
        { "finetune_down_normal_png", { 96, 96 } },
        { "finetune_up_down_png", { 96, 96 } },
        { "finetune_up_hover_png", { 96, 96 } },
        { "finetune_up_normal_png", { 96, 96 } },
    };

    // the tuner's lamp sprites: four whole frames of the size in the name, stacked
    const std::pair<const char*, Size> lampFrames[] = {
        { "n10", { 100, 77 } }, { "n9", { 107, 72 } }, { "n8", { 110, 71 } }, { "n7", { 110, 68 } },
        { "n6", { 108, 66 } }, { "n5", { 108, 65 } }, { "n4", { 108, 63 } }, { "n3", { 104, 61 } },
        { "n2", { 105, 59 } }, { "n1", { 105, 58 } }, { "0", { 104, 56 } }, { "1", { 105, 58 } },
        { "2", { 104, 59 } }, { "3", { 105, 61 } }, { "4", { 105, 63 } }, { "5", { 108, 65 } },
        { "6", { 108, 66 } }, { "7", { 105, 68 } }, { "8", { 109, 71 } }, { "9", { 109, 72 } },
        { "10", { 100, 77 } },
    };
    // The name carries the size of one frame while the table needs the whole strip: "n10" with 100
    // x 77 becomes Led_n10_100x77px_png with a size of 100 x 308.
    for (const auto& [lamp, frame] : lampFrames)
        sizes[std::string ("Led_") + lamp + "_" + std::to_string (frame.width) + "x" + std::to_string (frame.height) + "px_png"]
            = { frame.width, 4 * frame.height };

    for (const auto* note : { "A", "Asharp", "B", "C", "Csharp", "D", "Dsharp", "E", "F", "Fsharp", "G", "Gsharp" })
        sizes[std::string (note) + "_png"] = { 160, 108 };

    // Frame numbers are padded to four digits, from DialWithRef0000_png to DialWithRef0126_png.
    // The knob test builds the same names and has its own copy of the last number, so both must
    // change together.
    for (int i = 0; i <= 126; ++i)
        sizes[(juce::String ("DialWithRef") + juce::String (i).paddedLeft ('0', 4) + "_png").toStdString()] = { 600, 600 };

    return sizes;
}

// Every drawing of the set.
const std::vector<std::string>& drawingNames()
{
    // Static, because callers keep references and take iterators from separate calls.
    static const std::vector<std::string> names {
        "VEXA_technology_logo_svg", "button_hover_svg", "note_eight_svg", "note_quarter_svg",
        "note_sixteenth_svg", "note_triplet_svg", "sound_1_button_svg", "sound_2_button_svg",
        "sound_3_button_svg", "speed_trainer_button_svg", "speed_trainer_button_on_svg", "volume_button_svg",
        "volume_button_on_svg", "CAB_svg", "CAB_1_svg", "CAB_1_hover_svg", "CAB_1_hover_menu_svg",
        "CAB_1_menu_svg", "CAB_2_svg", "CAB_2_hover_svg", "CAB_2_hover_menu_svg", "CAB_2_menu_svg",
        "CAB_IR_svg", "CAB_IR_hover_svg", "CAB_IR_menu_svg", "CAB_IR_menu_hover_svg", "CAB_hover_svg",
        "CAB_menu_svg", "CAB_menu_hover_svg", "CAB_off_svg", "CAB_off_hover_svg", "CAB_off_menu_svg",
        "CAB_off_menu_hover_svg", "SettingsHover_svg", "SettingsOff_svg", "folder_svg", "folder_hover_svg",
        "icons8copy500_svg", "icons8done500_svg", "icons8paste500_svg", "info_svg",
        "metronome_active_right_svg", "metronome_button_off_svg", "metronome_button_on_svg", "rec_svg",
        "rec_circle_svg", "rec_hover_svg", "tuner_button_off_svg", "tuner_button_on_svg",
    };
    return names;
}

// The characters each font is drawn with.
struct FontUse
{
    // The BinaryData name of the font file, not the name of the typeface.
    const char* name;
    juce::String characters;
};

// Codes 32 to 126, which is 95 characters including the space; 127 is a control character and has
// no glyph.
juce::String printableAscii()
{
    juce::String s;
    for (juce::juce_wchar c = 32; c < 127; ++c)
        s += juce::String::charToString (c);
    return s;
}

const std::vector<FontUse>& fontUses()
{
    static const std::vector<FontUse> uses {
        { "Montserrat_Bold_ttf", printableAscii() },
        { "Montserrat_Light_ttf", printableAscii() },
        { "Montserrat_Medium_ttf", printableAscii() },
        { "Montserrat_Regular_ttf", printableAscii() },
        // note names are pictures; the reference pitch reads "440 Hz", "_ Hz" before the first value
        { "tuner_digital_font_ttf", "0123456789 Hz_" },
        // the accent mark of the metronome's beat dots
        { "NotoMusic_Regular_ttf", ">" },
    };
    return uses;
}

// Points into the embedded data and owns nothing. Null data with size 0 means the name was not
// found.
struct Resource
{
    const char* data = nullptr;
    int size = 0;
};

// Finds a resource the way the toolkit does: by exact name in the list first.
Resource findResource (const std::string& name)
{
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        // One side is a std::string, so this compares the text and not the pointers. The match is
        // case-sensitive.
        if (name == BinaryData::namedResourceList[i])
        {
            Resource r;
            r.data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], r.size);
            return r;
        }
    }
    return {};
}

bool endsWith (const std::string& s, const char* suffix)
{
    const auto n = std::strlen (suffix);
    // The length test must come first: for a name shorter than the suffix, the subtraction would
    // wrap around to a huge position. For "rec_svg" and "_svg" the comparison starts at 7 - 4 = 3.
    return s.size() >= n && s.compare (s.size() - n, n, suffix) == 0;
}

std::vector<std::string> namesEndingWith (const char* suffix)
{
    std::vector<std::string> names;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        if (endsWith (BinaryData::namedResourceList[i], suffix))
            names.emplace_back (BinaryData::namedResourceList[i]);
    return names;
}

// Picks the format from the data itself. A failure shows only as an invalid image, so callers
// check isValid() before they use the result.
juce::Image decode (const Resource& r)
{
    return juce::ImageFileFormat::loadFrom (r.data, (size_t) r.size);
}

} // namespace

TEST (ArtworkResources, EveryPictureAndFontOfTheInventoryIsEmbedded)
{
    std::vector<std::string> names;
    for (const auto& [name, size] : pictureSizes())
        names.push_back (name);
    for (const auto& use : fontUses())
        names.emplace_back (use.name);
    // Both calls return the same static vector; if drawingNames() returned by value, begin and end
    // would belong to two different containers.
    names.insert (names.end(), drawingNames().begin(), drawingNames().end());

    // 119 pictures, 127 knob frames, 49 drawings and 6 fonts
    EXPECT_EQ (names.size(), 301u);

    // Expectations rather than assertions here, so one run reports every missing resource.
    for (const auto& name : names)
    {
        SCOPED_TRACE (name);
        const auto r = findResource (name);
        EXPECT_NE (r.data, nullptr);
        EXPECT_GT (r.size, 0);
    }
}

TEST (ArtworkResources, PicturesDecodeAtTheirPlacedSize)
{
    for (const auto& [name, size] : pictureSizes())
    {
        SCOPED_TRACE (name);
        const auto r = findResource (name);
        if (r.data == nullptr)
            continue; // reported by the inventory test

        const auto image = decode (r);
        // An assertion leaves the whole test, so the pictures after an undecodable one are not
        // looked at. A wrong size only records a failure and the loop goes on.
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), size.width);
        EXPECT_EQ (image.getHeight(), size.height);
    }
}

// The reverse of the inventory test: a picture that is embedded but not listed in pictureSizes()
// fails here. Adding artwork therefore means adding its size to the table and raising the expected
// total.
TEST (ArtworkResources, EveryEmbeddedPictureHasASizeInTheTable)
{
    const auto sizes = pictureSizes();
    for (const auto* suffix : { "_png", "_jpg" })
        for (const auto& name : namesEndingWith (suffix))
        {
            SCOPED_TRACE (name);
            EXPECT_EQ (sizes.count (name), 1u);
        }
}

TEST (ArtworkResources, JpegsAreOpaqueBaselineFiles)
{
    for (const auto& name : namesEndingWith ("_jpg"))
    {
        SCOPED_TRACE (name);
        const auto r = findResource (name);
        const auto* bytes = reinterpret_cast<const unsigned char*> (r.data);
        // Guards the reads of the first bytes below, and stops the test for a resource that is
        // empty or has null data.
        ASSERT_GT (r.size, 4);
        // Each JPEG file starts with the two-byte start-of-image marker, ff d8.
        EXPECT_EQ (bytes[0], 0xff);
        EXPECT_EQ (bytes[1], 0xd8);

        // the first start-of-frame marker must be baseline (SOF0), not progressive
        int sof = -1;
        // Starts behind the start-of-image marker and looks at each pair of bytes, without
        // following segment lengths. Markers c0 to cf are frame headers except c4 (Huffman
        // tables), c8 (reserved) and cc (arithmetic coding conditions). If none is found, sof
        // stays -1 and the expectation below fails.
        for (int i = 2; i + 1 < r.size; ++i)
            if (bytes[i] == 0xff && bytes[i + 1] >= 0xc0 && bytes[i + 1] <= 0xcf && bytes[i + 1] != 0xc4 && bytes[i + 1] != 0xc8 && bytes[i + 1] != 0xcc)
            {
                sof = bytes[i + 1];
                break;
            }
        EXPECT_EQ (sof, 0xc0);

        const auto image = decode (r);
        ASSERT_TRUE (image.isValid());
        EXPECT_FALSE (image.hasAlphaChannel());
    }
}

TEST (ArtworkResources, PngsAreEightBitWithoutColourProfiles)
{
    for (const auto& name : namesEndingWith ("_png"))
    {
        SCOPED_TRACE (name);
        const auto r = findResource (name);
        const auto* bytes = reinterpret_cast<const unsigned char*> (r.data);
        // The 8-byte signature and the header chunk take 33 bytes: 4 for the length, 4 for the
        // type, 13 of data and 4 for the checksum make the chunk 25. Anything usable is longer,
        // and the fixed offsets below are then in range.
        ASSERT_GT (r.size, 33);
        EXPECT_EQ (std::memcmp (bytes, "\x89PNG\r\n\x1a\n", 8), 0);
        // The header data starts at 8 + 4 + 4 = 16. Width and height take four bytes each, which
        // puts the bit depth at 24 and the colour type at 25.
        EXPECT_EQ (bytes[24], 8) << "bit depth";
        // Type 6 is RGB with alpha and type 2 is plain RGB; palette and greyscale files are
        // refused.
        EXPECT_TRUE (bytes[25] == 6 || bytes[25] == 2) << "colour type " << (int) bytes[25];

        // The length is passed explicitly because the data contains zero bytes, which would
        // otherwise end the string early. The search covers the whole file and does not walk from
        // chunk to chunk.
        const std::string text (r.data, (size_t) r.size);
        for (const auto* chunk : { "gAMA", "iCCP", "sRGB", "cHRM" })
            EXPECT_EQ (text.find (chunk), std::string::npos) << chunk;
    }
}

TEST (ArtworkResources, TransitionPicturesOfThePowerSwitchMatchTheirPartners)
{
    const auto same = [] (const char* a, const char* b)
    {
        const auto ra = findResource (a), rb = findResource (b);
        // The null check keeps two missing pictures from counting as equal, and the sizes must
        // match before memcmp may read that many bytes from both.
        return ra.data != nullptr && ra.size == rb.size && std::memcmp (ra.data, rb.data, (size_t) ra.size) == 0;
    };
    // Each transition picture shows the state named first: OnOff is the same file as On, and OffOn
    // the same as Off.
    EXPECT_TRUE (same ("PowerSwitchOnOff_png", "PowerSwitchOn_png"));
    EXPECT_TRUE (same ("PowerSwitchOffOn_png", "PowerSwitchOff_png"));
}

TEST (ArtworkResources, LedBandDiffersFromTheBackgroundOnlyInsideTheVent)
{
    const auto background = decode (findResource ("background_jpg"));
    const auto band = decode (findResource ("background_LED_On_jpg"));
    ASSERT_TRUE (background.isValid() && band.isValid());

    // the vent window (where the LEDs shine) spans x 96..2334, y 58..386; outside it
    // both pictures show the same tolex, badge screws and trim
    double difference = 0;
    int count = 0;
    // The band lies at the top left of the background at the same scale, so one coordinate pair
    // serves both pictures. Every second column and row is sampled, about a quarter of the pixels.
    for (int y = 0; y < band.getHeight(); y += 2)
        for (int x = 0; x < band.getWidth(); x += 2)
        {
            // The vent window widened by 13 to 16 pixels on each side, so that light and
            // compression blur at its edge do not count as a difference.
            const bool insideVent = x >= 80 && x < 2350 && y >= 45 && y < 400;
            if (insideVent)
                continue;
            const auto a = band.getPixelAt (x, y), b = background.getPixelAt (x, y);
            difference += std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
            // Three colour channels went into the sum, so the quotient is the mean difference per
            // channel on a scale of 0 to 255. A pixel that differs by 3, 0 and 3 adds 6 to the sum
            // and 3 to the count, a mean of 2.
            count += 3;
        }
    ASSERT_GT (count, 0);
    EXPECT_LT (difference / count, 2.0);
}

namespace
{
// Pointer angle of a knob frame in degrees clockwise from 12 o'clock: the circular
// mean of the red pointer's pixels.
double pointerAngle (const juce::Image& frame)
{
    const juce::Image::BitmapData pixels (frame, juce::Image::BitmapData::readOnly);
    // The middle in pixel indices: 299.5 for a frame 600 wide, between the two central columns. It
    // serves both axes, so the frame has to be square.
    const double centre = (frame.getWidth() - 1) / 2.0;
    double sumSin = 0, sumCos = 0;
    for (int y = 0; y < frame.getHeight(); ++y)
        for (int x = 0; x < frame.getWidth(); ++x)
        {
            const double dx = x - centre, dy = y - centre;
            const double r = std::hypot (dx, dy);
            // Only a ring around the centre is searched, so red pixels nearer to the middle or
            // further out cannot pull the mean.
            if (r < 40.0 || r > 160.0)
                continue;
            const auto c = pixels.getPixelColour (x, y);
            if (c.getRed() > 150 && c.getGreen() < 90 && c.getBlue() < 90)
            {
                // Image y grows downwards, so dy is negated and the arguments are swapped to
                // measure clockwise from the top. A pixel straight above the centre gives atan2
                // (0, 100) = 0, and one straight to the right gives atan2 (100, 0), or 90 degrees.
                const double a = std::atan2 (dx, -dy);
                // Sine and cosine are summed instead of the angles because angles jump at 180
                // degrees: the plain mean of 179 and -179 would be 0, the opposite direction.
                sumSin += std::sin (a);
                sumCos += std::cos (a);
            }
        }
    // The result lies between -180 and 180. Without a single red pixel both sums are 0 and so is
    // the angle, which looks like a pointer straight up.
    return juce::radiansToDegrees (std::atan2 (sumSin, sumCos));
}
} // namespace

TEST (ArtworkResources, KnobFramesTurnTheirPointerSteadilyAcrossTheSweep)
{
    constexpr int lastFrame = 126;
    constexpr double startDegrees = -150.0, sweepDegrees = 300.0;
    // 300 / 126 is about 2.38 degrees per frame. Frame 0 points to -150, frame 63 to 0 and frame
    // 126 to 150, so the sweep never crosses the jump at 180 and neighbouring angles can simply be
    // subtracted.
    constexpr double step = sweepDegrees / lastFrame;

    juce::Image previous;
    double previousAngle = 0;
    for (int i = 0; i <= lastFrame; ++i)
    {
        const auto name = juce::String ("DialWithRef") + juce::String (i).paddedLeft ('0', 4) + "_png";
        SCOPED_TRACE (name);
        const auto frame = decode (findResource (name.toStdString()));
        ASSERT_TRUE (frame.isValid());
        ASSERT_TRUE (frame.hasAlphaChannel());

        // transparent outside the knob
        EXPECT_EQ (frame.getPixelAt (0, 0).getAlpha(), 0);
        // The opposite corner, for frames of 600 x 600.
        EXPECT_EQ (frame.getPixelAt (599, 599).getAlpha(), 0);

        const auto angle = pointerAngle (frame);
        // The tolerance is smaller than one step, so a frame showing its neighbour's exact angle
        // fails.
        EXPECT_NEAR (angle, startDegrees + step * i, 2.0);

        // The first frame has no predecessor. From then on each turn must be between half a step
        // and one and a half, about 1.19 to 3.57 degrees, which also catches frames that are
        // repeated or out of order.
        if (previous.isValid())
        {
            EXPECT_GT (angle - previousAngle, 0.5 * step);
            EXPECT_LT (angle - previousAngle, 1.5 * step);

            bool differs = false;
            const juce::Image::BitmapData a (frame, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData b (previous, juce::Image::BitmapData::readOnly);
            // Compares row by row, and only the bytes that hold pixels, since a row may be
            // followed by padding. The loop ends at the first row that differs.
            for (int y = 0; y < frame.getHeight() && ! differs; ++y)
                differs = std::memcmp (a.getLinePointer (y), b.getLinePointer (y), (size_t) (a.width * a.pixelStride)) != 0;
            EXPECT_TRUE (differs);
        }
        previous = frame;
        previousAngle = angle;
    }
}

TEST (ArtworkResources, DrawingsParseIntoNonEmptyDrawables)
{
    // Walks what is embedded, so a drawing not listed in drawingNames() is checked too. One that
    // is missing altogether is reported by the inventory test.
    const auto names = namesEndingWith ("_svg");
    for (const auto& name : names)
    {
        SCOPED_TRACE (name);
        const auto r = findResource (name);
        ASSERT_NE (r.data, nullptr);

        // The size is passed because the resource is treated as a block of bytes, not as text that
        // ends in a zero.
        const auto xml = juce::parseXML (juce::String::fromUTF8 (r.data, r.size));
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (xml->hasTagName ("svg"));
        EXPECT_TRUE (xml->hasAttribute ("viewBox"));

        const auto drawable = juce::Drawable::createFromImageData (r.data, (size_t) r.size);
        ASSERT_NE (drawable, nullptr);
        EXPECT_FALSE (drawable->getDrawableBounds().isEmpty());
        // A file can parse as XML and still draw nothing; the bounds and the child count show that
        // shapes came out of it.
        EXPECT_GT (drawable->getNumChildComponents(), 0);
    }
}

TEST (ArtworkResources, FontsLoadAndHaveAGlyphForEveryCharacterDrawnWithThem)
{
    for (const auto& use : fontUses())
    {
        SCOPED_TRACE (use.name);
        const auto r = findResource (use.name);
        ASSERT_NE (r.data, nullptr);

        const auto typeface = juce::Typeface::createSystemTypefaceFor (r.data, (size_t) r.size);
        ASSERT_NE (typeface, nullptr);
        EXPECT_TRUE (typeface->getName().isNotEmpty());

        // a character the font lacks is drawn as its "missing glyph" box; a private-use
        // code point gives that box for comparison
        juce::Path missing;
        typeface->getOutlineForGlyph (0xe000, missing);

        // There is no step in the loop header because getAndAdvance() moves the pointer on by one
        // character.
        for (auto p = use.characters.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            SCOPED_TRACE (juce::String::charToString (c).toStdString());
            // A space has no outline, so the checks below would fail for it; it needs a width
            // instead.
            if (c == ' ')
            {
                EXPECT_GT (typeface->getStringWidth (" "), 0.0f);
                continue;
            }
            juce::Path outline;
            typeface->getOutlineForGlyph ((int) c, outline);
            EXPECT_FALSE (outline.isEmpty());
            // The outlines are compared in their text form. Equal text means the font has only its
            // box to show for this character.
            EXPECT_NE (outline.toString(), missing.toString());
        }
    }
}
