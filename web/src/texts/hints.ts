// Explanations shown when the user clicks a caption: per operator field, per voice field and per
// topic (general topics and every effect knob). The texts live in one data file per language.
import type { Lang } from '../stores/uiPrefsStore';
import { FIRST_VOICE_INDEX, OPERATOR_FIELD_COUNT } from '../params/paramTables';
import EN from './hints/en.json';
import JA from './hints/ja.json';

export interface HintMode {
  label: string;
  desc: string;
  /** Name of a wave picture shown in place of the label. */
  icon?: string;
}

export interface HintText {
  fullName?: string;
  description?: string[];
  modes?: HintMode[];
}

export type HintEntry = Partial<Record<Lang, HintText>>;

/** One language's data file: operator fields in row order, voice fields in row order, topics by key. */
export interface HintFile {
  operator: HintText[];
  voice: HintText[];
  topics: Record<string, HintText>;
}

export const HINT_FILES: Readonly<Record<Lang, HintFile>> = { en: EN, ja: JA };

// Entries pair the languages by position (parameters) or key (topics); a language missing an
// entry leaves it out, and the lookup then falls back to English.
const paired = (pick: (f: HintFile) => HintText | undefined): HintEntry => {
  const entry: HintEntry = {};
  for (const lang of Object.keys(HINT_FILES) as Lang[]) {
    const text = pick(HINT_FILES[lang]);
    if (text) entry[lang] = text;
  }
  return entry;
};

export const OPERATOR_HINTS: readonly HintEntry[] = EN.operator.map((_, i) => paired((f) => f.operator[i]));
export const VOICE_HINTS: readonly HintEntry[] = EN.voice.map((_, i) => paired((f) => f.voice[i]));
export const TOPIC_HINTS: Readonly<Record<string, HintEntry>> = Object.fromEntries(
  Object.keys(EN.topics).map((key) => [key, paired((f) => f.topics[key])]),
);

/** The hint of a parameter index, else of a topic key; undefined when there is none. */
export function hintEntry(index?: number | null, topic?: string): HintEntry | undefined {
  if (index !== undefined && index !== null) {
    if (index >= 0 && index < FIRST_VOICE_INDEX) return OPERATOR_HINTS[index % OPERATOR_FIELD_COUNT];
    if (index >= FIRST_VOICE_INDEX && index < FIRST_VOICE_INDEX + VOICE_HINTS.length) return VOICE_HINTS[index - FIRST_VOICE_INDEX];
    return undefined;
  }
  return topic && Object.prototype.hasOwnProperty.call(TOPIC_HINTS, topic) ? TOPIC_HINTS[topic] : undefined;
}

/** The text of a hint in a language; a missing language falls back to English. */
export function hintText(entry: HintEntry | undefined, lang: Lang): HintText | undefined {
  if (!entry) return undefined;
  return entry[lang] ?? entry.en;
}
