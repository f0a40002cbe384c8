import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { EFFECT_TYPES, type EffectKnobDef } from '../../src/effects/effectTable';
import { FIRST_VOICE_INDEX, OPERATOR_FIELD_COUNT, VOICE_FIELDS } from '../../src/params/paramTables';
import { HINT_FILES, hintEntry, type HintText } from '../../src/texts/hints';
import { parseMarkup } from '../../src/texts/markup';

const LANGS = ['en', 'ja'] as const;
const KNOBS = EFFECT_TYPES.flatMap((type) => type.knobs.map((knob) => ({ type, knob })));
const topicKeys = (lang: (typeof LANGS)[number]) => Object.keys(HINT_FILES[lang].topics);

/** Every hint a caption can open, by where it comes from. */
const ALL_ENTRIES: [string, number | null, string | undefined][] = [
  ...Array.from({ length: OPERATOR_FIELD_COUNT }, (_, f) => [`operator field ${f}`, f, undefined] as [string, number, undefined]),
  ...VOICE_FIELDS.map((row) => [`voice field ${row.short}`, row.index, undefined] as [string, number, undefined]),
  ...topicKeys('en').map((k) => [`topic ${k}`, null, k] as [string, null, string]),
];

/** Topic keys the views pass to their hint captions, read from the sources. */
function topicsUsedByViews(): string[] {
  const files: string[] = [];
  const walk = (dir: string) => {
    for (const name of readdirSync(dir)) {
      const path = join(dir, name);
      if (statSync(path).isDirectory()) walk(path);
      else if (/\.tsx?$/.test(name)) files.push(path);
    }
  };
  walk(join(__dirname, '../../src/views'));
  const keys = new Set<string>();
  for (const file of files) {
    const src = readFileSync(file, 'utf8');
    // topic="x", topic: 'x', and the literals of a topic={a ? 'x' : 'y'} expression
    for (const m of src.matchAll(/topic="(\w+)"|topic: '(\w+)'/g)) keys.add(m[1] ?? m[2]);
    for (const m of src.matchAll(/topic=\{([^}]*)\}/g)) for (const lit of m[1].matchAll(/'(\w+)'/g)) keys.add(lit[1]);
    // header tables of [label, topic] pairs
    for (const m of src.matchAll(/\['[^']*', '(perf\w+)'\]/g)) keys.add(m[1]);
  }
  return [...keys];
}

const texts = (t: HintText) => [t.fullName ?? '', ...(t.description ?? []), ...(t.modes ?? []).map((m) => m.desc)];

/** The knob's range as a full name carries it: "(0 … 95 %)", "(−36 … +12 dB)", "(1 … 20:1)". */
function rangeText(d: EffectKnobDef): string | null {
  if (d.choices) return null;
  const min = d.min ?? 0;
  const max = d.max ?? 1;
  const num = (x: number, signed: boolean) => (x < 0 ? `−${-x}` : signed && x > 0 ? `+${x}` : `${x}`);
  const unit = !d.unit ? '' : d.unit.startsWith(':') ? d.unit : ` ${d.unit}`;
  return `${num(min, false)} … ${num(max, min < 0)}${unit}`;
}
const joinedLabel = (label: string) => label.split('\n').reduce((a, b) => (a.endsWith('-') ? a + b : `${a} ${b}`));

describe('hint completeness', () => {
  it('both language files cover the same operator fields, voice fields and topics', () => {
    for (const lang of LANGS) {
      expect(HINT_FILES[lang].operator).toHaveLength(OPERATOR_FIELD_COUNT);
      expect(HINT_FILES[lang].voice).toHaveLength(VOICE_FIELDS.length);
    }
    expect(topicKeys('ja').sort()).toEqual(topicKeys('en').sort());
    expect(topicKeys('en').filter((k) => !k.startsWith('fx.'))).toHaveLength(20);
  });

  it('every parameter, general topic and effect knob has a full name and a description in both languages', () => {
    const effectEntries = KNOBS.map(({ knob }) => [knob.hint, null, knob.hint] as [string, null, string]);
    const used = topicsUsedByViews().map((k) => [`view topic ${k}`, null, k] as [string, null, string]);
    expect(used.length).toBeGreaterThan(10);
    for (const [what, index, topic] of [...ALL_ENTRIES, ...effectEntries, ...used]) {
      const entry = hintEntry(index, topic);
      for (const lang of LANGS) {
        const t = entry?.[lang];
        expect(t?.fullName?.trim(), `${what} ${lang}`).toBeTruthy();
        expect(t?.description?.length, `${what} ${lang}`).toBeGreaterThan(0);
        for (const p of t!.description!) expect(p.trim(), `${what} ${lang}`).not.toBe('');
      }
    }
    // every effect topic belongs to a knob of the table
    const knobKeys = new Set(KNOBS.map(({ knob }) => knob.hint));
    expect(topicKeys('en').filter((k) => k.startsWith('fx.') && !knobKeys.has(k))).toEqual([]);
    expect(knobKeys.size).toBe(76);
  });

  it('modes: one per choice of the control, with its own labels, in both languages', () => {
    const required: [string, HintTextPair, readonly string[]][] = [
      ...KNOBS.filter(({ knob }) => knob.choices).map(({ knob }) => [knob.hint, pair(null, knob.hint), knob.choices!] as [string, HintTextPair, readonly string[]]),
      ...['LFW', 'MO', 'PM'].map((short) => {
        const row = VOICE_FIELDS.find((r) => r.short === short)!;
        return [short, pair(row.index), row.labels!] as [string, HintTextPair, readonly string[]];
      }),
      ['sysex', pair(null, 'sysex'), ['Import', 'Export', 'Dump']],
    ];
    expect(required).toHaveLength(KNOBS.filter(({ knob }) => knob.choices).length + 4);
    for (const [what, texts, labels] of required) {
      for (const lang of LANGS) {
        expect(texts[lang]?.modes?.map((m) => m.label), `${what} ${lang}`).toEqual([...labels]);
        for (const m of texts[lang]!.modes!) expect(m.desc.trim(), `${what} ${m.label} ${lang}`).not.toBe('');
      }
    }
    // other entries with modes have one per label of their control
    const controlLabels = (index: number) =>
      index < FIRST_VOICE_INDEX ? undefined : VOICE_FIELDS[index - FIRST_VOICE_INDEX].labels;
    for (const [what, index, topic] of ALL_ENTRIES) {
      const entry = hintEntry(index, topic)!;
      if (!entry.en?.modes || required.some(([w]) => w === topic)) continue;
      const labels = index !== null ? controlLabels(index) : undefined;
      for (const lang of LANGS) {
        expect(entry[lang]?.modes?.map((m) => m.label), `${what} ${lang}`).toEqual(labels ? [...labels] : entry.en.modes.map((m) => m.label));
      }
    }
    // the LFO wave's modes carry their pictures
    expect(pair(78).en?.modes?.map((m) => m.icon)).toEqual(['saw-up', 'square', 'triangle', 'sample-hold']);
    expect(pair(78).ja?.modes?.map((m) => m.icon)).toEqual(['saw-up', 'square', 'triangle', 'sample-hold']);
  });

  it('every text has balanced markup, and bold and code runs match across the languages', () => {
    const runs = (s: string, kind: 'bold' | 'code') => parseMarkup(s).filter((r) => r.kind === kind).map((r) => r.text);
    for (const [what, index, topic] of [...ALL_ENTRIES]) {
      const entry = hintEntry(index, topic)!;
      for (const lang of LANGS) {
        for (const s of texts(entry[lang]!)) {
          // after the runs are taken out, no marker may be left over
          const plain = parseMarkup(s).filter((r) => r.kind === 'text').map((r) => r.text).join('');
          expect(plain, `${what} ${lang}: ${s}`).not.toMatch(/\*\*|`/);
        }
      }
      const all = (lang: 'en' | 'ja', kind: 'bold' | 'code') => texts(entry[lang]!).flatMap((s) => runs(s, kind)).sort();
      expect(all('ja', 'bold'), what).toEqual(all('en', 'bold'));
      expect(all('ja', 'code'), what).toEqual(all('en', 'code'));
    }
  });

  it('no text is the same in both languages unless it is a pure code or label', () => {
    for (const [what, index, topic] of ALL_ENTRIES) {
      const entry = hintEntry(index, topic)!;
      const en = texts(entry.en!);
      const ja = texts(entry.ja!);
      expect(ja.length, what).toBe(en.length);
      en.forEach((s, i) => {
        if (s === ja[i]) expect(s, `${what}: untranslated`).not.toMatch(/[a-z]{5,}/);
      });
    }
  });

  it('the effect topics’ full names carry the effect, the knob’s label and its range', () => {
    for (const { type, knob } of KNOBS) {
      const range = rangeText(knob);
      const en = hintEntry(null, knob.hint)!.en!.fullName;
      expect(en, knob.hint).toBe(`${type.name} — ${joinedLabel(knob.label)}${range ? ` (${range})` : ''}`);
      const ja = hintEntry(null, knob.hint)!.ja!.fullName!;
      if (range) expect(ja.endsWith(`（${range}）`), `${knob.hint}: ${ja}`).toBe(true);
      else expect(ja, knob.hint).not.toMatch(/[（(]/);
      expect(ja, knob.hint).toContain(' — ');
    }
  });

  it('keeps the fixed samples word for word', () => {
    expect(pair(0).en).toEqual({
      fullName: 'Operator On / Off',
      description: [
        'Silences the operator entirely. A muted modulator removes its contribution to the operator it feeds; a muted carrier removes its part of the output.',
        'On the hardware this is parameter 93, which sits outside the 93-byte bulk data — so it is not stored in a voice dump and every operator comes back on at power-up. Kelvorin keeps it in the patch file.',
      ],
    });
    expect(pair(14).en?.description).toEqual([
      'Raises the envelope’s floor so it never falls all the way to silence. Off lets it decay fully; 48 dB, 24 dB and 12 dB stop it that far below the peak.',
      'A modulator with a raised floor keeps injecting modulation after its decay finishes, which leaves a steady harmonic content under the note.',
      'On the hardware OP1 is fixed at Off and cannot be changed (ACED byte 19).',
    ]);
    expect(pair(101).en?.description).toEqual([
      'Adjusts the envelope tail after key-off once the level has decayed to a low level, 0 (off) to 7.',
      'This is not a reverb effect — there is no reflection or diffusion, only a longer release. It is built into the OPZ chip’s envelope hardware.',
    ]);
    expect(pair(null, 'fx.delay.feedback')).toEqual({
      en: {
        fullName: 'Delay — Feedback (0 … 95 %)',
        description: [
          'Sends part of each echo back into the delay line, so one echo makes the next. At 0 % there is a single echo; higher settings give more repeats that fade more slowly.',
          'Every repeat passes the **Tone** filter again, so the echoes grow darker as they fade. The top of the range is 95 %, so they always die away.',
        ],
      },
      ja: {
        fullName: 'ディレイ — フィードバック（0 … 95 %）',
        description: [
          'エコーの一部をディレイラインに戻し、1 つのエコーから次のエコーを作ります。0 % ではエコーは 1 回だけで、値を上げるほど繰り返しが増え、ゆっくり減衰します。',
          '繰り返しは毎回 **Tone** フィルターを通るため、減衰するにつれて暗い音になります。最大値は 95 % なので、エコーは必ず消えていきます。',
        ],
      },
    });
    const delayMode = pair(null, 'fx.delay.mode');
    expect(delayMode.en?.modes).toEqual([
      { label: 'Sync', desc: 'The time follows the host’s tempo as a note value (**Time** 1/64 … 1/2).' },
      { label: 'Free', desc: 'The time is set in milliseconds (1 … 2000 ms), whatever the tempo.' },
    ]);
    expect(delayMode.ja?.modes).toEqual([
      { label: 'Sync', desc: 'ホストのテンポに合わせた音符の長さで時間を決めます（**Time** 1/64 … 1/2）。' },
      { label: 'Free', desc: 'テンポに関係なく、時間をミリ秒（1 … 2000 ms）で指定します。' },
    ]);
  });

  it('writes English with typographic apostrophes and Japanese with full-width punctuation', () => {
    for (const [what, index, topic] of ALL_ENTRIES) {
      const entry = hintEntry(index, topic)!;
      for (const s of texts(entry.en!)) expect(s, what).not.toMatch(/'/);
      for (const s of texts(entry.ja!)) expect(s, what).not.toMatch(/[、。][ ]|[^\x00-\x7F][,.](?!\d)|\([^)]*[^\x00-\x7F][^)]*\)/);
    }
  });
});

type HintTextPair = { en?: HintText; ja?: HintText };
function pair(index: number | null, topic?: string): HintTextPair {
  return hintEntry(index, topic) ?? {};
}
