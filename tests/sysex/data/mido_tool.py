#!/usr/bin/python3
"""An independent reader and writer of MIDI files (Debian's python3-mido) for
the SysEx file tests.

  mido_tool.py read FILE
      prints JSON: the file's type, track count, ticks per beat, and every
      event of every track as [track, delta, kind, hex bytes] (SysEx bytes
      with F0 and F7, "" for other kinds).
  mido_tool.py write-mid FILE HEX...
      writes a format 1 file of two tracks: notes, a tempo, a text and a
      marker event between the SysEx messages, half of them in each track;
      prints JSON: the SysEx messages in the order of the file's tracks.
  mido_tool.py write-syx FILE HEX...
      writes the messages as a raw .syx file; prints them as JSON.
"""
import json
import sys

import mido


def sysex_of(hexbytes):
    data = bytes.fromhex(hexbytes)
    assert data[0] == 0xF0 and data[-1] == 0xF7, hexbytes
    return mido.Message('sysex', data=data[1:-1])


def full_hex(msg):
    return bytes([0xF0, *msg.data, 0xF7]).hex()


def read(path):
    f = mido.MidiFile(path)
    events = []
    for t, track in enumerate(f.tracks):
        for msg in track:
            events.append([t, msg.time, msg.type, full_hex(msg) if msg.type == 'sysex' else ""])
    print(json.dumps({"type": f.type, "tracks": len(f.tracks), "tpb": f.ticks_per_beat, "events": events}))


def write_mid(path, messages):
    f = mido.MidiFile(type=1, ticks_per_beat=96)
    halves = [messages[: (len(messages) + 1) // 2], messages[(len(messages) + 1) // 2:]]
    order = []
    for n, half in enumerate(halves):
        track = mido.MidiTrack()
        track.append(mido.MetaMessage('track_name', name='Track %d' % n, time=0))
        if n == 0:
            track.append(mido.MetaMessage('set_tempo', tempo=400000, time=0))
        for i, hexbytes in enumerate(half):
            track.append(mido.Message('note_on', note=60 + i, velocity=90, time=10))
            track.append(mido.Message('note_on', note=64 + i, velocity=80, time=0))  # running status
            track.append(mido.MetaMessage('text', text='before %d' % i, time=0))
            msg = sysex_of(hexbytes)
            msg.time = 200
            track.append(msg)
            track.append(mido.Message('note_off', note=60 + i, velocity=0, time=5))
            track.append(mido.Message('note_off', note=64 + i, velocity=0, time=0))
            track.append(mido.MetaMessage('marker', text='after', time=0))
            order.append(hexbytes)
        f.tracks.append(track)
    f.save(path)
    print(json.dumps(order))


def write_syx(path, messages):
    mido.write_syx_file(path, [sysex_of(m) for m in messages])
    print(json.dumps(messages))


if __name__ == '__main__':
    command, path, rest = sys.argv[1], sys.argv[2], sys.argv[3:]
    {'read': lambda: read(path), 'write-mid': lambda: write_mid(path, rest),
     'write-syx': lambda: write_syx(path, rest)}[command]()
