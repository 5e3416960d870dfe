#pragma once

#include <juce_core/juce_core.h>

namespace kd
{
// "riff_" + the local time as year_month_day_hour-minute on the 12-hour clock with
// AM/PM + "_", e.g. riff_2024_11_18_03-45PM_. The save popup offers it, and a
// take kept by the rescue is named after its time with it.
juce::String defaultTakeName (juce::Time localTime);
} // namespace kd
