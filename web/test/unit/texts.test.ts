import { describe, expect, it, vi } from 'vitest';
import { useDialogStore, DIALOG_REPLACED, showDialog } from '../../src/dialog/dialogStore';
import { validateDialogInput } from '../../src/dialog/GlobalDialog';
import { detectLang, useUiPrefsStore } from '../../src/stores/uiPrefsStore';
import { hintEntry, hintText } from '../../src/texts/hints';
import { parseMarkup } from '../../src/texts/markup';
import { TEXTS, type TextKey } from '../../src/texts/textTable';
import { fillPlaceholders, placeholdersOf, t, textFor } from '../../src/texts/translate';
import { paramNameFor } from '../../src/texts/paramNames';

describe('text table', () => {
  it('every key has non-empty English and Japanese texts with the same placeholders and one spelling', () => {
    const faults: string[] = [];
    for (const [key, entry] of Object.entries(TEXTS)) {
      if (!entry.en.trim() || !entry.ja.trim()) faults.push(`${key}: empty text`);
      const en = placeholdersOf(entry.en).join(',');
      const ja = placeholdersOf(entry.ja).join(',');
      if (en !== ja) faults.push(`${key}: en {${en}} ja {${ja}}`);
      // One spelling beside the built-in "- Initialize" presets.
      if (/initialis/i.test(entry.en)) faults.push(`${key}: "initialise" where the page says "Initialize"`);
    }
    expect(faults).toEqual([]);
  });

  it.each([
    ['presetSavePerformanceOverCapacity', ['polyphony']],
    ['perfEditInSingleBody', ['part', 'single', 'voice']],
    ['perfSendDoneBody', ['channel', 'count', 'pmem', 'slots', 'target']],
    ['txSysexHardwareImportLine', ['count', 'folder', 'kind']],
    ['txSysexDumpFileDoneBody', ['count', 'file', 'port']],
    ['presetLibraryAccessErrorBody', ['root']],
  ] as [TextKey, string[]][])('%s carries the placeholders its callers fill', (key, names) => {
    expect(placeholdersOf(TEXTS[key].en)).toEqual(names);
  });

  it('fills placeholders that are given and leaves the others', () => {
    expect(textFor('en', 'presetBrowserScope', { name: 'Favorites' })).toBe('◀▶ cycles through: Favorites — click to open the browser');
    expect(textFor('en', 'presetBrowserScope')).toContain('{name}');
    expect(fillPlaceholders('{a} {b} {a}', { a: 1 })).toBe('1 {b} 1');
    expect(fillPlaceholders('{toString}', {})).toBe('{toString}');
  });

  it('looks up in the language the preferences hold at the moment of the call', () => {
    useUiPrefsStore.setState({ lang: 'ja' });
    expect(t('dialogCancel')).toBe('キャンセル');
    useUiPrefsStore.setState({ lang: 'en' });
    expect(t('dialogCancel')).toBe('Cancel');
  });
});

describe('parameter names', () => {
  it.each([
    ['en', 9, 'OP1 AR', 'OP1 AR'],
    ['ja', 9 + 19 * 3, 'OP4 AR', 'OP4 AR — アタックレート'],
    ['ja', 14, 'OP1 EG Shift', 'OP1 EFSFT — EG シフト'],
    ['ja', 77, 'Feedback', 'FBL — フィードバック'],
    ['ja', 104, 'Master Volume', 'Master Volume'],
    ['ja', 9, undefined, undefined],
  ] as const)('%s %i %s', (lang, index, host, name) => {
    expect(paramNameFor(lang, index, host)).toBe(name);
  });
});

describe('language choice', () => {
  it.each([
    [{ languages: ['en-US', 'ja-JP'], language: 'en-US' }, 'ja'],
    [{ languages: ['JA'], language: 'en' }, 'ja'],
    [{ languages: [], language: 'ja' }, 'ja'],
    [{ languages: ['de-DE', 'en'], language: 'de-DE' }, 'en'],
    [undefined, 'en'],
  ])('%j starts in %s', (nav, lang) => {
    expect(detectLang(nav)).toBe(lang);
  });

  it('host preferences replace the language; a bad value or bad JSON changes nothing', () => {
    const err = vi.spyOn(console, 'error').mockImplementation(() => {});
    const prefs = useUiPrefsStore.getState();
    prefs.hydrateFromHost('{"lang":"ja"}');
    expect(useUiPrefsStore.getState().lang).toBe('ja');
    prefs.hydrateFromHost('{"lang":"fr"}');
    prefs.hydrateFromHost('{"lang":');
    expect(useUiPrefsStore.getState().lang).toBe('ja');
    expect(err).toHaveBeenCalledWith('[uiPrefsStore] failed to parse host prefs JSON', expect.anything());
    err.mockRestore();
  });
});

describe('hints', () => {
  it('maps operator indices of all four operators to one entry and voice indices by field', () => {
    expect(hintEntry(14)).toBe(hintEntry(14 + 19 * 3));
    expect(hintText(hintEntry(0), 'en')?.fullName).toBe('Operator On / Off');
    expect(hintText(hintEntry(98), 'en')?.fullName).toBe('Foot SW — Hardware foot switch assignment (SU / PO)');
    expect(hintText(hintEntry(103), 'en')?.fullName).toBe('FC VOL — Foot Controller Volume');
    expect(hintEntry(104)).toBeUndefined();
    expect(hintText(hintEntry(undefined, 'hintLanguage'), 'ja')?.fullName).toBe('ヒントの言語（ポップオーバーの言語）');
    expect(hintEntry(undefined, 'nothing')).toBeUndefined();
  });

  it('falls back to English where a Japanese text is missing', () => {
    expect(hintText({ en: { fullName: 'English only' } }, 'ja')?.fullName).toBe('English only');
    expect(hintText(hintEntry(7), 'ja')?.fullName).toBe('OUT — 出力レベル');
  });

  it('every parameter hint and topic has a name in both languages', () => {
    const entries = [...Array.from({ length: 104 }, (_, i) => hintEntry(i)), ...['patch', 'sysex', 'perfMicroTune'].map((k) => hintEntry(null, k))];
    for (const e of entries) {
      expect(e?.en?.fullName).toBeTruthy();
      expect(e?.ja?.fullName).toBeTruthy();
    }
  });
});

describe('hint markup', () => {
  it.each([
    ['a **b** c', [['text', 'a '], ['bold', 'b'], ['text', ' c']]],
    ['a **b c', [['text', 'a **b c']]],
    ['x `code` y', [['text', 'x '], ['code', 'code'], ['text', ' y']]],
    ['**** and ``', [['text', ' and ']]],
    ['**`a`**', [['bold', '`a`']]],
    ['`unclosed **b**', [['text', '`unclosed '], ['bold', 'b']]],
    ['<b>not html</b>', [['text', '<b>not html</b>']]],
  ])('%s', (text, runs) => {
    expect(parseMarkup(text).map((r) => [r.kind, r.text])).toEqual(runs);
  });
});

describe('dialog service', () => {
  it('resolves with the pressed button, null when closed, and "replaced" when a newer dialog takes its place', async () => {
    const first = showDialog({ title: 'one' });
    const second = showDialog({ title: 'two' });
    await expect(first).resolves.toBe(DIALOG_REPLACED);
    expect(useDialogStore.getState().options?.title).toBe('two');
    useDialogStore.getState().handleClose('OK');
    await expect(second).resolves.toBe('OK');
    const third = showDialog({ title: 'three' });
    useDialogStore.getState().handleClose(null);
    await expect(third).resolves.toBeNull();
    expect(useDialogStore.getState().open).toBe(false);
  });

  it('a dialog given as a function is said again when the language changes; one given as texts stays', () => {
    useUiPrefsStore.setState({ lang: 'en' });
    void showDialog(() => ({ title: t('dialogClose'), primaryButton: { text: t('dialogCancel') } }));
    useUiPrefsStore.setState({ lang: 'ja' });
    expect(useDialogStore.getState().options).toMatchObject({ title: '閉じる', primaryButton: { text: 'キャンセル' } });
    void showDialog({ title: t('dialogClose') });
    useUiPrefsStore.setState({ lang: 'en' });
    expect(useDialogStore.getState().options?.title).toBe('閉じる');
    useDialogStore.getState().handleClose(null);
  });

  it.each([
    [{ required: true }, '   ', 'Input is required'],
    [{ required: true }, ' x ', null],
    [{ validate: (v: string) => (v.length > 3 ? 'Too long' : undefined) }, 'abcd', 'Too long'],
    [{ validate: () => { throw new Error('x'); } }, 'a', 'Invalid input'],
    [{}, '', null],
  ])('input check %#', (input, value, error) => {
    useUiPrefsStore.setState({ lang: 'en' });
    expect(validateDialogInput({ input }, value)).toBe(error);
  });
});
