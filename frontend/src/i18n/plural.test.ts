import { describe, expect, it } from 'vitest';
import { countText } from './plural';
import { makeT } from './t';

describe('counts', () => {
  const he = makeT('he');
  const en = makeT('en');
  it.each([
    [he, 'meetings', 1, 'פגישה אחת'],
    [he, 'meetings', 2, 'שתי פגישות'],
    [he, 'meetings', 3, '3 פגישות'],
    [he, 'meetings', 0, '0 פגישות'],
    [he, 'active', 1, 'שידוך פעיל אחד'],
    [he, 'active', 2, 'שני שידוכים פעילים'],
    [he, 'results', 21, '21 תוצאות'],
    [en, 'meetings', 1, '1 meeting'],
    [en, 'meetings', 2, '2 meetings'],
    [en, 'suggestions', 0, '0 suggestions'],
    [en, 'active', 1, '1 active match'],
  ] as const)('%#: %s %d', (t, noun, n, text) => {
    expect(countText(t, noun, n)).toBe(text);
  });
});
