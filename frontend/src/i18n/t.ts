import { en } from './en';
import { he } from './he';

export type Language = 'he' | 'en';
/** Looks a key up; `lang` says which language it speaks, for plural forms. */
export type Translate = ((key: string) => string) & { lang?: Language };
export type Dictionary = Record<string, string>;

export const dictionaries: Record<Language, Dictionary> = { he, en };

/** "en" selects English; anything else is Hebrew, the default. */
export function normalizeLanguage(lang: unknown): Language {
  return lang === 'en' ? 'en' : 'he';
}

export function makeT(lang: Language): Translate {
  const dict = dictionaries[lang];
  const t: Translate = (key) => {
    if (!key) return '';
    return Object.prototype.hasOwnProperty.call(dict, key) ? dict[key] : key;
  };
  t.lang = lang;
  return t;
}

/**
 * Marks a text key that reaches `t` later (a label handed to a helper, a key returned by a
 * function), so that the dictionary test finds it in the source like a direct call of `t`.
 */
export function k(key: string): string {
  return key;
}

/** Fills "{name}" style slots of a dictionary text. */
export function fill(text: string, values: Record<string, string | number>): string {
  return text.replace(/\{(\w+)\}/g, (whole, name: string) => (name in values ? String(values[name]) : whole));
}

/** Wraps text from a card or the web in first-strong isolates, for places that take plain text only. */
export function isolate(text: string): string {
  return `\u2068${text}\u2069`;
}
