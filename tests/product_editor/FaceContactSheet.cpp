// Renders the amplifier face through the real editor, as the standalone program
// shows it, for review by eye and for the user manual: one PNG per width and
// state in the folder given. Run under a display (the
// artwork folder's contact_sheet.sh starts a private Xvfb and joins the
// pictures into one sheet). Not a test: nothing is compared.
//
//   face_contact_sheet OUT_DIR [WIDTH ...]      (default widths 500 1200 2430)

#include "common/MessageLoop.h"
#include "editor/OrvixEditor.h"
#include "identifiers/Identifiers.h"
#include "processor/OrvixProcessor.h"
#include "identifiers/ParameterIds.h"

#include <iostream>

namespace
{
void setParameter (OrvixProcessor& processor, const juce::String& id, float plainValue)
{
    if (auto* p = processor.apvts.getParameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

struct Shot
{
    const char* name;
    bool power, pedal;
    float gain;
    int cab;
    bool overlay;
};
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: face_contact_sheet OUT_DIR [WIDTH ...]\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const juce::File outDir (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    outDir.createDirectory();

    juce::Array<int> widths;
    for (int i = 2; i < argc; ++i)
        widths.add (juce::String (argv[i]).getIntValue());
    if (widths.isEmpty())
        widths = { 500, 1200, 2430 };

    const Shot shots[] = {
        { "on", true, true, 4.0f, 0, false },
        { "off", false, false, 1.5f, 1, false },
        { "lead_ir", true, false, 8.5f, 3, false },
        { "guide", true, true, 6.5f, 0, true },
    };

    const auto guide = juce::ImageFileFormat::loadFrom (
        juce::File (KD_SOURCE_DIR).getChildFile ("resources/BinaryData/artwork/layout_guide.png"));

    int written = 0;
    {
        // As the application makes it, so the face has its whole bottom row (the
        // recorder and the metronome are the standalone program's).
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        OrvixProcessor processor;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        for (const auto width : widths)
            for (const auto& shot : shots)
            {
                setParameter (processor, "Bypass", shot.power ? 1.0f : 0.0f);
                setParameter (processor, "Pedal", shot.pedal ? 1.0f : 0.0f);
                setParameter (processor, "Amp-Gain", shot.gain);
                processor.setCabIrValue (shot.cab);
                processor.getGuiState().setProperty (kd::ids::showReferenceImage, shot.overlay, nullptr);
                processor.uiWidth = width;

                auto editor = std::make_unique<OrvixEditor> (processor);
                editor->setReferenceImage (guide);
                editor->addToDesktop (0);
                editor->setVisible (true);
                editor->setSize (width, (int) ((float) width * editor->aspectRatio));
                kd::test::pumpMessagesFor (300);

                const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
                const auto file = outDir.getChildFile ("face_" + juce::String (width) + "_" + shot.name + ".png");
                if (editor->getWidth() != width)
                    std::cerr << "the display held the editor at " << editor->getWidth() << " px instead of " << width << "\n";
                if (writePng (image, file))
                    ++written;
                editor->removeFromDesktop();
                editor.reset();
                kd::test::pumpMessagesFor (50);
            }
    }
    juce::DeletedAtShutdown::deleteAll();
    std::cout << written << " pictures in " << outDir.getFullPathName() << "\n";
    return written > 0 ? 0 : 1;
}
