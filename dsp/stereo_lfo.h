#pragma once

#include "dsp/effect_math.h"

namespace vzor::dsp {

// The triangle LFO pair of the phaser and the flanger: one step, the right
// phase on the left one (mono) or half a cycle ahead of it (stereo). Owned by
// the audio thread with its effect.
struct StereoTriangleLfo {
    double left = 0.0;
    double right = 0.0;
    double step = 0.0;

    // Back to the start of a cycle.
    void restart(bool stereo) {
        left = 0.0;
        right = stereo ? kTwoPi * 0.5 : 0.0;
    }
    // Stereo switched while running: the right phase jumps to half a cycle
    // ahead of the left, or back onto it.
    void switchStereo(bool stereo) { right = advancePhase(left, stereo ? kTwoPi * 0.5 : 0.0); }
    // The triangles of the current phases; then both advance.
    void next(double& triangleLeft, double& triangleRight) {
        triangleLeft = triangleLfo(left);
        triangleRight = triangleLfo(right);
        left = advancePhase(left, step);
        right = advancePhase(right, step);
    }
    // n samples of next without their triangles.
    void skip(int n) {
        left = advancePhase(left, step, n);
        right = advancePhase(right, step, n);
    }
};

}  // namespace vzor::dsp
