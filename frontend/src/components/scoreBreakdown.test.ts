import { describe, expect, it } from 'vitest';
import { makeT } from '../i18n';
import { breakdownLines, formatPoints } from './scoreBreakdown';

const explanation = {
  score: 66,
  base: 73,
  ageGap: 2,
  rules: [
    { rule: 'community', points: -4 },
    { rule: 'city', points: 6 },
    { rule: 'a_age_wish', points: -6 },
    { rule: 'b_want_kehillah', points: 3 },
  ],
  missing: 5,
  penalty: 3.5,
  clamped: false,
};

describe('score breakdown', () => {
  it('lists the base, each rule by name and side, and the missing values, in both languages', () => {
    expect(breakdownLines(explanation, makeT('en'), 'Avi', 'Batya')).toEqual([
      { label: 'Base for the age gap (2)', value: 73 },
      { label: 'Community', points: -4 },
      { label: 'Town', points: 6 },
      { label: 'Age wishes of Avi', points: -6 },
      { label: 'Wished congregation of Batya', points: 3 },
      { label: 'Missing details (5)', points: -3.5 },
    ]);
    const he = breakdownLines(explanation, makeT('he'), 'אבי', 'בתיה').map((l) => l.label);
    expect(he).toEqual([
      'בסיס לפי הפרש הגילים (2)',
      'עדה',
      'יישוב',
      'הגיל המבוקש של אבי',
      'הקהילה המבוקשת של בתיה',
      'פרטים חסרים (5)',
    ]);
  });

  it('adds the clamp and the out-of-window step so the lines reach the shown score', () => {
    const lines = breakdownLines({ ...explanation, score: 100, clamped: true }, makeT('en'), 'a', 'b', 88);
    expect(lines.slice(-2)).toEqual([{ label: 'Limited to 0–100' }, { label: 'Outside the age window', points: -12 }]);
  });

  it.each([
    [12, '+12'],
    [-4, '\u22124'],
    [-3.5, '\u22123.5'],
    [0, '0'],
  ])('formats %d as %s', (points, text) => {
    expect(formatPoints(points)).toBe(text);
  });
});
