#pragma once

#include <atomic>
#include <cstdint>

namespace vzor {

// The last step of every host-rate sample: the effect chain, the smoothed
// output gain, the output dip that hides clicks while the sound is switched,
// and a DC blocker near 5 Hz.
//
// The gains and the dip are set from whichever thread changes a parameter or
// loads a preset; everything else belongs to the audio thread.
class OutputStage {
public:
  struct Dip {
    int32_t total;
    int32_t remaining;
  };

  OutputStage();

  // Sets the DC blocker and the smoothing coefficient for the rate, clears the
  // DC blocker and jumps to the target gain (no ramp follows a reset).
  void Prepare(double sampleRate);

  void SetMasterGain(double gain) { master_.store(gain, std::memory_order_relaxed); }
  void SetPatchGain(double gain) { patch_.store(gain, std::memory_order_relaxed); }
  double MasterGain() const { return master_.load(std::memory_order_relaxed); }
  double PatchGain() const { return patch_.load(std::memory_order_relaxed); }
  double TargetGain() const { return MasterGain() * PatchGain(); }
  double CurrentGain() const { return current_; }
  double SmoothingCoefficient() const { return smoothing_; }
  double DcCoefficient() const { return dcR_; }

  // Starts a dip of the given length unless a longer one is running; a
  // running dip is never shortened. Safe from any thread.
  void RequestDip(int samples);
  Dip DipCounts() const;

  // One stereo sample through the effects, the gain, the dip and the DC
  // blocker. Effects is anything with process(double&, double&).
  template <class Effects>
  void ProcessSample(Effects& effects, double& left, double& right) {
    effects.process(left, right);
    ProcessSample(left, right);
  }
  // The same without effects.
  void ProcessSample(double& left, double& right);
  // ProcessSample on each sample of a block, in place: the same gains, dip
  // and DC blocker sample by sample, without a call per sample. Silence at
  // rest passes untouched: true then (the block is all +0). silentIn: the
  // caller knows the block is all +0 (it is not scanned again).
  bool ProcessBlock(double* left, double* right, int n, bool silentIn = false);

private:
  bool Skips(const double* left, const double* right, int n, bool silentIn) const;
  double NextDipFactor();
  // The dip factor of the next sample: 1 without a dip running, else
  // NextDipFactor's count down.
  double DipFactor();

  std::atomic<double> master_{0.0};  // silent until the first reset applies the parameters
  std::atomic<double> patch_{1.0};
  double current_ = 0.0;
  double smoothing_ = 1.0;
  // Total in the high half, remaining in the low half: one word, so that the
  // audio thread never sees a remaining count of one request with the total
  // of another.
  std::atomic<uint64_t> dip_{0};
  double dcR_ = 0.0;
  double x1Left_ = 0.0, y1Left_ = 0.0;
  double x1Right_ = 0.0, y1Right_ = 0.0;
};

}  // namespace vzor
