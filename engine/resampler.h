#pragma once

#include <vector>

namespace vzor {

// Windowed-sinc conversion from the chip's native rate to the host rate.
// The chip runs at 3579545 / 64 Hz; the host asks for blocks at its own rate.
// A 96-tap Kaiser-windowed sinc, tabulated at 128 phases and interpolated
// linearly between neighbouring phases, low-passes below the lower of the two
// Nyquist frequencies. All buffers are sized by Prepare, so Process never
// allocates.
class Resampler {
public:
  static constexpr double kChipRate = 3579545.0 / 64.0;
  static constexpr int kTaps = 96;
  static constexpr int kPhases = 128;
  // Taps before the centre tap; also the offset of the read window.
  static constexpr int kHalf = 47;

  Resampler();

  // The host rates and blocks it is made for; Prepare holds to them, so that
  // every size it derives from the ratio is a sane, allocatable count.
  static constexpr double kMinRate = 8000.0;
  static constexpr double kMaxRate = 768000.0;
  static constexpr int kMaxBlockLimit = 65536;

  // A rate <= 0 or not finite means 48000, others are clamped to kMinRate ..
  // kMaxRate; a block <= 0 means 512, longer is capped at kMaxBlockLimit.
  void Prepare(double rate, int maxBlock);
  void Clear();

  // Delay added by the filter, in host samples.
  double Latency() const { return 48.0 / ratio_; }
  // Chip-rate samples to append so that n host samples can be produced.
  int InputNeeded(int n) const;
  // Appends the input (truncated to the free history) and produces
  // outCount host samples.
  void Process(const float* inLeft, const float* inRight, int inCount,
               float* outLeft, float* outRight, int outCount);

  // Consecutive Process calls whose inputs follow each other in inLeft and
  // inRight and whose outputs follow each other in outLeft and outRight:
  // the same samples and cursor as those calls, bit for bit (each span's
  // positions move and drop their whole samples where its call would), but
  // four outputs go through the filter at a time across the spans' ends,
  // where short spans would leave the calls two- and one-output tails, and
  // the history moves once.
  //
  // While the history holds only zeros and the spans bring only zeros
  // (+0.0f, bit for bit), the outputs are zeros without any filtering: the
  // spans' zeros are appended and the positions moved as the filtered call
  // would move them.
  struct Span {
    int inCount;
    int outCount;
  };
  //
  // planned: where these spans leave the cursor, when the caller moved it
  // through the same spans beforehand (InputNeeded, Advance): a skip takes
  // it from there instead of moving the positions output by output again.
  // Returns whether the silence was skipped (every output +0.0f).
  struct Cursor;
  bool ProcessSpans(const float* inLeft, const float* inRight, const Span* spans, int count,
                    float* outLeft, float* outRight, const Cursor* planned = nullptr);
  // Whether the history holds only zeros, so that silence in gives silence
  // out (the next ProcessSpans of zeros skips the filter).
  bool Silent() const { return silent_; }

  // Where input and output stand, which Process moves on whatever the
  // samples: a caller can plan its pieces (InputNeeded, Advance) before
  // their input exists, then set the cursor back and process them.
  struct Cursor {
    int filled = 0;
    double position = 0.0;
  };
  Cursor GetCursor() const { return {filled_, position_}; }
  void SetCursor(Cursor at) { filled_ = at.filled; position_ = at.position; }
  // Process's moves without the samples: the history is left as it is.
  void Advance(int inCount, int outCount) { Process(nullptr, nullptr, inCount, nullptr, nullptr, outCount); }

  double Rate() const { return rate_; }
  double Ratio() const { return ratio_; }
  int MaxBlock() const { return maxBlock_; }
  int Filled() const { return filled_; }
  double Position() const { return position_; }
  int HistoryLength() const { return static_cast<int>(history_.size() / 2); }
  // Coefficient of a phase row (0..kPhases) and tap (0..kTaps-1).
  float Coefficient(int row, int tap) const { return table_[row * kTaps + tap]; }

  // One output's filter: its phase row (the next row follows it) and the
  // fraction towards the next, and the history it reads (left and right
  // side by side).
  struct Window {
    const float* a;
    float t;
    const float* history;
  };

private:
  // Whether a history filled to `filled` holds all of the window centred at
  // c: one that does not is silence, never a read outside it.
  static bool Holds(int c, int filled) { return c - kHalf >= 0 && filled >= c + 49; }
  // count input samples into the history, left and right interleaved, from
  // index `at` on.
  void Interleave(const float* inLeft, const float* inRight, int count, int at);
  // c is the window's centre from history index `base` on.
  Window WindowAt(double position, int c, int base = 0) const;
  static void Convolve(const Window& w, float* outLeft, float* outRight);
  // Two outputs' windows summed side by side.
  static void Convolve(const Window& w0, const Window& w1, float* outLeft, float* outRight);
  // Four outputs' windows, as two such pairs.
  static void Convolve(const Window (&w)[4], float* outLeft, float* outRight);
  void BuildTable();
  void ProcessSpansFiltered(const float* inLeft, const float* inRight, const Span* spans, int count,
                            float* outLeft, float* outRight);
  void SkipSilence(const Span* spans, int count, float* outLeft, float* outRight, const Cursor* planned);
  bool HistorySilent() const;

  double rate_ = 48000.0;
  double ratio_ = kChipRate / 48000.0;
  int maxBlock_ = 512;
  std::vector<float> table_;
  // Left and right interleaved, so that one output's two samples of a tap
  // load together and two outputs' sums run in the lanes of one register.
  std::vector<float> history_;
  int filled_ = kTaps - 1;
  double position_ = kHalf;
  bool silent_ = true;  // the history [0, filled_) is all +0.0f
  // The history [0, zeroEnd_) is all +0.0f, whatever is held: silence
  // appends zeros that are there already.
  int zeroEnd_ = 0;
};

}  // namespace vzor
