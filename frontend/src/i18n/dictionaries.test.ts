import { describe, expect, it } from 'vitest';
import { HELP_MENU_KEYS } from '../components/HelpMenu';
import { en } from './en';
import { he } from './he';
import { COUNTED, countKey, pluralCategories } from './plural';
import { REFUSAL_KEYS } from './refusals';
import type { Dictionary, Language } from './t';

// Every source file of the page, as text; the dictionaries and the tests are not users of keys.
const sources = Object.entries(
  import.meta.glob<string>(['../**/*.ts', '../**/*.tsx', '!../**/*.test.ts', '!./en.ts', '!./he.ts'], {
    query: '?raw',
    import: 'default',
    eager: true,
  }),
);

const LITERAL_KEY = /(?<![\w.])[tk]\(\s*(['"])((?:\\.|(?!\1).)*)\1\s*\)/g;
const TEMPLATE_KEY = /(?<![\w.])t\(\s*`/;

function keysInSource(): Map<string, string[]> {
  const used = new Map<string, string[]>();
  const add = (key: string, where: string) => used.set(key, [...(used.get(key) ?? []), where]);
  for (const [file, text] of sources) {
    for (const m of text.matchAll(LITERAL_KEY)) add(m[2].replace(/\\(.)/g, '$1'), file);
  }
  for (const key of [...HELP_MENU_KEYS, ...REFUSAL_KEYS]) add(key, 'dynamic keys');
  return used;
}

const dictionaries: Record<Language, Dictionary> = { he, en };
const list = (keys: string[]) => keys.map((key) => `\n  ${JSON.stringify(key)}`).join('');
const slots = (text: string) => [...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();

describe('the dictionary walk', () => {
  const used = keysInSource();

  it('finds the keys the page uses', () => {
    // A walk that found nothing would pass everything below.
    expect(used.size).toBeGreaterThan(200);
    expect(used.has('Reject match') && used.has('help.s8.p') && used.has('Edah placeholder')).toBe(true);
  });

  it('builds no key from a template, which the walk could not see', () => {
    const offenders = sources
      .filter(([, text]) => TEMPLATE_KEY.test(text))
      .map(([file]) => file);
    expect(offenders, `t(\`…\`) builds a key the walk cannot see; use whole keys in:${list(offenders)}`).toEqual([]);
  });

  it.each(['he', 'en'] as const)('gives every used key a text in %s', (lang) => {
    const dict = dictionaries[lang];
    const missing = [...used.keys()].filter((key) => !Object.prototype.hasOwnProperty.call(dict, key) || dict[key].trim() === '');
    expect(missing, `keys used by the page without a text in ${lang}.ts:${list(missing)}`).toEqual([]);
  });

  it.each(['he', 'en'] as const)('gives every counted noun each plural form of %s', (lang) => {
    const forms = COUNTED.flatMap((noun) => pluralCategories(lang).map((c) => countKey(noun, c)));
    const missing = forms.filter((key) => !(key in dictionaries[lang]));
    expect(missing, `plural forms missing in ${lang}.ts:${list(missing)}`).toEqual([]);
    const uncounted = forms.filter((key) => key.endsWith('.other') && !dictionaries[lang][key]?.includes('{n}'));
    expect(uncounted, `"other" forms without the number {n}:${list(uncounted)}`).toEqual([]);
  });

  it('keeps both tables to the same keys', () => {
    const onlyHe = Object.keys(he).filter((key) => !(key in en) && !/^count\..*\.(two|many|few|zero)$/.test(key));
    const onlyEn = Object.keys(en).filter((key) => !(key in he));
    expect(onlyHe, `keys in he.ts without English:${list(onlyHe)}`).toEqual([]);
    expect(onlyEn, `keys in en.ts without Hebrew:${list(onlyEn)}`).toEqual([]);
  });

  it('never shows a key as its own English text, nor Hebrew in English', () => {
    // A key that names a text rather than saying it: dotted keys, placeholders and hints.
    const named = (key: string) => key.includes('.') || /\b(placeholder|hint)$/.test(key) || key === 'Confirm delete card';
    const echoed = Object.keys(en).filter((key) => named(key) && en[key] === key);
    const hebrew = Object.keys(en).filter((key) => /[\u0590-\u05ff]/.test(en[key]));
    expect(echoed, `English texts that only repeat their key:${list(echoed)}`).toEqual([]);
    expect(hebrew, `English texts written in Hebrew:${list(hebrew)}`).toEqual([]);
  });

  it('fills the same slots in both languages', () => {
    const differ = Object.keys(en).filter((key) => key in he && slots(en[key]).join() !== slots(he[key]).join());
    expect(differ, `texts whose {slots} differ between he.ts and en.ts:${list(differ)}`).toEqual([]);
  });
});
