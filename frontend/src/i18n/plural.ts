import { fill, type Language, type Translate } from './t';

/** The counted nouns of the interface; each has one dictionary entry per plural category. */
export const COUNTED = ['results', 'suggestions', 'meetings', 'active', 'cards', 'photos', 'pairs', 'days'] as const;
export type Counted = (typeof COUNTED)[number];

const rules: Record<Language, Intl.PluralRules> = {
  he: new Intl.PluralRules('he'),
  en: new Intl.PluralRules('en'),
};

/** The plural categories a language's dictionary must give for every counted noun. */
export function pluralCategories(lang: Language): string[] {
  return rules[lang].resolvedOptions().pluralCategories;
}

export function countKey(noun: Counted, category: string): string {
  return `count.${noun}.${category}`;
}

/** "פגישה אחת", "שתי פגישות", "3 פגישות": the count and its noun in the language's own form. */
export function countText(t: Translate, noun: Counted, n: number): string {
  const lang = t.lang ?? 'he';
  return fill(t(countKey(noun, rules[lang].select(n))), { n });
}
