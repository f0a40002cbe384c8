/** Tags of the tagged messages between the page and the plug-in. */
export const MsgTag = {
  ParamSchema: -1,
  ResizeEditor: 100,
  BankState: 200,
  BankStateRestore: 201,
  PresetAction: 202,
  PresetActionResult: 203,
  PresetLibrary: 204,
  UIPrefs: 205,
  OpenUrl: 206,
  ParamRealValue: 207,
  MidiPortList: 208,
  MidiPortSelect: 209,
  MidiPortRefresh: 210,
  ForwardKeyEvent: 212,
  ClipboardWrite: 215,
  ClipboardReadRequest: 216,
  ClipboardReadResult: 217,
  MidiLearnRequest: 218,
  MidiLearnState: 219,
  MidiLearnActionResult: 220,
  OpenManualPdf: 221,
  RequestInit: 222,
  EditorDrawn: 223,
} as const;
export type MsgTagValue = (typeof MsgTag)[keyof typeof MsgTag];

/** Control tags of the values the plug-in sets with SCVFD. */
export const CtrlTag = {
  OutMeterL: 0,
  OutMeterR: 1,
  PitchBend: 2,
  ModWheel: 3,
  PerfVolume: 4,
  HostTempo: 5,
} as const;

/** Editor window geometry, in pixels. */
export const EditorGeometry = {
  defaultWidth: 1420,
  defaultHeight: 900,
  minWidth: 1020,
  minHeight: 620,
  maxWidth: 100000,
  maxHeight: 100000,
} as const;
