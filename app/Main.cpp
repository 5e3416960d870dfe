#include "app/DisplayConnectionLoss.h"
#include "app/KalderStandaloneFilterApp.h"
#include "app/SystemFontScan.h"
#include "app/WindowManagerAtoms.h"
#include "editor/OrvixEditor.h"
#include "outside/DurableFiles.h"

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new juce::KalderStandaloneFilterApp();
}

int main (int argc, char* argv[])
{
    // Before any thread starts: a file-size limit (ulimit -f) refuses a write
    // as a full disk does, with a reason the program tells, and ends nothing.
    kd::storage::refuseWritesPastFileSizeLimit();

    // While JUCE starts and the audio device opens.
    kd::startSystemFontScan();
    kd::prefetchFacePictures();
    kd::registerProductEditor(); // the processor's window is the amplifier face
    kd::installDisplayLossHandler ({}); // a display lost this early ends with code 1 and a line
    kd::createWindowManagerAtoms(); // a clean close also under a window manager started later
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
