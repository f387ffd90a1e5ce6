import { describe, expect, it } from 'vitest';
import { ageLabel, barChart, monthLabel, statusRows, tableText } from './charts';

const palette = { text: '#fff', muted: '#999', grid: '#333', series: ['#a', '#b'] };

describe('dashboard charts', () => {
  it('lays a chart out right to left only in a right-to-left page', () => {
    const rtl = barChart(['a', 'b'], [{ label: 'x', values: [1, 2] }], palette, true);
    const ltr = barChart(['a', 'b'], [{ label: 'x', values: [1, 2] }], palette, false);
    expect(rtl.options?.scales?.x?.reverse).toBe(true);
    expect(rtl.options?.scales?.y).toMatchObject({ position: 'right' });
    expect(rtl.options?.plugins?.legend).toMatchObject({ rtl: true, textDirection: 'rtl' });
    expect(ltr.options?.scales?.x?.reverse).toBe(false);
    expect(ltr.options?.scales?.y).toMatchObject({ position: 'left' });
  });

  it('orders statuses by the workflow, unknown words last', () => {
    expect(statusRows({ zeta: 1, married: 2, active: 5, alpha: 3 })).toEqual([
      ['active', 5],
      ['married', 2],
      ['alpha', 3],
      ['zeta', 1],
    ]);
  });

  it('labels months day-first, the open age group with a plus, and copies as tab-separated rows', () => {
    expect(monthLabel('2025-03')).toBe('03/2025');
    expect(ageLabel({ from: 51, to: null, male: 0, female: 0 })).toBe('51+');
    expect(ageLabel({ from: 20, to: 22, male: 0, female: 0 })).toBe('20–22');
    expect(tableText(['a', 'b'], [[1, 2], ['x', 3]])).toBe('a\tb\n1\t2\nx\t3');
  });
});
