import { describe, expect, it } from 'vitest';
import { en } from './en';
import { he } from './he';
import { makeT, normalizeLanguage } from './t';

describe('dictionaries', () => {
  it('has the 232 keys of the first table and those added since in Hebrew, and English maps each of them', () => {
    expect(Object.keys(he).length).toBeGreaterThanOrEqual(232);
    expect(Object.keys(en).sort()).toEqual(Object.keys(he).sort());
    expect(Object.values(he).every((v) => v.trim() !== '')).toBe(true);
  });

  it.each([
    ['App name', 'קלברינת'],
    ['Filters', 'חיתוך'],
    ['School', 'ישיבה/אולפנה/סמינר'],
    ['Edah hint', 'בחרו מהרשימה או הקלידו — Enter או פסיק מוסיפים תגית; אפשר כמה עדות'],
    ['Confirm delete card', 'למחוק את הכרטיס לצמיתות מהתוכנה?'],
    ['Cannot start meetings while busy', 'לא ניתן לפתוח פגישות — אחד מהכרטיסים בפגישות, בחתונה או בהקפאה'],
    ['Engaged', 'מעוניינים'],
    ['Suggested', 'הצעה'],
    ['Sync skipped', 'סנכרון מדולג'],
    ['shabbat.notice', 'נא לא להשתמש בתוכנה זו בשבת וימים טובים. תודה.'],
  ])('Hebrew %s', (key, text) => {
    expect(he[key]).toBe(text);
  });

  it('English shows the keys themselves except its own overrides', () => {
    expect(en['Search placeholder']).toBe('Search placeholder');
    expect(en['Active matches']).toBe('Active matches');
    expect(en['App name']).toBe('Kelvarinth');
    expect(en['shabbat.label']).toBe('Important request');
    expect(en['help.s6.title']).toBe('Colors in the search table');
    const translated = Object.keys(en).filter((k) => en[k] !== k);
    expect(translated.every((k) => k === 'App name' || /^(shabbat|about|license|help)\./.test(k))).toBe(true);
  });
});

describe('t', () => {
  it('looks up the current language and falls back to the key', () => {
    const heT = makeT('he');
    const enT = makeT('en');
    expect(heT('Search')).toBe('חיפוש');
    expect(enT('App name')).toBe('Kelvarinth');
    expect(enT('Not a known key')).toBe('Not a known key');
    expect(heT('Not a known key')).toBe('Not a known key');
    expect(heT('')).toBe('');
    expect(heT('toString')).toBe('toString');
  });

  it('treats anything but "en" as Hebrew', () => {
    expect(normalizeLanguage('en')).toBe('en');
    expect(['he', 'EN', undefined, 42].map(normalizeLanguage)).toEqual(['he', 'he', 'he', 'he']);
  });
});
