import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { readMidiLearnActionResult, readMidiLearnState, useMidiLearnStore, type MidiLearnState } from '../../src/stores/midiLearnStore';
import { installMockHost, removeMockHost, taggedTexts, type Posted } from './mockHost';

const LEARN_REQUEST = 218;
let posted: Posted[];
const initial = useMidiLearnStore.getState();
beforeEach(() => {
  posted = installMockHost();
  useMidiLearnStore.setState({ ...initial, active: false, selectedParamIdx: null, assignments: {} });
});
afterEach(removeMockHost);
const requests = () => taggedTexts(posted, LEARN_REQUEST).map((t) => JSON.parse(t));

describe('learn store actions', () => {
  it.each<[string, (s: MidiLearnState) => void, object, Partial<MidiLearnState>]>([
    ['open', (s) => s.open(), { op: 'setActive', active: true }, { active: true }],
    ['close', (s) => s.close(), { op: 'setActive', active: false }, { active: false, selectedParamIdx: null }],
    ['selectTarget', (s) => s.selectTarget(12), { op: 'selectTarget', paramIdx: 12 }, { selectedParamIdx: 12 }],
    ['assignTarget', (s) => s.assignTarget(12, 200.4), { op: 'assign', paramIdx: 12, cc: 127 }, { assignments: { 12: 127 }, selectedParamIdx: null }],
    ['assignTarget rounds', (s) => s.assignTarget(7, 73.6), { op: 'assign', paramIdx: 7, cc: 74 }, { assignments: { 7: 74 } }],
    ['clearTarget', (s) => s.clearTarget(12), { op: 'clearTarget', paramIdx: 12 }, {}],
    ['clearAll', (s) => s.clearAll(), { op: 'clearAll' }, {}],
    ['save', (s) => s.save(), { op: 'save' }, {}],
    ['load', (s) => s.load(), { op: 'load' }, {}],
    ['setAsDefault', (s) => s.setAsDefault(), { op: 'setDefault' }, {}],
  ])('%s sends its request', (_, act, request, after) => {
    act(useMidiLearnStore.getState());
    expect(requests()).toEqual([request]);
    expect(useMidiLearnStore.getState()).toMatchObject(after);
  });

  it('selecting the selected target again selects none', () => {
    const s = useMidiLearnStore.getState();
    s.selectTarget(128);
    s.selectTarget(128);
    expect(requests()).toEqual([{ op: 'selectTarget', paramIdx: 128 }, { op: 'selectTarget', paramIdx: null }]);
    expect(useMidiLearnStore.getState().selectedParamIdx).toBeNull();
  });
});

describe('received learn messages', () => {
  const good = { active: true, selectedParamIdx: null, assignments: { 12: 74 } };
  it.each<[string, unknown, object | null]>([
    ['a good state', good, { active: true, selectedParamIdx: null, assignments: { 12: 74 } }],
    ['a CC given as text', { ...good, assignments: { 12: '74' } }, null],
    ['a key that is no integer', { ...good, assignments: { abc: 5, 12: 74, '1.5': 3 } }, { assignments: { 12: 74 } }],
    ['a CC outside 0..127', { ...good, assignments: { 12: 128, 13: -1, 14: 127 } }, { assignments: { 14: 127 } }],
    ['active as text', { ...good, active: 'yes' }, null],
    ['assignments missing', { active: true, selectedParamIdx: null }, null],
    ['assignments as a list', { ...good, assignments: [74] }, null],
    ['selection as text', { ...good, selectedParamIdx: '12' }, null],
    ['a selected target', { ...good, selectedParamIdx: 128 }, { selectedParamIdx: 128 }],
    ['no object', [good], null],
  ])('%s', (_, payload, expected) => {
    const read = readMidiLearnState(payload);
    if (expected === null) expect(read).toBeNull();
    else expect(read).toMatchObject(expected);
  });

  it.each<[unknown, boolean]>([
    [{ op: 'save', status: 'ok' }, true],
    [{ op: 'setDefault', status: 'cancel', message: 'x', filePath: '/a' }, true],
    [{ op: 'clearAll', status: 'ok' }, false],
    [{ op: 'load', status: 'done' }, false],
    [{ op: 'load', status: 'error', message: 5 }, false],
    [{ op: 'save', status: 'ok', filePath: null }, false],
  ])('action result %j accepted: %s', (payload, ok) => {
    expect(readMidiLearnActionResult(payload) !== null).toBe(ok);
  });
});
