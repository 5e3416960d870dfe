// The whole face drawn: pictures in fixed states against reviewed references,
// and every message the face shows, on its card at the smallest face.

#include "OrvixEditorFixture.h"
#include "common/StandaloneProcessor.h"
#include "editor/FaceLogic.h"
#include "modules/KD_core/tools/ExternalOpener.h"

using namespace kd::test;

//==============================================================================
// Pictures of the whole face in fixed states, against reviewed references.

TEST_F (EditorFixture, FaceMatchesItsReferencePictures)
{
    // As the application shows it: the standalone wrapper adds the recorder and
    // metronome buttons; the embedded fonts draw the labels.
    processor = asStandalone ([] { return std::make_unique<OrvixProcessor>(); });

    const auto guide = juce::ImageFileFormat::loadFrom (juce::File (KD_SOURCE_DIR).getChildFile ("resources/BinaryData/artwork/layout_guide.png"));
    ASSERT_TRUE (guide.isValid());

    const struct
    {
        const char* name;
        bool power, pedal;
        float gain;
        int cab;
        bool overlay;
    } states[] = { { "on", true, true, 4.0f, 0, false },      { "off", false, false, 4.0f, 0, false },
                   { "pedal_off", true, false, 7.5f, 3, false }, { "no_cab", true, true, 4.0f, 1, false },
                   { "overlay", true, true, 4.0f, 0, true } };
    auto shoot = [&] (int width, const char* stateName, bool power, bool pedal, float gain, int cab, bool overlay)
    {
        const auto name = "face_" + juce::String (width) + "_" + stateName;
        SCOPED_TRACE (name);
        setParameter (*processor, "Bypass", power ? 1.0f : 0.0f);
        setParameter (*processor, "Pedal", pedal ? 1.0f : 0.0f);
        setParameter (*processor, "Amp-Gain", gain);
        processor->setCabIrValue (cab);
        processor->getGuiState().setProperty (kd::ids::showReferenceImage, overlay, nullptr);

        auto& e = openEditorAt (width);
        e.setReferenceImage (guide);
        pumpMessagesFor (5);
        expectFaceMatchesReference (renderComponent (e), name);
        editor.reset();
    };

    for (const int width : { 500, 1000, 1600 })
        for (const auto& s : states)
            shoot (width, s.name, s.power, s.pedal, s.gain, s.cab, s.overlay);

    // The state the end-to-end test starts the application in; it compares a
    // capture of the window with this picture.
    shoot (1000, "e2e_start", true, false, 2.0f, 0, false);
}

// Every message the face itself shows, at the smallest face: the folder
// button's, the recorder's and the impulse-response messages, with the longest
// paths a user may have. Each shows whole: every line inside the card, none
// squeezed, the font no smaller than half its usual height, the card inside
// the face, the OK button below the lines; and the face is dimmed under it.
TEST_F (EditorFixture, EveryMessageFitsItsCardAtTheSmallestFace)
{
    processor = asStandalone ([] { return std::make_unique<OrvixProcessor>(); });
    auto& e = openEditorAt (kd::face::minWidth);
    ASSERT_EQ (e.getWidth(), kd::face::minWidth);

    const juce::String home = "/home/a-guitarist-with-a-rather-long-user-name";
    const auto riffs = home + "/Documents/Kalder Digital/_Riff ideas";
    const auto longName = juce::String ("Celestion-V30-4x12-SM57-off-axis-2in-from-the-cap-mix-B.wav");

    // Messages of the recorder and its folder button (shown in its message popup).
    juce::StringArray recorderTexts {
        "Could not open " + riffs + ": the program xdg-open could not be started.",
        "The system could not open " + riffs + " (xdg-open ended with code 4).",
        "The recordings folder " + riffs + " is a file, not a folder.",
        "The recordings folder " + riffs + " could not be created (Permission denied).",
        "The recording could not be written to " + riffs + "/riff_2026-12-17_16-32-05.wav: No space left on device.",
        "The recording could not be moved into place as " + riffs + "/riff_2026-12-17_16-32-05.ogg: Read-only file system.",
        "The recording in " + home + "/.config/Kalder Digital/TmpRec.wav could not be read: it is not a WAV recording.",
        "The recording was saved as " + riffs + "/riff_2026-12-17_16-32-05.ogg, but the folder " + home
            + "/.config/Kalder Digital/Orvix - ZEV T_Amber 100 could not be updated (Read-only file system).",
        "The file " + riffs + "/riff_2026-12-17_16-32-05.wav could not be opened for writing: Permission denied",
        "The Ogg Vorbis encoder refused a recording at 384000 Hz.",
        "The recording could not start: an earlier take in " + home + "/.config/Kalder Digital/TmpRec.wav"
            + " could not be kept aside.",
        "The recording could not start: the folder " + riffs + " could not be created: Permission denied.",
        "The recording could not start: " + home + "/.config/Kalder Digital/Orvix - ZEV T_Amber 100/TmpRec.wav cannot be written:"
            " Read-only file system.",
        "The recording could not be deleted: " + home + "/.config/Kalder Digital/Orvix - ZEV T_Amber 100/TmpRec.wav:"
            " Read-only file system.",
        "Recording is not available here.",
    };
    // A failed open of a folder reports through the real opener.
    {
        auto saved = kd::systemLauncher();
        kd::systemLauncher() = [] (const juce::StringArray&, std::function<void (int)>) { return false; };
        juce::String reported;
        kd::openWithSystem (riffs, [&] (const juce::String& m) { reported = m; });
        kd::systemLauncher() = saved;
        ASSERT_TRUE (reported.startsWith ("Could not open " + riffs + ": ")) << reported;
        recorderTexts.add (reported);
    }

    const auto quoted = longName.quoted();
    const juce::StringArray irTexts {
        kd::face::irErrorMessage (true, false, false, longName, quoted + " could not be opened: Permission denied."),
        kd::face::irErrorMessage (true, false, false, longName, quoted + " is too large (1024.0 MB; at most 512.0 MB)."),
        kd::face::irErrorMessage (false, true, false, longName,
                                  quoted + " has a damaged header: a chunk claims more bytes than the file holds."),
        kd::face::irErrorMessage (false, true, false, longName, quoted + " has 2000 channels; an impulse response has 1 to 64."),
        kd::face::irErrorMessage (false, false, true, longName,
                                  quoted + " lasts 14400001 samples at 960000 Hz (15.0 seconds); an impulse response may last at most 15 seconds."),
        kd::face::irErrorMessage (true, false, false, kd::face::irFileName ("irs/" + longName), "No file was given."),
        kd::face::unsupportedFileMessage (longName, quoted + " is not an audio file this program reads."),
    };

    const auto usualFont = [] (UnidialInfoPopupWindow& p) { return 0.12f * p.usualHeight; };
    const auto check = [&] (UnidialInfoPopupWindow& popup, const juce::String& text)
    {
        SCOPED_TRACE (text);
        auto& label = popup.messageLabel;
        EXPECT_EQ (label.getText(), text);
        EXPECT_TRUE (popup.isVisible());
        EXPECT_TRUE (e.veil.isVisible()) << "the face is dimmed under the message";
        EXPECT_TRUE (label.textFits()) << label.getLines().joinIntoString (" | ");
        EXPECT_EQ (label.getLines().joinIntoString (" ").removeCharacters (" "), text.removeCharacters (" ")) << "nothing is cut";
        EXPECT_GE (label.getFont().getHeight(), 0.5f * usualFont (popup) - 0.01f);
        EXPECT_TRUE (e.getLocalBounds().contains (popup.getBounds())) << popup.getBounds().toString();
        EXPECT_TRUE (popup.getLocalBounds().contains (label.getBounds())) << label.getBounds().toString();
        EXPECT_LE (label.getBottom(), popup.okButton.getY()) << "the lines stay above the OK button";
        EXPECT_LE (popup.okButton.getBottom(), popup.getHeight());
    };

    // For review by eye: <build>/ui_renders/product_editor/message_<n>.png.
    const auto renders = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                             .getParentDirectory().getParentDirectory().getParentDirectory()
                             .getChildFile ("ui_renders").getChildFile ("product_editor");
    renders.createDirectory();
    int shown = 0;
    const auto keepPicture = [&]
    {
        const auto file = renders.getChildFile ("message_" + juce::String (shown++) + ".png");
        file.deleteFile();
        juce::PNGImageFormat png;
        if (auto out = file.createOutputStream())
            png.writeImageToStream (e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f), *out);
    };

    for (const auto& text : recorderTexts)
    {
        e.recorderControls.showMessage (text);
        check (e.recorderControls.messagePopup, text);
        keepPicture();
        e.recorderControls.messagePopup.okButton.triggerClick();
        EXPECT_TRUE (pumpMessagesUntil ([&] { return ! e.veil.isVisible(); }, 5000)) << "closing the message lifts the dimming";
    }

    for (const auto& text : irTexts)
    {
        auto& popup = text.startsWith ("Unsupported file type") ? e.unsupportedFilePopup : e.irErrorPopup;
        popup.messageLabel.setText (text, juce::dontSendNotification);
        e.showMessagePopup (popup);
        check (popup, text);
        keepPicture();
        popup.okButton.triggerClick();
        EXPECT_TRUE (pumpMessagesUntil ([&] { return ! popup.isVisible(); }, 5000));
    }
}
