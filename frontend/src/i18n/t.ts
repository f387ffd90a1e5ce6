import { en } from './en';
import { he } from './he';

export type Language = 'he' | 'en';
export type Translate = (key: string) => string;

export const dictionaries: Record<Language, Record<string, string>> = { he, en };

/** "en" selects English; anything else is Hebrew, the default. */
export function normalizeLanguage(lang: unknown): Language {
  return lang === 'en' ? 'en' : 'he';
}

export function makeT(lang: Language): Translate {
  const dict = dictionaries[lang];
  return (key) => {
    if (!key) return '';
    return Object.prototype.hasOwnProperty.call(dict, key) ? dict[key] : key;
  };
}
