/*
 * Builds a take's default name, without extension, from a time's separate fields.
 */
#include "modules/KD_core/tools/TakeNames.h"

juce::String kd::defaultTakeName (juce::Time t)
{
    // the C locale's AM/PM whatever the user's locale
    const int hour = t.getHours();
    // Hours 0 and 12 both give 12, while 15 gives 3.
    const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
    // JUCE counts months from 0, so November's 10 becomes "11".
    return "riff_" + juce::String (t.getYear()) + "_" + juce::String (t.getMonth() + 1).paddedLeft ('0', 2) + "_"
           + juce::String (t.getDayOfMonth()).paddedLeft ('0', 2) + "_" + juce::String (hour12).paddedLeft ('0', 2) + "-"
           + juce::String (t.getMinutes()).paddedLeft ('0', 2) + (hour < 12 ? "AM" : "PM") + "_";
}
