#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

// Lookups that turn an embedded asset's name into an image, cached in
// juce::ImageCache. Every lookup goes by name through the resource list, so a
// missing asset gives an invalid image instead of a link error. Message thread.

namespace kd
{
struct NamedResource
{
    const char* data = nullptr;
    int size = 0;
};
} // namespace kd

// The bytes of an embedded resource whose name equals resourceName exactly (byte
// for byte) in the generated resource list; { nullptr, 0 } when it is not listed,
// even when another resource's name has the same hash.
kd::NamedResource findNamedResource (const char* resourceName);

// The embedded image of that exact resource name, decoded by JUCE's decoder
// here and now (neither cached nor prefetched); invalid when it is not listed
// or cannot be decoded. Any thread.
juce::Image decodeEmbeddedImage (const char* resourceName);

// The embedded image of that exact resource name, decoded without the cache;
// invalid when it is not listed or cannot be decoded.
juce::Image loadResourceImage (const char* resourceName);

// The product's artwork by logical name ("Background", "BypassButtonOn", ...).
juce::Image getOrvixImage (const char* name);

// Any embedded image by its exact resource name ("CAB_1_menu_png").
juce::Image getOrvixImageByResourceName (const juce::String& resourceName);

// The framework's own images: "SettingsLogo", "MainMenu" and "info" only.
juce::Image getKDCoreImage (const char* name);

// Frame frameIndex of a knob film strip: frameBaseName + the index padded to
// three digits + "_png" ("DialWithRef0" and 7 give "DialWithRef0007_png").
juce::Image getKnobFrameImage (const std::string& frameBaseName, int frameIndex);
std::string knobFrameResourceName (const std::string& frameBaseName, int frameIndex);
