export type SortDir = 'asc' | 'desc';
export type Extractors<T> = Record<string, (row: T) => unknown>;

type SortValue = { kind: 'empty' } | { kind: 'num'; n: number } | { kind: 'text'; s: string };

const DECIMAL = /^-?\d+(\.\d+)?$/;

// One collator for every table: building it per comparison would dominate sorting thousands of rows.
const collator = new Intl.Collator('he', { numeric: true, sensitivity: 'base' });

function normalize(v: unknown): SortValue {
  if (v === undefined || v === null || v === '') return { kind: 'empty' };
  if (typeof v === 'number') return { kind: 'num', n: v };
  const s = String(v);
  if (DECIMAL.test(s)) return { kind: 'num', n: Number(s) };
  return { kind: 'text', s: s.toLocaleLowerCase('he') };
}

function compareValues(a: SortValue, b: SortValue): number {
  if (a.kind === 'num' && b.kind === 'num') return a.n - b.n;
  const as = a.kind === 'num' ? String(a.n) : a.kind === 'text' ? a.s : '';
  const bs = b.kind === 'num' ? String(b.n) : b.kind === 'text' ? b.s : '';
  return collator.compare(as, bs);
}

/**
 * Sorts a copy of the rows by one column. Empty cells go last in both directions, so a
 * descending sort never opens with a block of blanks.
 */
export function sortRows<T>(rows: readonly T[], column: string | null | undefined, dir: SortDir, extractors: Extractors<T>): T[] {
  const extract = column ? extractors[column] : undefined;
  if (!extract || rows.length === 0) return rows.slice();
  const sign = dir === 'desc' ? -1 : 1;
  const keyed = rows.map((row, i) => ({ row, i, v: normalize(extract(row)) }));
  keyed.sort((x, y) => {
    const xe = x.v.kind === 'empty';
    const ye = y.v.kind === 'empty';
    if (xe || ye) return xe === ye ? x.i - y.i : xe ? 1 : -1;
    return sign * compareValues(x.v, y.v) || x.i - y.i;
  });
  return keyed.map((k) => k.row);
}

export interface SortState {
  column: string | null;
  dir: SortDir;
}

/** Clicking the active column flips its direction; another column becomes active, ascending. */
export function nextSort(state: SortState, column: string): SortState {
  if (state.column === column) return { column, dir: state.dir === 'asc' ? 'desc' : 'asc' };
  return { column, dir: 'asc' };
}
