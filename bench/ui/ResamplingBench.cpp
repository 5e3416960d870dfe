// Time of one ResamplingThread::run over the amplifier face's pictures
// (background, LED strip, lamps, switches, the 127 knob frames) at editor
// widths of 500, 1200 and 2430 px. The editor runs it on the message thread at
// every layout, so it blocks the window for that long; aim: below 150 ms at
// 1200 px. The copies are made on all cores (at most 8); the figure printed
// first says how many this machine gives.

#include "modules/KD_core/ui/Knobs.h"
#include "modules/KD_core/ui/PictureButtons.h"
#include "modules/KD_core/ui/ParallelFor.h"
#include "modules/KD_core/ui/PowerButton.h"
#include "modules/KD_core/ui/ResamplingThread.h"

#include <algorithm>
#include <cstdio>
#include <vector>

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;

    FloatPrecisionImage background (getOrvixImage ("Background"));
    BackgroundLedOn ledStrip ("background_LED_On");
    BypassLed lamp;
    FadeableBypassButton<OrvixColors> power;
    SilverSwitchButton<OrvixColors> pedal1 ("Switch1_Up", "Switch1_Down");
    SilverSwitchButton<OrvixColors> pedal2 ("Switch2_Up", "Switch2_Down");
    MainKnob knob ("DialWithRef0", 126);

    const juce::Array<KDImageAssetComponent*> pictures { &background, &ledStrip, &lamp, &power, &pedal1, &pedal2, &knob };

    int sources = 0, missing = 0;
    for (auto* p : pictures)
        for (auto* image : p->sourceImages)
            (image != nullptr && image->isValid() ? sources : missing)++;

    const auto designWidth = background.sourceImages[0]->isValid() ? background.sourceImages[0]->getWidth() : 2430;
    std::printf ("face pictures: %d source images (%d missing), design width %d px, %d rescaling threads\n", sources, missing,
                 designWidth, kd::rescaleThreadCount());

    ResamplingThread thread (pictures, "Main Resampling Thread");
    juce::Logger::setCurrentLogger (nullptr);

    for (const int width : { 500, 1200, 2430 })
    {
        const auto scale = (double) width / (double) designWidth;
        for (auto* p : pictures)
            p->setResampleScale (scale);

        std::vector<double> times;
        for (int run = 0; run < 5; ++run)
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();
            thread.run();
            times.push_back (juce::Time::getMillisecondCounterHiRes() - start);
        }
        std::sort (times.begin(), times.end());
        std::printf ("width %4d px (scale %.3f): run %.1f ms median, %.1f ms best of %zu\n", width, scale, times[times.size() / 2],
                     times.front(), times.size());
    }
    return 0;
}
