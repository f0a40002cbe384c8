#!/usr/bin/python3
"""wavcheck.py <expected Hz> <take.wav>...: fail unless every file is non-silent and its
strongest partial (0.5 s from 50 ms after the onset) is within 1 % of the expected frequency.
Use a patch whose strongest partial is the fundamental (e.g. a plain sine carrier).
Reads 16/24-bit PCM and 32-bit float WAV (Ardour's capture files are mono 32-bit float)."""
import struct, sys
import numpy as np

def read_wav(path):
    data = open(path, 'rb').read()
    assert data[:4] == b'RIFF' and data[8:12] == b'WAVE', path + ': not RIFF/WAVE'
    pos, fmt, pcm = 12, None, b''
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack('<I', data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b'fmt ':
            tag, ch, rate, _, _, bits = struct.unpack('<HHIIHH', body[:16])
            if tag == 0xFFFE:                      # WAVE_FORMAT_EXTENSIBLE
                tag = struct.unpack('<H', body[24:26])[0]
            fmt = (tag, ch, rate, bits)
        elif cid == b'data':
            pcm = body
        pos += 8 + size + (size & 1)
    tag, ch, rate, bits = fmt
    if tag == 3 and bits == 32:
        x = np.frombuffer(pcm, '<f4').astype(np.float64)
    elif tag == 1 and bits == 16:
        x = np.frombuffer(pcm, '<i2') / 32768.0
    elif tag == 1 and bits == 24:
        b = np.frombuffer(pcm, np.uint8).reshape(-1, 3).astype(np.int32)
        x = (((b[:, 0] | (b[:, 1] << 8) | (b[:, 2] << 16)) << 8) >> 8) / 8388608.0
    else:
        raise SystemExit('%s: unsupported WAV format %r' % (path, fmt))
    return x.reshape(-1, ch).mean(axis=1), rate

def strongest_partial(x, rate):
    n = 1 << (int(np.ceil(np.log2(len(x)))) + 2)    # zero-padded FFT, Hann window
    s = np.abs(np.fft.rfft(x * np.hanning(len(x)), n)) + 1e-30
    k = int(np.argmax(s[1:])) + 1
    a, b, c = np.log(s[k - 1:k + 2])                 # parabolic refinement
    return (k + 0.5 * (a - c) / (a - 2 * b + c)) * rate / n

expected, ok = float(sys.argv[1]), True
for path in sys.argv[2:]:
    x, rate = read_wav(path)
    peak = float(np.max(np.abs(x)))
    loud = np.nonzero(np.abs(x) > 1e-3)[0]
    if len(loud) == 0:
        print('FAIL %s: silent (peak %.2g)' % (path, peak)); ok = False; continue
    seg = x[loud[0] + rate // 20: loud[0] + rate // 20 + rate // 2]  # 0.5 s, from 50 ms after onset
    f = strongest_partial(seg, rate)
    good = abs(f / expected - 1) < 0.01
    ok &= good
    print('%s %s: peak %.3f, onset %.3f s, strongest partial %.2f Hz (expected %.2f)'
          % ('OK  ' if good else 'FAIL', path, peak, loud[0] / rate, f, expected))
sys.exit(0 if ok else 1)
