import { afterEach, describe, expect, it, vi } from 'vitest';
import { hostBridge } from '../../src/bridge/hostBridge';
import { cancelDraw, drawAtNextFrame, drawFrames } from '../../src/controls/frameDraw';
import { masterTuneOf, masterTuneValue, parseMasterTune, polyphonyChoice, polyphonyValue } from '../../src/frame/masterValues';
import { checkForUpdate, fetchLatestVersion, isNewerVersion, useUpdateStatus } from '../../src/frame/updateCheck';
import { installMockHost, removeMockHost } from './mockHost';

afterEach(() => removeMockHost());

describe('version compare', () => {
  it.each([
    ['1.0.10', '1.0.2', true],
    ['v1.0.2-beta', '1.0.2', false],
    ['1.0.2', '1.0.2', false],
    ['2.0.0', '1.9.9', true],
    ['1.0.1', '1.0.2', false],
    ['abc', '0.0.0', false],
    ['0.0.1', 'abc', true],
  ])('%s newer than %s: %s', (a, b, newer) => expect(isNewerVersion(a, b)).toBe(newer));
});

describe('latest version', () => {
  const answer = (ok: boolean, body: string) => async () => ({ ok, text: async () => body });
  it.each([
    ['a version', answer(true, '{"version":"1.0.10"}'), '1.0.10'],
    ['no version field', answer(true, '{"name":"x"}'), null],
    ['an HTTP error', answer(false, '{"version":"9.9.9"}'), null],
    ['a body that is not JSON', answer(true, '<html>'), null],
    ['a network failure', async () => Promise.reject(new Error('offline')), null],
  ])('%s', async (_, fetchFn, want) => expect(await fetchLatestVersion('https://service.test/', fetchFn)).toBe(want));

  it('asks the service path; without an address or a host nothing is asked and no chip shows', async () => {
    const fetchFn = vi.fn(answer(true, '{"version":"1.0.10"}'));
    await fetchLatestVersion('https://service.test/', fetchFn);
    expect(fetchFn).toHaveBeenCalledWith('https://service.test/api/kelvorin/version');
    fetchFn.mockClear();
    await checkForUpdate('https://service.test', fetchFn);
    await checkForUpdate('', fetchFn);
    expect(fetchFn).not.toHaveBeenCalled();
    expect(useUpdateStatus.getState()).toEqual({ latest: null, hasUpdate: false });
    installMockHost();
    await checkForUpdate('https://service.test', fetchFn);
    expect(useUpdateStatus.getState()).toEqual({ latest: '1.0.10', hasUpdate: true });
    await checkForUpdate('https://service.test', fetchFn);
    expect(fetchFn).toHaveBeenCalledTimes(1);
  });
});

describe('master tune and polyphony', () => {
  it('maps -64..63 both ways and reads typed values', () => {
    for (const n of [-64, -1, 0, 1, 63]) expect(masterTuneOf(masterTuneValue(n))).toBe(n);
    expect([masterTuneOf(0), masterTuneOf(1), masterTuneOf(0.5)]).toEqual([-64, 63, 0]);
    expect(['+63', ' -64 ', '0', '64', '1.5', '', 'abc', '-65'].map(parseMasterTune)).toEqual([63, -64, 0, null, null, null, null, null]);
  });
  it('polyphony choice i is i/3, and v selects v x 3 rounded', () => {
    expect([0, 1, 2, 3].map(polyphonyValue)).toEqual([0, 1 / 3, 2 / 3, 1]);
    expect([0, 0.16, 0.17, 0.5, 0.84, 1, 1.5].map(polyphonyChoice)).toEqual([0, 0, 1, 2, 3, 3, 3]);
  });
});

describe('wheel MIDI', () => {
  it.each([
    ['MOD at 0.5', () => hostBridge.sendModWheel(0.5), [176, 1, 64]],
    ['VOL at 1', () => hostBridge.sendVolumeWheel(1), [176, 7, 127]],
    ['BEND at 0.5', () => hostBridge.sendPitchBend(0.5), [224, 0, 64]],
    ['BEND at 1', () => hostBridge.sendPitchBend(1), [224, 127, 127]],
    ['BEND below 0', () => hostBridge.sendPitchBend(-0.2), [224, 0, 0]],
  ])('%s', (_, send, bytes) => {
    const posted = installMockHost();
    send();
    expect(posted.map((m) => [m.statusByte, m.dataByte1, m.dataByte2])).toEqual([bytes]);
  });
});

describe('drawings at the next frame', () => {
  it('one frame draws each picture once with its last value, a cancelled one not, and without frames at once', () => {
    const frames: (() => void)[] = [];
    const original = drawFrames.request;
    drawFrames.request = () => (cb) => frames.push(cb);
    try {
      const drawn: string[] = [];
      const [meter, wheel, gone] = [{}, {}, {}];
      for (const v of [1, 2, 3]) drawAtNextFrame(meter, () => drawn.push(`meter ${v}`));
      drawAtNextFrame(wheel, () => {
        drawn.push('wheel');
        drawAtNextFrame(wheel, () => drawn.push('wheel again'));
      });
      drawAtNextFrame(gone, () => drawn.push('gone'));
      cancelDraw(gone);
      expect(drawn, 'before the frame').toEqual([]);
      expect(frames.length, 'one frame asked for').toBe(1);
      frames.shift()!();
      expect(drawn).toEqual(['meter 3', 'wheel']);
      frames.shift()!();
      expect(drawn.at(-1), 'asked while drawing: the next frame').toBe('wheel again');

      drawFrames.request = () => null;
      drawAtNextFrame(meter, () => drawn.push('at once'));
      expect(drawn.at(-1)).toBe('at once');
    } finally {
      drawFrames.request = original;
    }
  });
});
