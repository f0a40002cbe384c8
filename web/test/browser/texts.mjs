// The page's text tables as the tests see them: the table module bundled from its source, and
// the hint files. Used to find English texts on a page that speaks Japanese.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { rolldown } from 'rolldown';
import { WEB_ROOT } from './harness.mjs';

export async function loadTextTable() {
  const bundle = await rolldown({ input: path.join(WEB_ROOT, 'src', 'texts', 'textTable.ts'), logLevel: 'silent' });
  const { output } = await bundle.generate({ format: 'esm' });
  await bundle.close();
  const module = await import(`data:text/javascript;base64,${Buffer.from(output[0].code).toString('base64')}`);
  return module.TEXTS;
}

const hintFile = (lang) => JSON.parse(readFileSync(path.join(WEB_ROOT, 'src', 'texts', 'hints', `${lang}.json`), 'utf8'));

/**
 * Every English text that the tables give in other words in Japanese, as [source, pattern] with a
 * pattern that matches a whole text (a placeholder stands for any run of characters).
 */
export async function translatedEnglish() {
  const out = [];
  const add = (source, en, ja) => {
    if (typeof en !== 'string' || typeof ja !== 'string' || en.trim() === ja.trim() || !/[A-Za-z]{2}/.test(en)) return;
    const body = en
      .trim()
      .split(/\{[A-Za-z0-9_]+\}/)
      .map((part) => part.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'))
      .join('.+?');
    out.push([source, new RegExp(`^${body}$`, 's')]);
  };
  for (const [key, entry] of Object.entries(await loadTextTable())) add(key, entry.en, entry.ja);
  const [en, ja] = [hintFile('en'), hintFile('ja')];
  const hint = (source, a, b) => {
    if (!a || !b) return;
    add(`${source} name`, a.fullName, b.fullName);
    (a.description ?? []).forEach((line, i) => add(`${source} line ${i + 1}`, line, b.description?.[i]));
    (a.modes ?? []).forEach((mode, i) => add(`${source} mode ${i + 1}`, mode.desc, b.modes?.[i]?.desc));
  };
  en.operator.forEach((h, i) => hint(`hint operator ${i}`, h, ja.operator[i]));
  en.voice.forEach((h, i) => hint(`hint voice ${i}`, h, ja.voice[i]));
  for (const [key, h] of Object.entries(en.topics)) hint(`hint ${key}`, h, ja.topics[key]);
  return out;
}

/**
 * In the page: what a reader hears and sees of everything shown. Names: aria-label, the texts an
 * aria-labelledby points at, title and placeholder; texts: every shown text node.
 */
export function shownWords() {
  const out = [];
  const hidden = new Map();
  const isHidden = (el) => {
    if (!el || el === document.documentElement) return false;
    if (hidden.has(el)) return hidden.get(el);
    const s = getComputedStyle(el);
    const h = s.display === 'none' || s.visibility === 'hidden' || isHidden(el.parentElement);
    hidden.set(el, h);
    return h;
  };
  const where = (el) => {
    const marked = el.closest('[data-module-id], [data-part-row], [data-operator], [role="dialog"], [role="menu"], [role="listbox"]');
    return `${el.tagName.toLowerCase()}${marked && marked !== el ? ` in ${marked.tagName.toLowerCase()}[${[...marked.attributes].filter((a) => a.name.startsWith('data-') || a.name === 'role').map((a) => `${a.name}=${a.value}`).slice(0, 2).join(' ')}]` : ''}`;
  };
  // What the page marks as not to be translated (the unit's own names) is left out.
  const kept = (el) => el.closest('[translate="no"]') !== null;
  for (const el of document.body.querySelectorAll('*')) {
    if (isHidden(el) || kept(el)) continue;
    for (const attr of ['aria-label', 'title', 'placeholder']) {
      const v = el.getAttribute(attr);
      if (v && v.trim()) out.push({ kind: attr, text: v.trim(), where: where(el) });
    }
    const ids = el.getAttribute('aria-labelledby');
    if (ids) {
      const text = ids.split(/\s+/).map((id) => document.getElementById(id)?.textContent ?? '').join(' ').trim();
      if (text) out.push({ kind: 'aria-labelledby', text, where: where(el) });
    }
  }
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let t = walker.nextNode(); t; t = walker.nextNode()) {
    const text = t.textContent.trim();
    if (!text || isHidden(t.parentElement) || kept(t.parentElement) || t.parentElement.closest('script, style')) continue;
    out.push({ kind: 'text', text, where: where(t.parentElement) });
    // A text split by markup is read as one: its element's whole text counts too.
    const whole = t.parentElement.textContent.trim();
    if (whole !== text) out.push({ kind: 'text', text: whole, where: where(t.parentElement) });
  }
  return out;
}

/** The shown words that are the English of a translated entry, one line each. */
export function englishFaults(words, patterns) {
  const faults = new Set();
  for (const w of words) {
    const hit = patterns.find(([, re]) => re.test(w.text));
    if (hit) faults.add(`${w.kind} "${w.text.slice(0, 80)}" (${hit[0]}) on ${w.where}`);
  }
  return [...faults];
}
