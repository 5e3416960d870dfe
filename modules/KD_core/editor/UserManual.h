#pragma once

#include <juce_core/juce_core.h>

namespace kd
{
// "Orvix - ZEV T_Amber 100 - User Manual.pdf".
juce::String getUserManualFileName();

// The installed user manual: beside the executable, else in
// <prefix>/share/<product folder>/ relative to the executable's prefix, else in
// the data folder the build was configured to install to. A non-existent file
// when none is there.
juce::File findUserManual();

// Folders searched by findUserManual, in order, for an executable at exe.
juce::Array<juce::File> getUserManualFolders (const juce::File& exe);
} // namespace kd
