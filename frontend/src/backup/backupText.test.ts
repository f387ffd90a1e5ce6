import { describe, expect, it } from 'vitest';
import { makeT } from '../i18n';
import { backupTime, fill, restoreQuestion } from './backupText';

const info = {
  path: '/x/kelvarinth-2025-03-03-100000.zip',
  createdAt: '2025-03-03T10:00:00Z',
  bytes: 10,
  cards: 12,
  photos: 3,
  pairs: 2,
  meetings: 5,
  automatic: true,
  version: '1.0.7',
};

describe('backup texts', () => {
  it('names the backup by its date and its counts in both languages', () => {
    const en = restoreQuestion(info, makeT('en'), 'en');
    expect(en).toContain('2025');
    expect(en).toContain('12 cards');
    expect(en).toContain('3 photos');
    const he = restoreQuestion(info, makeT('he'), 'he');
    expect(he).toContain('12');
    expect(he).not.toMatch(/\{\w+\}/);
  });

  it('keeps a text that is no date and leaves unknown places alone', () => {
    expect(backupTime('', 'he')).toBe('');
    expect(backupTime('garbage', 'en')).toBe('garbage');
    expect(fill('{a} and {b}', { a: 1 })).toBe('1 and {b}');
  });
});
