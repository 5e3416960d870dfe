/*
 * Walks the registered widgets and replaces each one's scaled pictures while holding that widget's
 * imageLock. Worker threads fill a local list by index, which is then appended in source order, so
 * source and copy indices stay matched. An exit request ends the run early without calling
 * onFinished.
 */
#include "modules/KD_core/ui/ResamplingThread.h"
#include "modules/KD_core/ui/ParallelFor.h"
#include "modules/KD_core/ui/ResizeImage.h"

#include <cmath>

ResamplingThread::ResamplingThread (const juce::Array<KDImageAssetComponent*>& componentsToResample,
                                    const juce::String& nameOfThread)
    : juce::Thread (nameOfThread), components (componentsToResample)
{
}

ResamplingThread::~ResamplingThread()
{
    stopThread (2000);
}

std::optional<juce::Point<int>> ResamplingThread::scaledSize (int width, int height, double scale)
{
    // Rejects NaN and infinity first, so the conversions to int below stay defined.
    if (! std::isfinite (scale) || scale <= 0.0)
        return {};

    const auto w = (double) width * scale;
    const auto h = (double) height * scale;
    if (! (w >= 1.0 && h >= 1.0) || w > (double) std::numeric_limits<int>::max() || h > (double) std::numeric_limits<int>::max())
        return {};
    // Fractions are cut off: 301 x 99 at 0.5 gives 150 x 49. At 0.004, 300 x 200 gives a height of
    // 0.8 and was refused above.
    return juce::Point<int> ((int) w, (int) h);
}

void ResamplingThread::run()
{
    const auto startMs = juce::Time::getMillisecondCounterHiRes();

    for (auto* component : components)
    {
        if (threadShouldExit())
            return;
        if (component == nullptr)
            continue;

        const juce::ScopedLock lock (component->imageLock);
        component->resampledImages.clear();
        // Read once, so that all copies and the recorded copiesScale agree even if the scale
        // changes meanwhile.
        const auto scale = component->resampleScale.load();

        // The copies are made on all cores: one picture a thread where a widget
        // has many (the knob's frames), bands of rows where it has one.
        const auto& sources = component->sourceImages;
        std::vector<juce::Image> copies ((size_t) sources.size());
        const auto threads = kd::rescaleThreadCount();
        const auto threadsPerPicture = sources.size() > 1 ? 1 : threads;
        kd::parallelFor (sources.size(), threads, [&] (int i)
        {
            // Each worker writes only its own slot of the presized vector, so the slots need no
            // lock.
            if (threadShouldExit())
                return;
            const auto* source = sources[i];
            if (source != nullptr && source->isValid())
                if (const auto size = scaledSize (source->getWidth(), source->getHeight(), scale))
                    copies[(size_t) i] = resizeImage (*source, size->x, size->y, 1, threadsPerPicture);
        });

        if (threadShouldExit())
            return;
        for (auto& copy : copies)
            component->resampledImages.add (new juce::Image (copy));
        component->copiesScale = scale;
    }

    const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - startMs;
    juce::Logger::writeToLog (getThreadName() + " took " + juce::String (elapsedMs) + "ms");
    if (onFinished)
        onFinished();
}
