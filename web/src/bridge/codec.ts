// Byte and text encodings of the messages that cross the bridge.

const B64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
// Each character code's six bits, 255 for a code that is no base64 digit. Looked up by code: the
// schema and the real values the host sends at start are hundreds of kilobytes of base64.
const B64_CODES = new Uint8Array(128).fill(255);
for (let i = 0; i < B64.length; i++) B64_CODES[B64.charCodeAt(i)] = i;

export function bytesToBase64(bytes: Uint8Array): string {
  let out = '';
  for (let i = 0; i < bytes.length; i += 3) {
    const n = (bytes[i] << 16) | ((bytes[i + 1] ?? 0) << 8) | (bytes[i + 2] ?? 0);
    out += B64[(n >> 18) & 63] + B64[(n >> 12) & 63];
    out += i + 1 < bytes.length ? B64[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.length ? B64[n & 63] : '=';
  }
  return out;
}

// The browser's own decoder, where it has one, is many times faster than the loop below on the
// schema and real values at start. It is more lenient than this page's decoder (it skips white
// space), so only a text of the alphabet with its padding at the end is handed to it, and in
// its strict mode; whatever it refuses goes to the page's own decoder, which throws or decodes
// just as it did without it. Looked up at each call: a test puts one in place and takes it away.
type NativeFromBase64 = (text: string, options: { lastChunkHandling: 'strict' }) => Uint8Array;
const PLAIN_BASE64 = /^[A-Za-z0-9+/]*={0,2}$/;

/** Strict decoder: anything but padded standard base64 throws, so a damaged payload never turns into wrong bytes. */
export function base64ToBytes(text: string): Uint8Array {
  const native = (Uint8Array as unknown as { fromBase64?: NativeFromBase64 }).fromBase64;
  if (native && typeof text === 'string' && text.length % 4 === 0 && PLAIN_BASE64.test(text)) {
    try {
      return native.call(Uint8Array, text, { lastChunkHandling: 'strict' });
    } catch {
      // Left to the page's own decoder, which gives the reason.
    }
  }
  return decodeBase64(text);
}

function decodeBase64(text: string): Uint8Array {
  if (typeof text !== 'string') throw new TypeError('payload is not a string');
  if (text.length % 4 !== 0) throw new Error(`base64 length ${text.length} is not a multiple of 4`);
  const pad = text.endsWith('==') ? 2 : text.endsWith('=') ? 1 : 0;
  const out = new Uint8Array((text.length / 4) * 3 - pad);
  let o = 0;
  for (let i = 0; i < text.length; i += 4) {
    let n = 0;
    const last = i + 4 === text.length;
    for (let k = 0; k < 4; k++) {
      const c = text.charCodeAt(i + k);
      if (c === 61 && last && k >= 4 - pad) {
        n <<= 6;
        continue;
      }
      const v = c < 128 ? B64_CODES[c] : 255;
      if (v === 255) throw new Error(`invalid base64 character at ${i + k}`);
      n = (n << 6) | v;
    }
    if (o < out.length) out[o++] = (n >> 16) & 255;
    if (o < out.length) out[o++] = (n >> 8) & 255;
    if (o < out.length) out[o++] = n & 255;
  }
  return out;
}

const encoder = new TextEncoder();
const strictDecoder = new TextDecoder('utf-8', { fatal: true });

export function utf8ToBase64(text: string): string {
  return bytesToBase64(encoder.encode(text));
}

/** Base64 payload to text; throws on bad base64 or bad UTF-8. */
export function base64ToUtf8(payload: string): string {
  return strictDecoder.decode(base64ToBytes(payload));
}

/** The 8-byte payload of a resize request: width and height as rounded int32 little-endian. */
export function encodeResize(width: number, height: number): Uint8Array {
  const bytes = new Uint8Array(8);
  const view = new DataView(bytes.buffer);
  view.setInt32(0, Math.round(width), true);
  view.setInt32(4, Math.round(height), true);
  return bytes;
}

export const PARAM_REAL_VALUE_RECORD_BYTES = 12;

export interface ParamRealValueRecord {
  index: number;
  value: number;
}

/** Whole 12-byte records only; a trailing partial record is ignored. */
export function decodeParamRealValues(bytes: Uint8Array): ParamRealValueRecord[] {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const count = Math.floor(bytes.byteLength / PARAM_REAL_VALUE_RECORD_BYTES);
  const out: ParamRealValueRecord[] = [];
  for (let r = 0; r < count; r++) {
    const at = r * PARAM_REAL_VALUE_RECORD_BYTES;
    out.push({ index: view.getInt32(at, true), value: view.getFloat64(at + 4, true) });
  }
  return out;
}

export function encodeParamRealValues(records: ParamRealValueRecord[]): Uint8Array {
  const bytes = new Uint8Array(records.length * PARAM_REAL_VALUE_RECORD_BYTES);
  const view = new DataView(bytes.buffer);
  records.forEach((rec, r) => {
    view.setInt32(r * 12, rec.index, true);
    view.setFloat64(r * 12 + 4, rec.value, true);
  });
  return bytes;
}
