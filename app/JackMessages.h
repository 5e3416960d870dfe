#pragma once

namespace kd
{
// libjack prints its errors and notices on the terminal ("Cannot connect to
// server socket" and more on every look for a JACK server that is not
// running). This sends those from the message thread to JUCE's logger and
// drops those of libjack's own threads, where logging could block its audio.
// Loads libjack as JUCE does; without it, nothing happens. Call before the
// device manager first looks for devices. Message thread.
void routeJackMessagesToLog();
} // namespace kd
