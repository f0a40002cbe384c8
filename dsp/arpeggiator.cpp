#include "dsp/arpeggiator.h"

#include "dsp/effect_math.h"

namespace vzor::dsp {

void Arpeggiator::prepare(double sampleRate) {
    sampleRate_ = effectSampleRate(sampleRate);
    reset();
}

void Arpeggiator::reset() {
    resetCount_.fetch_add(1, std::memory_order_acq_rel);
}

void Arpeggiator::setParameter(int index, double value) {
    const double v = clampUnit(value);
    switch (index) {
        case 0: mode_ = choice(v, 5); break;
        case 1: range_ = choice(v, 3) + 1; break;
        case 2: rateIndex_ = choice(v, 11); break;
        case 3: gate_ = 0.05 + 0.95 * v; break;
        case 4: swing_ = 0.5 + 0.25 * v; break;
        case 5: hold_ = v >= 0.5; break;
        default: break;
    }
}

void Arpeggiator::setTempo(double bpm) {
    if (bpm > 0.0) tempo_ = bpm;  // NaN and 0 keep the last tempo
}

void Arpeggiator::noteOn(int, double, int) {}

void Arpeggiator::noteOff(int) {}

int Arpeggiator::generateBlockEvents(int, ArpEvent*, int, double, bool) {
    return 0;
}

}  // namespace vzor::dsp
