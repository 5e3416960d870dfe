/*
 * Every lookup here ends in an exact-name search of the BinaryData list, followed by JUCE's
 * decoder or a picture the prefetch already decoded. The cached getters ask juce::ImageCache
 * first, under a 64-bit hash of the name plus a collection suffix, and decode only on a miss.
 * Constant tables map logical names to resource names. decodeEmbeddedImage stays clear of both
 * cache and prefetch, because the prefetch workers call it themselves.
 */
#include "modules/KD_core/ui/ImageAssets.h"
#include "modules/KD_core/ui/ImagePrefetch.h"

#include <BinaryData.h>

#include <cstring>

kd::NamedResource findNamedResource (const char* resourceName)
{
    if (resourceName == nullptr)
        return {};

    // Walk the generated list's own length: a fixed count would read past it.
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const char* listed = BinaryData::namedResourceList[i];
        if (listed != nullptr && std::strcmp (listed, resourceName) == 0)
        {
            kd::NamedResource found;
            found.data = BinaryData::getNamedResource (listed, found.size);
            // Null data never leaves here with a nonzero size, so callers may test either field.
            if (found.data == nullptr)
                found.size = 0;
            return found;
        }
    }
    return {};
}

juce::Image decodeEmbeddedImage (const char* resourceName)
{
    const auto found = findNamedResource (resourceName);
    // The size test also keeps a negative int from turning into a huge size_t below.
    if (found.data == nullptr || found.size <= 0)
        return {};
    return juce::ImageFileFormat::loadFrom (found.data, (size_t) found.size);
}

namespace
{
juce::int64 cacheKey (const juce::String& name, const char* collection)
{
    // The suffix keeps equal names of two collections apart: "info" hashes as "info@orvix_assets"
    // for one and "info@kalder_kdcore_assets" for the other.
    return (name + collection).hashCode64();
}

juce::Image decodeResource (const char* resourceName)
{
    // A prefetched picture is handed out once, so a later call for the same name falls through to
    // decoding. A prefetched result that is an invalid image still counts as an answer and is
    // returned without a second attempt.
    if (auto prefetched = kd::takePrefetchedImage (resourceName))
        return *prefetched;

    return decodeEmbeddedImage (resourceName);
}

juce::Image cachedOrDecoded (juce::int64 key, const char* resourceName)
{
    // A failed decode leaves nothing in the cache, so the next request for that key tries again.
    auto image = juce::ImageCache::getFromHashCode (key);
    if (image.isValid())
        return image;

    image = decodeResource (resourceName);
    juce::ImageCache::addImageToCache (image, key); // keeps valid images only
    return image;
}

constexpr const char* orvixCollection = "@orvix_assets";
constexpr const char* coreCollection = "@kalder_kdcore_assets";

struct LogicalImage
{
    const char* name;
    const char* resource;
    // With true, "CAB_1" is held under both "CAB_1@orvix_assets" and
    // "CAB_1_menu_png@orvix_assets", so asking by resource name finds the same picture.
    bool throughResourceKey; // also cached under the resource's own key
};

// Logical names of the product's artwork and the resources behind them.
constexpr LogicalImage orvixImages[] = {
    { "Background", "background_jpg", false },
    { "BypassButtonOn", "PowerSwitchOn_png", false },
    { "BypassButtonOff", "PowerSwitchOff_png", false },
    { "ChannelSwitchOn", "Model_SwitchDown_png", false },
    { "ChannelSwitchOff", "Model_SwitchUp_png", false },
    { "SettingsUp", "SettingsOff_png", false },
    { "MainMenu", "MainMenu_Icon_png", false },
    { "SettingsHover", "SettingsHover_png", false },
    { "FaderHandle", "FaderHandle_png", false },
    { "FaderHoverHandle", "FaderHandle_hover_png", false },
    { "SettingsLogo", "Settings_Logo_png", false },
    { "LetsRockIcon", "Lets_Rock_png", false },
    { "PasteIcon", "Paste_Icon_png", false },
    { "CAB_1", "CAB_1_menu_png", true },
    { "CAB_1_hover", "CAB_1_menu_hover_png", true },
    { "CAB_2", "CAB_2_menu_png", true },
    { "CAB_2_hover", "CAB_2_menu_hover_png", true },
    { "CAB_off", "CAB_off_menu_png", true },
    { "CAB_off_hover", "CAB_off_menu_hover_png", true },
    { "CAB_IR", "CAB_IR_menu_png", true },
    { "CAB_IR_hover", "CAB_IR_menu_hover_png", true },
    { "Pedal2LampOn", "Pedal2LampOn_png", false },
    { "Pedal2LampOff", "Pedal2LampOff_png", false },
    { "info", "info_png", false },
    { "background_LED_On", "background_LED_On_jpg", false },
    { "background_LED_Mid", "background_LED_On_jpg", false },
    { "Switch1_Down", "Switch1_Down_png", false },
    { "Switch1_Up", "Switch1_Up_png", false },
    { "Switch2_Down", "Switch2_Down_png", false },
    { "Switch2_Up", "Switch2_Up_png", false },
    { "popup_background", "popup_background_png", false }, // the cabinet list's backdrop
};

// These two are served straight from their resource keys.
constexpr LogicalImage pedalLamps[] = {
    { "PedalLampOn", "PedalLampOn_png", true },
    { "PedalLampOff", "PedalLampOff_png", true },
};
} // namespace

juce::Image loadResourceImage (const char* resourceName)
{
    // This can use up a prefetched picture, which a cached getter asking later would then have to
    // decode again.
    return decodeResource (resourceName);
}

juce::Image getOrvixImageByResourceName (const juce::String& resourceName)
{
    return cachedOrDecoded (cacheKey (resourceName, orvixCollection), resourceName.toRawUTF8());
}

juce::Image getOrvixImage (const char* name)
{
    if (name == nullptr)
        return {};

    // The lamps come before the cache lookup, so "PedalLampOn" is stored only under
    // "PedalLampOn_png@orvix_assets" and never under its logical name.
    for (const auto& lamp : pedalLamps)
        if (std::strcmp (lamp.name, name) == 0)
            return getOrvixImageByResourceName (lamp.resource);

    // The logical key is tried before the table walk. An unknown name misses here, matches no row
    // and gives an invalid image.
    const auto key = cacheKey (name, orvixCollection);
    auto image = juce::ImageCache::getFromHashCode (key);
    if (image.isValid())
        return image;

    for (const auto& entry : orvixImages)
    {
        if (std::strcmp (entry.name, name) != 0)
            continue;

        // Rows that share a resource but have the flag off are decoded once per logical name:
        // "background_LED_On" and "background_LED_Mid" each get their own cache entry from the
        // same file.
        image = entry.throughResourceKey ? getOrvixImageByResourceName (entry.resource) : decodeResource (entry.resource);
        juce::ImageCache::addImageToCache (image, key);
        return image;
    }
    return {};
}

juce::Image getKDCoreImage (const char* name)
{
    if (name == nullptr)
        return {};

    static constexpr std::pair<const char*, const char*> coreImages[] = {
        { "SettingsLogo", "Settings_Logo_png" },
        { "MainMenu", "MainMenu_Icon_png" },
        { "info", "info_png" },
    };

    // The table is checked before the cache, so a name outside it returns invalid without any
    // lookup.
    for (const auto& [logical, resource] : coreImages)
        if (std::strcmp (logical, name) == 0)
            return cachedOrDecoded (cacheKey (name, coreCollection), resource);
    return {};
}

std::string knobFrameResourceName (const std::string& frameBaseName, int frameIndex)
{
    std::string name = frameBaseName;
    // Each test adds one zero: 7 passes both and gives "007", 42 passes only the first and gives
    // "042", 142 passes neither. A negative index is not padded.
    if (frameIndex >= 0 && frameIndex <= 99)
        name += '0';
    if (frameIndex >= 0 && frameIndex <= 9)
        name += '0';
    return name + std::to_string (frameIndex) + "_png";
}

juce::Image getKnobFrameImage (const std::string& frameBaseName, int frameIndex)
{
    const auto resourceName = knobFrameResourceName (frameBaseName, frameIndex);
    // The "KnobAsset_" prefix gives frames keys of their own, so the same resource fetched through
    // getOrvixImageByResourceName is a separate cache entry.
    return cachedOrDecoded (juce::String ("KnobAsset_" + resourceName + orvixCollection).hashCode64(), resourceName.c_str());
}
