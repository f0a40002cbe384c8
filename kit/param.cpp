/*
 * Keeps a parameter's value inside its range and on its step, and converts it to and from
 * normalised form and text. The public declarations all end in one Init, which settles range and
 * step before the default is snapped and stored. Set and SetNormalized send their input through
 * Snap before a single atomic store. Only that value is atomic, so a declaration has to be
 * finished before other threads use the parameter.
 */
#include "kit/param.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cctype>
#include <cstdio>

namespace kit {

void IParam::Init(EParamType type, const char* name, double defaultVal, double minVal, double maxVal, double step,
                  const char* label, int flags, const char* group, EParamUnit unit) {
  mType = type;
  mUnit = unit;
  mName = name ? name : "";
  mLabel = label ? label : "";
  mGroup = group ? group : "";
  // The minimum is repaired first because a non-finite maximum takes its value, which leaves a
  // range of one point. Bounds given in the wrong order are swapped below.
  if (!std::isfinite(minVal)) minVal = 0.0;
  if (!std::isfinite(maxVal)) maxVal = minVal;
  mMin = std::min(minVal, maxVal);
  mMax = std::max(minVal, maxVal);
  mStep = (std::isfinite(step) && step > 0.0) ? step : 0.0;
  mFlags = flags;
  // A parameter declared again as a number must not keep its old choices: GetDisplay and
  // FromDisplay go by whether texts exist. InitEnum and InitBool therefore fill them after Init.
  mTexts.clear();
  mDefault = mMin;
  // Constrain answers non-finite input with the current value, which here still belongs to the
  // previous declaration, so the default is made finite beforehand.
  mDefault = Constrain(std::isfinite(defaultVal) ? defaultVal : mMin);
  mValue.store(mDefault, std::memory_order_relaxed);
}

void IParam::InitDouble(const char* name, double defaultVal, double minVal, double maxVal, double step,
                        const char* label, int flags, const char* group, EParamUnit unit) {
  Init(kTypeDouble, name, defaultVal, minVal, maxVal, step, label, flags, group, unit);
}

void IParam::InitGain(const char* name, double defaultVal, double minVal, double maxVal, double step, int flags,
                      const char* group) {
  Init(kTypeDouble, name, defaultVal, minVal, maxVal, step, "dB", flags, group, kUnitDB);
}

void IParam::InitEnum(const char* name, int defaultVal, int nEnums, const char* label, int flags, const char* group,
                      const std::vector<std::string>& texts) {
  // At least one choice exists even for an empty list. With nEnums 3 and the texts "a" and "b",
  // the choices read "a", "b" and "2".
  nEnums = std::max(nEnums, 1);
  Init(kTypeEnum, name, defaultVal, 0.0, nEnums - 1.0, 1.0, label, flags | kFlagStepped, group, kUnitCustom);
  mTexts.resize(static_cast<size_t>(nEnums));
  for (int i = 0; i < nEnums; ++i)
    mTexts[static_cast<size_t>(i)] = i < static_cast<int>(texts.size()) ? texts[static_cast<size_t>(i)] : std::to_string(i);
}

void IParam::InitEnum(const char* name, int defaultVal, const std::vector<std::string>& texts, int flags,
                      const char* group) {
  InitEnum(name, defaultVal, static_cast<int>(texts.size()), "", flags, group, texts);
}

void IParam::InitBool(const char* name, bool defaultVal, const char* label, int flags, const char* group,
                      const char* offText, const char* onText) {
  Init(kTypeBool, name, defaultVal ? 1.0 : 0.0, 0.0, 1.0, 1.0, label, flags | kFlagStepped, group, kUnitCustom);
  mTexts = {offText ? offText : "off", onText ? onText : "on"};
}

void IParam::InitInt(const char* name, int defaultVal, int minVal, int maxVal, const char* label, int flags,
                     const char* group) {
  Init(kTypeInt, name, defaultVal, minVal, maxVal, 1.0, label, flags | kFlagStepped, group, kUnitCustom);
}

// The tolerance is added away from zero, on the side of the sign: 2.49997 becomes 2.50002 and
// rounds to 3, -2.49997 gives -3, while 2.4999 stays below the half and gives 2.
double RoundHalfAwayFromZero(double steps) {
  // Hosts carry normalised values as 32-bit floats: a value meant to lie on
  // a half arrives some millionths of a step to either side of it, and
  // would round one way or the other by chance. Within kHalfStepTolerance of
  // a half, the half is taken.
  return std::round(steps + std::copysign(kHalfStepTolerance, steps)) + 0.0;  // + 0.0: no -0
}

double IParam::Snap(double value) const {
  if (mStep > 0.0) {
    // Halves go away from zero. When the range starts on a multiple of the
    // step, the value itself is rounded (so -0.5 of a -1..127 range gives
    // -1); otherwise steps are counted from the minimum.
    const double first = mMin / mStep;
    // With a minimum of 0.25 and a step of 0.5, the value 1.0 lies 1.5 steps up, rounds to 2 steps
    // and gives 1.25.
    if (first == std::round(first)) value = RoundHalfAwayFromZero(value / mStep) * mStep;
    else value = mMin + RoundHalfAwayFromZero((value - mMin) / mStep) * mStep;
  }
  // Rounding can overshoot a maximum that is not on a step: in 0..1 with step 0.4, the value 1 is
  // 2.5 steps, rounds to 1.2 and is brought back to 1.
  return std::clamp(value, mMin, mMax) + 0.0;
}

double IParam::Constrain(double value) const {
  if (!std::isfinite(value)) return Value();
  return Snap(std::clamp(value, mMin, mMax));
}

double IParam::FromNormalized(double normalized) const {
  if (!std::isfinite(normalized)) return Value();
  normalized = std::clamp(normalized, 0.0, 1.0);
  // Because of the snap, a value may read back differently: over -70..24 with step 0.5, 0.501
  // lands on -22.906, is stored as -23 and reads back as 0.5.
  return Snap(mMin + normalized * (mMax - mMin));
}

double IParam::ToNormalized(double value) const {
  const double range = mMax - mMin;
  // A range of one point would divide by zero, so its value counts as 0.
  if (!(range > 0.0) || !std::isfinite(value)) return 0.0;
  return std::clamp((value - mMin) / range, 0.0, 1.0);
}

bool IParam::Set(double value) {
  // Refused before Constrain, which would hand back the current value: storing that would report
  // success and could undo what another thread stored in between.
  if (!std::isfinite(value)) return false;
  mValue.store(Constrain(value), std::memory_order_relaxed);
  return true;
}

bool IParam::SetNormalized(double normalized) {
  if (!std::isfinite(normalized)) return false;
  mValue.store(FromNormalized(normalized), std::memory_order_relaxed);
  return true;
}

IParam::EDisplayType IParam::DisplayType() const {
  // The type decides here, not kFlagStepped: a double declared with that flag still displays as
  // linear or gain.
  if (mType == kTypeEnum || mType == kTypeBool || mType == kTypeInt) return kDisplayStepped;
  if (mUnit == kUnitDB) return kDisplayGain;
  return kDisplayLinear;
}

const char* IParam::GetDisplayText(int i) const {
  if (i < 0 || i >= static_cast<int>(mTexts.size())) return nullptr;
  return mTexts[static_cast<size_t>(i)].c_str();
}

std::string IParam::GetDisplay(double value) const {
  if (!mTexts.empty()) {
    // Constrain puts any number on a choice, so 7 among three choices shows the last text.
    const long i = std::lround(Constrain(value) - mMin);
    if (const char* text = GetDisplayText(static_cast<int>(i))) return text;
  }
  int decimals = 0;
  // Counts how often the step must be multiplied by ten to become whole: 0.25 goes to 2.5 and 25,
  // hence two decimals. The 1e-9 absorbs binary rounding errors, and a step of 0 skips the loop.
  for (double s = mStep; decimals < 6 && s > 0.0 && std::fabs(s - std::round(s)) > 1e-9; s *= 10.0) ++decimals;
  if (mStep <= 0.0) decimals = 2;
  return FormatNumber(value, decimals);
}

bool IParam::FromDisplay(std::string_view text, double& value) const {
  // The casts to unsigned char matter: isspace and tolower are undefined for negative char values,
  // which bytes of UTF-8 text can be.
  const auto trim = [](std::string_view t) {
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
    return t;
  };
  text = trim(text);
  if (!mTexts.empty()) {
    // All texts are compared exactly before case is ignored, so choices such as "m" and "M" both
    // stay reachable.
    for (size_t i = 0; i < mTexts.size(); ++i)
      if (mTexts[i] == text) return value = mMin + static_cast<double>(i), true;
    const auto sameNoCase = [](std::string_view a, std::string_view b) {
      return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
             });
    };
    for (size_t i = 0; i < mTexts.size(); ++i)
      if (sameNoCase(mTexts[i], text)) return value = mMin + static_cast<double>(i), true;
  }
  // A choice parameter whose texts do not match also gets here, so a typed "1" can select choice 1
  // by number.
  double number = 0.0;
  if (!ParseNumber(text, number)) return false;
  value = Constrain(number);
  return true;
}

std::string FormatNumber(double value, int decimals) {
  // The largest double has 309 digits before the point, so with sign and point there is room for
  // 89 decimals. A longer result yields an empty string.
  char buf[400];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (res.ec != std::errc()) return std::string();
  std::string text(buf, res.ptr);
  // Zero shows no sign, however small the negative value that printed as it.
  if (text[0] == '-' && text.find_first_not_of("0.", 1) == std::string::npos) text.erase(0, 1);
  return text;
}

bool ParseNumber(std::string_view text, double& value) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  // from_chars does not accept a leading plus sign.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // Users of a decimal-comma language type "0,5".
  std::string copy(text.substr(0, 64));
  // The comma is replaced only when there is no point: "0,5" reads as 0.5, but in "1,234.5"
  // parsing stops at the comma and gives 1.
  if (copy.find('.') == std::string::npos) std::replace(copy.begin(), copy.end(), ',', '.');
  double v = 0.0;
  const auto res = std::from_chars(copy.data(), copy.data() + copy.size(), v);
  // from_chars also reads "inf" and "nan", which must not become values. The caller's value is
  // written only on success.
  if (res.ec != std::errc() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

}  // namespace kit
