import { hasHostBridge, postToHost } from './channel';
import { bytesToBase64, encodeResize, utf8ToBase64 } from './codec';
import { MsgTag } from './tags';

/** Where the manual is published online; this build has no such address, so nothing links there. */
export const ONLINE_MANUAL_BASE = '';

export const CLIPBOARD_READ_TIMEOUT_MS = 1500;

function sendTagged(msgTag: number, data: string): void {
  if (!hasHostBridge()) return;
  postToHost({ msg: 'SAMFUI', msgTag, ctrlTag: -1, data });
}

const sendText = (tag: number, text: string) => sendTagged(tag, text === '' ? '' : utf8ToBase64(text));
const sendJson = (tag: number, value: unknown) => sendText(tag, JSON.stringify(value));

function send(message: Record<string, unknown>): void {
  if (hasHostBridge()) postToHost(message);
}

const clamp = (x: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, x));

let pendingRead: ((text: string) => void) | null = null;

/** Completes the waiting clipboard read with the host's text. A late answer finds nothing and is dropped. */
export function completeClipboardRead(text: string): void {
  const done = pendingRead;
  pendingRead = null;
  done?.(text);
}

function openInBrowser(url: string): void {
  window.open(url, '_blank', 'noopener,noreferrer');
}

/** Every message the page sends to the plug-in goes through here. */
export const hostBridge = {
  hasHostBridge,

  beginParamChange(paramIdx: number) {
    send({ msg: 'BPCFUI', paramIdx });
  },
  setParamValue(paramIdx: number, value: number) {
    send({ msg: 'SPVFUI', paramIdx, value });
  },
  endParamChange(paramIdx: number) {
    send({ msg: 'EPCFUI', paramIdx });
  },
  sendMidi(statusByte: number, dataByte1: number, dataByte2: number) {
    send({ msg: 'SMMFUI', statusByte, dataByte1, dataByte2 });
  },
  /** The wheels' messages, from a wheel position 0..1. */
  sendVolumeWheel(v: number) {
    this.sendMidi(176, 7, clamp(Math.round(v * 127), 0, 127));
  },
  sendModWheel(v: number) {
    this.sendMidi(176, 1, clamp(Math.round(v * 127), 0, 127));
  },
  sendPitchBend(v: number) {
    const bend = clamp(Math.round(v * 16383), 0, 16383);
    this.sendMidi(224, bend & 0x7f, (bend >> 7) & 0x7f);
  },

  requestInit() {
    sendTagged(MsgTag.RequestInit, '');
  },
  reportEditorDrawn() {
    sendTagged(MsgTag.EditorDrawn, '');
  },
  sendBankState(text: string) {
    sendText(MsgTag.BankState, text);
  },
  requestPresetAction(action: Record<string, unknown>) {
    sendJson(MsgTag.PresetAction, action);
  },
  sendMidiLearnRequest(request: Record<string, unknown>) {
    sendJson(MsgTag.MidiLearnRequest, request);
  },
  sendUIPrefs(text: string) {
    sendText(MsgTag.UIPrefs, text);
  },
  openUrl(url: string) {
    if (hasHostBridge()) sendText(MsgTag.OpenUrl, url);
    else openInBrowser(url);
  },
  openManualPdf(lang: string) {
    const which = lang === 'ja' ? 'ja' : 'en';
    if (hasHostBridge()) sendText(MsgTag.OpenManualPdf, which);
    else if (ONLINE_MANUAL_BASE !== '') openInBrowser(`${ONLINE_MANUAL_BASE}Kelvorin-Manual-${which}.pdf`);
  },
  requestEditorResize(width: number, height: number) {
    sendTagged(MsgTag.ResizeEditor, bytesToBase64(encodeResize(width, height)));
  },
  selectMidiPort(direction: 'in' | 'out', name: string) {
    sendJson(MsgTag.MidiPortSelect, { direction, name });
  },
  writeClipboard(text: string) {
    sendText(MsgTag.ClipboardWrite, text);
  },
  refreshMidiPorts() {
    sendTagged(MsgTag.MidiPortRefresh, '');
  },
  forwardHostKeyEvent(event: Record<string, unknown>) {
    sendJson(MsgTag.ForwardKeyEvent, event);
  },

  /** Asks the host for the clipboard text; one read at a time, a newer read completes the older with "". */
  readClipboardViaHost(timeoutMs = CLIPBOARD_READ_TIMEOUT_MS): Promise<string> {
    completeClipboardRead('');
    return new Promise<string>((resolve, reject) => {
      const timer = setTimeout(() => {
        if (pendingRead === finish) {
          pendingRead = null;
          reject(new Error('clipboard read timeout'));
        }
      }, timeoutMs);
      const finish = (text: string) => {
        clearTimeout(timer);
        resolve(text);
      };
      pendingRead = finish;
      sendTagged(MsgTag.ClipboardReadRequest, '');
    });
  },
};

export type HostBridge = typeof hostBridge;
