#pragma once
// One plug-in parameter: its declaration (kind, range, step, default, names)
// and its current value. The value is a single atomic double, since the UI
// thread, the host's threads and the audio thread all set it; every setter
// clamps it to the range and snaps it to the step, and a non-finite value is
// refused so the old value stays.

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

class IParam {
 public:
  enum EParamType { kTypeNone = 0, kTypeBool, kTypeInt, kTypeEnum, kTypeDouble };

  // Units as hosts know them; dB marks a gain.
  enum EParamUnit { kUnitCustom = 0, kUnitDB, kUnitPercentage, kUnitSeconds, kUnitHz };

  // The kit's display types, carried in the editor's description as
  // "display_type".
  enum EDisplayType { kDisplayLinear = 0, kDisplayGain = 1, kDisplayStepped = 2 };

  enum EFlags {
    kFlagsNone = 0,
    kFlagCannotAutomate = 1 << 0,
    kFlagStepped = 1 << 1,
    kFlagMeta = 1 << 2,
  };

  IParam() = default;
  IParam(const IParam&) = delete;
  IParam& operator=(const IParam&) = delete;

  // Declarations. Each one resets the value to the default (constrained).
  void InitDouble(const char* name, double defaultVal, double minVal, double maxVal, double step,
                  const char* label = "", int flags = 0, const char* group = "",
                  EParamUnit unit = kUnitCustom);
  // A level in dB: label "dB", unit dB, linear in dB.
  void InitGain(const char* name, double defaultVal = 0.0, double minVal = -70.0, double maxVal = 24.0,
                double step = 0.5, int flags = 0, const char* group = "");
  // Choices 0 .. nEnums - 1 with their texts (missing texts show the number).
  void InitEnum(const char* name, int defaultVal, int nEnums, const char* label = "", int flags = 0,
                const char* group = "", const std::vector<std::string>& texts = {});
  void InitEnum(const char* name, int defaultVal, const std::vector<std::string>& texts, int flags = 0,
                const char* group = "");
  void InitBool(const char* name, bool defaultVal, const char* label = "", int flags = 0, const char* group = "",
                const char* offText = "off", const char* onText = "on");
  void InitInt(const char* name, int defaultVal, int minVal, int maxVal, const char* label = "", int flags = 0,
               const char* group = "");

  // Current plain value.
  double Value() const { return mValue.load(std::memory_order_relaxed); }
  bool Bool() const { return Value() >= 0.5; }
  int Int() const { return static_cast<int>(Value()); }
  // Constrains and stores a plain value; false (value unchanged) when the
  // input is not finite.
  bool Set(double value);
  bool SetNormalized(double normalized);
  bool SetToDefault() { return Set(mDefault); }
  double GetNormalized() const { return ToNormalized(Value()); }

  // Clamp to the range and snap to the step (halves away from zero, a
  // zero without sign). Non-finite input yields the current value.
  double Constrain(double value) const;
  // Linear over the range, snapped to the step as Constrain does. Input
  // outside 0..1 is clamped; non-finite input answers the current value.
  double FromNormalized(double normalized) const;
  double ToNormalized(double value) const;

  EParamType Type() const { return mType; }
  EParamUnit Unit() const { return mUnit; }
  EDisplayType DisplayType() const;
  const char* GetName() const { return mName.c_str(); }
  const char* GetLabel() const { return mLabel.c_str(); }
  const char* GetGroup() const { return mGroup.c_str(); }
  double GetMin() const { return mMin; }
  double GetMax() const { return mMax; }
  double GetRange() const { return mMax - mMin; }
  double GetStep() const { return mStep; }
  double GetDefault(bool normalized = false) const { return normalized ? ToNormalized(mDefault) : mDefault; }
  int GetFlags() const { return mFlags; }
  bool GetCanAutomate() const { return (mFlags & kFlagCannotAutomate) == 0; }
  bool GetStepped() const { return (mFlags & kFlagStepped) != 0; }
  int NDisplayTexts() const { return static_cast<int>(mTexts.size()); }
  // Text of choice i, or nullptr.
  const char* GetDisplayText(int i) const;
  // The value as shown: the choice text of an enumeration, else the number
  // with the precision the step implies.
  std::string GetDisplay(double value) const;
  std::string GetDisplay() const { return GetDisplay(Value()); }
  // The plain value a typed text names: a choice's text (exact, then without
  // case), else a number (a decimal comma is taken for a point; a trailing
  // unit is ignored), constrained. False when the text names nothing.
  bool FromDisplay(std::string_view text, double& value) const;

 private:
  void Init(EParamType type, const char* name, double defaultVal, double minVal, double maxVal, double step,
            const char* label, int flags, const char* group, EParamUnit unit);
  double Snap(double value) const;

  EParamType mType = kTypeNone;
  EParamUnit mUnit = kUnitCustom;
  std::string mName;
  std::string mLabel;
  std::string mGroup;
  double mMin = 0.0;
  double mMax = 1.0;
  double mStep = 0.0;
  double mDefault = 0.0;
  int mFlags = 0;
  std::vector<std::string> mTexts;
  std::atomic<double> mValue{0.0};
  static_assert(std::atomic<double>::is_always_lock_free, "the audio thread sets values without a lock");
};

// How far from a half (in steps) a value still counts as the half when it
// is snapped: the error of a 32-bit normalised value over a range of a few
// thousand steps. RoundHalfAwayFromZero is the snap's rounding: whole steps,
// halves away from zero, never -0.
inline constexpr double kHalfStepTolerance = 5e-5;
double RoundHalfAwayFromZero(double steps);

// Numbers as texts without the locale (a host may have set one that writes
// "0,5"): fixed notation with that many decimals, and the inverse, which
// takes leading blanks and a leading '+', and ignores what follows the number.
std::string FormatNumber(double value, int decimals);
bool ParseNumber(std::string_view text, double& value);

}  // namespace kit
