import { describe, expect, it } from 'vitest';
import { nextSort, sortRows } from './sortRows';

type Row = { v: unknown };
const by = { v: (r: Row) => r.v };
const values = (rows: Row[]) => rows.map((r) => r.v);
const rowsOf = (...vs: unknown[]): Row[] => vs.map((v) => ({ v }));

describe('sortRows', () => {
  it.each([
    ['decimal texts compare as numbers', ['10', '9', ''], 'asc', ['9', '10', '']],
    ['decimal texts descending keep the empty last', ['10', '9', ''], 'desc', ['10', '9', '']],
    ['numbers and fractions', [2.5, -1, 10, '3.25'], 'asc', [-1, 2.5, '3.25', 10]],
    ['absent values go last in both directions', [null, 3, undefined, 1], 'desc', [3, 1, null, undefined]],
    ['absent values go last ascending too', [null, 3, undefined, 1], 'asc', [1, 3, null, undefined]],
    ['zero is a value, not an empty cell', [5, 0, ''], 'asc', [0, 5, '']],
    ['texts ignore case', ['b', 'A', 'a', 'B'], 'asc', ['A', 'a', 'b', 'B']],
    ['digit runs inside texts order numerically', ['item 10', 'item 9', 'item 1'], 'asc', ['item 1', 'item 9', 'item 10']],
  ] as const)('%s', (_name, input, dir, expected) => {
    expect(values(sortRows(rowsOf(...input), 'v', dir, by))).toEqual(expected);
  });

  it('orders Hebrew by the alphabet and ignores vowel points', () => {
    const sorted = sortRows(rowsOf('תמר', 'אבי', 'שָׂרָה', 'בני', 'שמעון'), 'v', 'asc', by);
    expect(values(sorted)).toEqual(['אבי', 'בני', 'שמעון', 'שָׂרָה', 'תמר']);
  });

  it('returns an unsorted copy without a column, and never touches the input', () => {
    const input = rowsOf(3, 1, 2);
    const same = sortRows(input, null, 'asc', by);
    expect(values(same)).toEqual([3, 1, 2]);
    expect(same).not.toBe(input);
    sortRows(input, 'v', 'asc', by);
    expect(values(input)).toEqual([3, 1, 2]);
  });

  it('keeps equal rows in their incoming order in both directions', () => {
    const input = [
      { v: 1, id: 'a' },
      { v: 1, id: 'b' },
      { v: 0, id: 'c' },
    ];
    expect(sortRows(input, 'v', 'desc', by).map((r) => r.id)).toEqual(['a', 'b', 'c']);
  });

  // How fast belongs to a benchmark: a clock here fails whenever the machine is busy.
  it('sorts 5,000 Hebrew names with numbers in their natural order', () => {
    const input = Array.from({ length: 5000 }, (_, i) => ({ v: `שם ${(i * 7919) % 5000}` }));
    const out = sortRows(input, 'v', 'asc', by);
    expect(out[0].v).toBe('שם 0');
    expect(out[4999].v).toBe('שם 4999');
  });
});

describe('nextSort', () => {
  it('flips the active column and starts another ascending', () => {
    expect(nextSort({ column: 'age', dir: 'asc' }, 'age')).toEqual({ column: 'age', dir: 'desc' });
    expect(nextSort({ column: 'age', dir: 'desc' }, 'age')).toEqual({ column: 'age', dir: 'asc' });
    expect(nextSort({ column: 'age', dir: 'desc' }, 'city')).toEqual({ column: 'city', dir: 'asc' });
  });
});
