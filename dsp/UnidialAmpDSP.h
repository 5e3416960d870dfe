#pragma once

#include <atomic>

/*  One channel of the neural amp. This version passes the signal through and
    keeps the settings the processor and the amp module hand it, so the chain
    and its dispatch run before the amp engines exist.

    Setters may run on any thread while audio plays: each value is stored
    atomically and read by the audio thread at its next block. */
class UnidialAmpDSP
{
public:
    void prepare (double, int) {}
    void reset() {}
    void process (float*, int) noexcept {}

    void setKnob (float newKnob, bool /*applyNow*/) { knob.store (newKnob); }
    void setInputOutputGainDB (float inDB, float outDB) { inputGainDB.store (inDB); outputGainDB.store (outDB); }
    void setClipperIOParams (float inDB, float outDB) { clipperInDB.store (inDB); clipperOutDB.store (outDB); }
    void setPerformanceMode (bool on) { performanceMode.store (on); }
    void setPedal (int pedal) { requestedPedal.store (pedal); }

    float getKnob() const noexcept { return knob.load(); }
    bool isPerformanceMode() const noexcept { return performanceMode.load(); }
    int getPedal() const noexcept { return requestedPedal.load(); }
    float getClipperInDB() const noexcept { return clipperInDB.load(); }
    float getClipperOutDB() const noexcept { return clipperOutDB.load(); }
    float getOutputGainDB() const noexcept { return outputGainDB.load(); }

private:
    std::atomic<float> knob { 0.5f };
    std::atomic<float> inputGainDB { 0.0f }, outputGainDB { 0.0f };
    std::atomic<float> clipperInDB { -4.0f }, clipperOutDB { 3.0f };
    std::atomic<bool> performanceMode { false };
    std::atomic<int> requestedPedal { 0 };
};
