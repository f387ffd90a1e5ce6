import { describe, expect, it } from 'vitest';
import { makeT } from '../i18n';
import { fill } from '../i18n/t';
import { backupTime, restoreQuestion } from './backupText';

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
    expect(en).toContain('12 cards, 3 photos, 2 matches and 5 meetings');
    const he = restoreQuestion({ ...info, cards: 1, pairs: 2 }, makeT('he'), 'he');
    expect(he).toContain('כרטיס אחד, 3 תמונות, שני שידוכים ו־5 פגישות');
    expect(he).not.toMatch(/\{\w+\}/);
  });

  it('keeps a text that is no date and leaves unknown places alone', () => {
    expect(backupTime('', 'he')).toBe('');
    expect(backupTime('garbage', 'en')).toBe('garbage');
    expect(fill('{a} and {b}', { a: 1 })).toBe('1 and {b}');
  });
});
