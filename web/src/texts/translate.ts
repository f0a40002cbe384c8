import { useCallback } from 'react';
import { useUiPrefsStore, type Lang } from '../stores/uiPrefsStore';
import { TEXTS, type TextKey } from './textTable';

export type TextValues = Record<string, string | number | boolean | null | undefined>;

/** Replaces every {name} whose name is among the values; other placeholders stay as they are. */
export function fillPlaceholders(text: string, values?: TextValues): string {
  if (!values) return text;
  return text.replace(/\{([A-Za-z0-9_]+)\}/g, (whole, name: string) =>
    Object.prototype.hasOwnProperty.call(values, name) ? String(values[name]) : whole,
  );
}

export function textFor(lang: Lang, key: TextKey, values?: TextValues): string {
  const entry = TEXTS[key];
  return fillPlaceholders(entry[lang] ?? entry.en, values);
}

/** Lookup outside views: the language at the moment of the call. */
export function t(key: TextKey, values?: TextValues): string {
  return textFor(useUiPrefsStore.getState().lang, key, values);
}

/** Lookup for views; re-renders when the language changes. */
export function useText(): (key: TextKey, values?: TextValues) => string {
  const lang = useUiPrefsStore((s) => s.lang);
  return useCallback((key: TextKey, values?: TextValues) => textFor(lang, key, values), [lang]);
}

/** The placeholder names of a text, sorted, for comparing languages. */
export function placeholdersOf(text: string): string[] {
  return [...new Set([...text.matchAll(/\{([A-Za-z0-9_]+)\}/g)].map((m) => m[1]))].sort();
}
