#include "dsp/delay.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vzor::dsp {

int Delay::lineLengthFor(double sampleRate) {
    return std::max(64, static_cast<int>(std::ceil(2.5 * effectSampleRate(sampleRate))));
}

std::size_t Delay::lineDoubles(double sampleRate) const { return 2 * static_cast<std::size_t>(lineLengthFor(sampleRate)); }

void Delay::layOutLines() {
    double* const before = lineLeft_;
    lineLeft_ = lineLength_ > 0 ? lineStorage(sampleRate_) : nullptr;  // none before the first prepare
    lineRight_ = lineLeft_ != nullptr ? lineLeft_ + lineLength_ : nullptr;
    // A block no effect held is all +0; the same lines laid out again hold
    // what they held.
    if (freshLines()) {
        linesClear_ = true;
    } else if (lineLeft_ != before) {
        linesClear_ = false;
    }
}

void Delay::clearState() {
    // Lines still all +0 are left alone: a block the slot took from the
    // spare is fresh pages, which writing 1.9 MB of zeros would fault in on
    // the audio thread all in one block.
    if (lineLeft_ != nullptr && !linesClear_) std::fill(lineLeft_, lineLeft_ + 2 * static_cast<std::size_t>(lineLength_), 0.0);
    linesClear_ = lineLeft_ != nullptr;
    writeIndex_ = 0;
    filterLeft_ = filterRight_ = 0.0;
    currentDelay_ = previousDelay_ = targetDelay_;
    glideCounter_ = glideLength_;
}

void Delay::prepare(double sampleRate) {
    recordPrepare(sampleRate);
    lineLength_ = lineLengthFor(sampleRate_);
    prepareLines(sampleRate_);
    glideLength_ = std::max(1, static_cast<int>(0.02 * sampleRate_));
    updateDelayTime(false);
    // The feedback runs unfiltered until the Tone value comes again (the
    // plug-in gives every slot its values after each reset).
    toneCoefficient_ = 1.0;
    clearState();
}

void Delay::reset() {
    recordReset();
    clearState();
}

void Delay::updateDelayTime(bool glide) {
    double seconds = freeTimeMs_ * 0.001;
    if (mode_ == 0) {
        const double bpm = tempo_ > 0.0 ? tempo_ : 120.0;
        seconds = 60.0 / bpm * kSyncNoteBeats[std::clamp(noteIndex_, 0, 11)];
    }
    const double limit = lineLength_ < 5 ? 1.0 : static_cast<double>(lineLength_ - 4);
    const double d = std::max(1.0, std::min(seconds * sampleRate_, limit));
    if (!glide || glideLength_ < 1) {
        currentDelay_ = previousDelay_ = targetDelay_ = d;
        glideCounter_ = glideLength_;
        return;
    }
    targetDelay_ = d;
    if (glideCounter_ >= glideLength_) startCrossfade();
}

void Delay::startCrossfade() {
    // A change of less than one sample is not worth a crossfade.
    if (std::fabs(targetDelay_ - currentDelay_) < 1.0) return;
    previousDelay_ = currentDelay_;
    currentDelay_ = targetDelay_;
    glideCounter_ = 0;
}

void Delay::setParameter(int index, double value) {
    double v = 0.0;
    if (!recordValue(index, value, v)) return;
    switch (index) {
        case 0:
            mode_ = choice(v, 1);
            updateDelayTime(true);
            break;
        case 1:
            noteIndex_ = choice(v, 11);
            if (mode_ == 0) updateDelayTime(true);
            break;
        case 2:
            freeTimeMs_ = std::pow(2000.0, v);
            if (mode_ == 1) updateDelayTime(true);
            break;
        case 3: stereoMode_ = choice(v, 1); break;
        case 4: feedback_ = 0.95 * v; break;
        case 5: toneCoefficient_ = onePoleLowpassCoefficient(500.0 * std::pow(36.0, v), sampleRate_); break;
        case 6: width_ = 2.0 * v; break;
        case 7:
            mix_ = v;
            dry_ = std::cos(v * std::numbers::pi * 0.5);
            wet_ = std::sin(v * std::numbers::pi * 0.5);
            break;
        default: break;
    }
}

void Delay::setTempo(double bpm) {
    if (!(bpm > 0.0) || std::fabs(bpm - tempo_) < 0.000001) return;
    tempo_ = bpm;
    if (mode_ == 0) updateDelayTime(true);
}

// A crossfade of silent lines gives +0 as well: it need not end first.
bool Delay::quiet() const {
    const double filters[2] = {filterLeft_, filterRight_};
    return AllZeroBits(filters, 2) && linesSilent(sampleRate_);
}

void Delay::skipSilence(int n) {
    recordSamples(n);
    if (lineLeft_ == nullptr) return;
    // A crossfade runs on as process runs it: to its end, where a time
    // changed meanwhile starts the next.
    for (int left = n; left > 0 && glideCounter_ < glideLength_;) {
        const int step = std::min(left, glideLength_ - glideCounter_);
        glideCounter_ += step;
        left -= step;
        if (glideCounter_ == glideLength_) startCrossfade();
    }
    writeIndex_ = static_cast<int>((writeIndex_ + static_cast<long long>(n)) % lineLength_);
}

void Delay::process(double& left, double& right) {
    recordSample();
    if (lineLeft_ == nullptr) return;
    linesClear_ = false;
    const double* lineL = lineLeft_;
    const double* lineR = lineRight_;
    double readL = 0.0, readR = 0.0;
    // Read before this sample is written.
    if (glideCounter_ < glideLength_) {
        const double t = static_cast<double>(glideCounter_) / glideLength_ * std::numbers::pi * 0.5;
        const double out = std::cos(t), in = std::sin(t);
        readL = readLinear(lineL, lineLength_, writeIndex_, previousDelay_) * out +
                readLinear(lineL, lineLength_, writeIndex_, currentDelay_) * in;
        readR = readLinear(lineR, lineLength_, writeIndex_, previousDelay_) * out +
                readLinear(lineR, lineLength_, writeIndex_, currentDelay_) * in;
        if (++glideCounter_ == glideLength_) startCrossfade();
    } else {
        readL = readLinear(lineL, lineLength_, writeIndex_, currentDelay_);
        readR = readLinear(lineR, lineLength_, writeIndex_, currentDelay_);
    }
    const double mono = (left + right) * 0.5;
    filterLeft_ += (readL - filterLeft_) * toneCoefficient_;
    filterRight_ += (readR - filterRight_) * toneCoefficient_;
    const std::size_t w = static_cast<std::size_t>(writeIndex_);
    if (stereoMode_ == 0) {
        lineLeft_[w] = mono + filterLeft_ * feedback_;
        lineRight_[w] = mono + filterRight_ * feedback_;
    } else {
        // Ping-pong: the input enters the left line only and the echoes alternate.
        lineLeft_[w] = mono + filterRight_ * feedback_;
        lineRight_[w] = filterLeft_ * feedback_;
    }
    writeIndex_ = writeIndex_ + 1 < lineLength_ ? writeIndex_ + 1 : 0;
    const double mid = (readL + readR) * 0.5;
    const double side = (readL - readR) * 0.5 * width_;
    left = (mid + side) * wet_ + left * dry_;
    right = (mid - side) * wet_ + right * dry_;
}

// Outside a crossfade the time holds for the whole block, so the block runs
// with the filters, the index and the values in locals: the line writes
// could otherwise be the members', which process then loads again at every
// sample. The samples are those of process; a crossfade takes process.
void Delay::processBlock(double* left, double* right, int n) {
    if (lineLeft_ == nullptr || glideCounter_ < glideLength_) {
        processEach(*this, left, right, n);
        return;
    }
    recordSamples(n);
    linesClear_ = false;
    double* lineL = lineLeft_;
    double* lineR = lineRight_;
    const int length = lineLength_;
    const double delay = currentDelay_;
    const double tone = toneCoefficient_, feedback = feedback_, width = width_, wet = wet_, dry = dry_;
    const bool pingPong = stereoMode_ != 0;
    double filterLeft = filterLeft_, filterRight = filterRight_;
    int w = writeIndex_;
    for (int s = 0; s < n; ++s) {
        const double readL = readLinear(lineL, length, w, delay);
        const double readR = readLinear(lineR, length, w, delay);
        const double mono = (left[s] + right[s]) * 0.5;
        filterLeft += (readL - filterLeft) * tone;
        filterRight += (readR - filterRight) * tone;
        if (!pingPong) {
            lineL[w] = mono + filterLeft * feedback;
            lineR[w] = mono + filterRight * feedback;
        } else {
            lineL[w] = mono + filterRight * feedback;
            lineR[w] = filterLeft * feedback;
        }
        w = w + 1 < length ? w + 1 : 0;
        const double mid = (readL + readR) * 0.5;
        const double side = (readL - readR) * 0.5 * width;
        left[s] = (mid + side) * wet + left[s] * dry;
        right[s] = (mid - side) * wet + right[s] * dry;
    }
    filterLeft_ = filterLeft;
    filterRight_ = filterRight;
    writeIndex_ = w;
}

}  // namespace vzor::dsp
