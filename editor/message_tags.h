#pragma once
// The tags of the tagged messages between the editor page and the plug-in,
// and the control tags of the values pushed with "SCVFD". The page's tag
// table holds the same numbers.

namespace vzor {

namespace MsgTag {
inline constexpr int kParamDescriptions = -1;  // native to page
inline constexpr int kResizeEditor = 100;      // page to native
inline constexpr int kBankState = 200;
inline constexpr int kBankStateRestore = 201;
inline constexpr int kPresetAction = 202;
inline constexpr int kPresetActionResult = 203;
inline constexpr int kPresetLibrary = 204;
inline constexpr int kUIPrefs = 205;  // both ways
inline constexpr int kOpenUrl = 206;
inline constexpr int kParamRealValue = 207;
inline constexpr int kMidiPortList = 208;
inline constexpr int kMidiPortSelect = 209;
inline constexpr int kMidiPortRefresh = 210;
inline constexpr int kForwardKeyEvent = 212;
inline constexpr int kClipboardWrite = 215;
inline constexpr int kClipboardReadRequest = 216;
inline constexpr int kClipboardReadResult = 217;
inline constexpr int kMidiLearnRequest = 218;
inline constexpr int kMidiLearnState = 219;
inline constexpr int kMidiLearnActionResult = 220;
inline constexpr int kOpenManualPdf = 221;
inline constexpr int kRequestInit = 222;
inline constexpr int kEditorDrawn = 223;  // page to native: drawn with the host's state
}  // namespace MsgTag

namespace CtrlTag {
inline constexpr int kOutMeterL = 0;   // dB, -60 at silence
inline constexpr int kOutMeterR = 1;
inline constexpr int kPitchBend = 2;   // 0..1, 0.5 at centre
inline constexpr int kModWheel = 3;    // 0..1
inline constexpr int kPerfVolume = 4;  // controller 7, 0..1
inline constexpr int kHostTempo = 5;   // beats per minute / 1000
}  // namespace CtrlTag

}  // namespace vzor
