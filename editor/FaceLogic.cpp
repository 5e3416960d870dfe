/*
 * Works out what the face shows from plain numbers and strings, without touching a widget. The two
 * fades move their step by one per tick through the shared stepFade, and alpha() turns that step
 * into an opacity. MeterBallistics carries the shown level and a clip countdown from one update to
 * the next. The free functions keep no state: they clamp, wrap or format their arguments.
 */
#include "editor/FaceLogic.h"
#include "editor/FaceLayout.h"

#include "dsp/UnidialAmpDSP.h"
#include "outside/OutsideInput.h"

#include <cmath>

namespace kd::face
{
namespace
{
// One step of a fade towards fullStep (fadeUp) or 0; returns whether the fade
// goes on, that is whether the end has not been reached.
bool stepFade (int& step, int fullStep, bool fadeUp) noexcept
{
    step = fadeUp ? juce::jmin (fullStep, step + 1) : juce::jmax (0, step - 1);
    return fadeUp ? step < fullStep : step > 0;
}
} // namespace

int openingWidthFor (int storedWidth) noexcept
{
    return juce::jlimit (minWidth, maxWidth, storedWidth);
}

int channelForGain (float gain) noexcept
{
    // The processor hands the amp "Amp-Gain" x 0.1 as a float.
    return UnidialAmpDSP<>::channelForKnob (gain * 0.1f);
}

bool ChannelLampFade::tick() noexcept
{
    if (! fading)
        return false;

    // The delay uses up delayTicks calls before the first step: with 5, calls one to five only
    // count and the sixth moves step.
    if (delayCount < delayTicks)
    {
        ++delayCount;
        return false;
    }

    fading = stepFade (step, fullStep, fadeUp);

    // Cleared at the end of a fade so that the next one waits its delay again.
    if (! fading)
        delayCount = 0;
    return true;
}

float ChannelLampFade::alpha() const noexcept
{
    return juce::jlimit (0.0f, 1.0f, (float) step * 0.03125f);
}

void LedBandFade::tick() noexcept
{
    if (fading)
        fading = stepFade (step, fullStep, fadeUp);
}

float LedBandFade::alpha() const noexcept
{
    // Step 23 gives 46/47 - 1, clamped to 0; step 24 gives 48/47 - 1, about 0.02; step 47 gives 1.
    return juce::jmax (0.0f, 2.0f * (float) step / (float) fullStep - 1.0f);
}

bool MeterBallistics::update (float value) noexcept
{
    if (! std::isfinite (value) || value == level)
        return false;

    // The fall ignores how near value is: from 1.0, a value of 0.97 gives 0.95, and a second 0.97
    // lifts the level to 0.97 again.
    level = value > level ? value : 0.95f * level;

    if (value > 0.0f && 20.0f * std::log10 (value) >= 0.0f)
    {
        // This same call already counts it down to 59; the mark goes out on the changing update
        // that finds 0.
        clipHold = clipHoldUpdates;
        clip = true;
    }

    if (clipHold < 1)
    {
        clipHold = 0;
        clip = false;
    }
    else
    {
        --clipHold;
    }
    return true;
}

int steppedIndex (int current, int numFiles, bool forward) noexcept
{
    if (numFiles <= 0)
        return -1;
    // With 5 files, forward from 4 wraps to 0 and from -1 starts at 0; back from 0 gives (5 + 0 -
    // 1) % 5 = 4, where 0 - 1 alone would stay negative.
    const auto i = juce::jlimit (-1, numFiles - 1, current);
    return forward ? (i + 1) % numFiles : (numFiles + i - 1) % numFiles;
}

juce::String irErrorMessage (bool loadFailed, bool readFailed, bool tooLong, const juce::String& failedFileName, const juce::String& reason)
{
    const auto named = [&] (const juce::String& text) { return failedFileName.isEmpty() ? text : text + ": " + failedFileName; };
    juce::String message;
    if (loadFailed)
        message = "Unable to load external IR: " + failedFileName;
    else if (readFailed)
        message = named ("Couldn't read file");
    else if (tooLong)
        message = named ("File too long");
    else
        return {};

    // Every refusal says why: the system's words, or what is wrong with the file.
    if (reason.isNotEmpty())
        message << ". " << kd::outside::reasonAfterNaming (reason, failedFileName);
    return message;
}

juce::String unsupportedFileMessage (const juce::String& fileName, const juce::String& reason)
{
    juce::String message { "Unsupported file type" };
    if (fileName.isNotEmpty())
        message << ": " << fileName;
    if (reason.isNotEmpty())
        message << ". " << kd::outside::reasonAfterNaming (reason, fileName);
    return message;
}

juce::String irFileName (const juce::String& path)
{
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return path;
    const auto name = juce::File (path).getFileName();
    return name.isNotEmpty() ? name : path;
}
juce::String wavFilePatterns()
{
    juce::StringArray patterns;
    for (int bits = 0; bits < 8; ++bits)
    {
        juce::String extension;
        for (int i = 0; i < 3; ++i)
        {
            const auto letter = juce::String::charToString ("wav"[i]);
            // The highest of the three bits belongs to the first letter: bits 1 gives "waV", bits
            // 4 gives "Wav".
            extension += (bits & (4 >> i)) != 0 ? letter.toUpperCase() : letter;
        }
        patterns.add ("*." + extension);
    }
    return patterns.joinIntoString (";");
}
} // namespace kd::face
