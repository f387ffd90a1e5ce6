import { describe, expect, it } from 'vitest';
import { en } from './en';
import { he } from './he';
import { makeT, normalizeLanguage } from './t';

describe('dictionaries', () => {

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

  it.each([
    ['App name', 'Kelvarinth'],
    ['Search placeholder', 'First and family name, phone in any form, town, notes…'],
    ['Edah', 'Community'],
    ['Confirm delete card', 'Delete this card from the program for good?'],
    ['shabbat.label', 'Important request'],
    ['help.s6.title', 'Colors in the search table'],
  ])('English %s', (key, text) => {
    expect(en[key]).toBe(text);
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
