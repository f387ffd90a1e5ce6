import { describe, expect, it } from 'vitest';
import { byDay, localDay, weekRange } from './today';

describe('the Today view by local days', () => {
  it('spans today and the next seven days, across a month and a year', () => {
    expect(weekRange(new Date(2024, 11, 28, 23, 59))).toEqual({ from: '2024-12-28', to: '2025-01-04' });
    expect(weekRange(new Date(2024, 1, 25, 0, 0))).toEqual({ from: '2024-02-25', to: '2024-03-03' });
  });

  it('groups meetings by the local day of their time, keeping their order', () => {
    const late = new Date(2024, 4, 1, 23, 30).toISOString();
    const early = new Date(2024, 4, 2, 0, 15).toISOString();
    const groups = byDay([{ startAt: late }, { startAt: early }, { startAt: new Date(2024, 4, 2, 20, 0).toISOString() }]);
    expect(groups.map((g) => [g.day, g.meetings.length])).toEqual([
      ['2024-05-01', 1],
      ['2024-05-02', 2],
    ]);
    expect(localDay('not a time')).toBe('');
  });
});
