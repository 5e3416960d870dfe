#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace
{
// Suites that need a display run with KD_XVFB_DISPLAY_FILE pointing at the file
// where the test fixture's private Xvfb wrote its display name.
void useFixtureDisplay()
{
    const char* file = std::getenv ("KD_XVFB_DISPLAY_FILE");
    if (file == nullptr)
        return;

    std::ifstream in (file);
    std::string display;
    if (in >> display && ! display.empty())
        setenv ("DISPLAY", display.c_str(), 1);
}
} // namespace

// Every test executable runs with JUCE initialised and this thread as the
// message thread, as the application does.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    useFixtureDisplay();
    juce::ScopedJuceInitialiser_GUI juce;
    const auto result = RUN_ALL_TESTS();
    juce::DeletedAtShutdown::deleteAll();
    return result;
}
