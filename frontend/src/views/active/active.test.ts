import { describe, expect, it } from 'vitest';
import type { Pair } from '../../backend';
import { sortRows } from '../../components/sortRows';
import { makeT } from '../../i18n';
import { ACTIVE_DEFAULT_SORT, activeExtractors, nameOf } from './active';

const pair = (id: number, updatedAt: string, createdAt = '2024-01-01T00:00:00Z'): Pair =>
  ({ id, candidateAId: id * 10, candidateBId: id * 10 + 1, status: 'in_meetings', score: 50, updatedAt, createdAt }) as Pair;

describe('the active matches list', () => {
  it('opens newest change first, taking the creation time where no update was written', () => {
    const pairs = [pair(1, '2024-03-01T10:00:00Z'), pair(2, '', '2024-04-01T09:00:00Z'), pair(3, '2024-05-01T08:00:00Z')];
    const ex = activeExtractors(makeT('he'), {});
    expect(sortRows(pairs, ACTIVE_DEFAULT_SORT.column, ACTIVE_DEFAULT_SORT.dir, ex).map((p) => p.id)).toEqual([3, 2, 1]);
  });

  it('names a candidate from the map, else by identifier, and sorts by that name', () => {
    const names = { 10: 'שרה לוי', 20: 'אסתר כהן' };
    expect(nameOf(names, 10)).toBe('שרה לוי');
    expect(nameOf(names, 31)).toBe('#31');
    const ex = activeExtractors(makeT('he'), names);
    expect(sortRows([pair(1, ''), pair(2, '')], 'a', 'asc', ex).map((p) => p.id)).toEqual([2, 1]);
    expect(ex.status(pair(1, ''))).toBe('בפגישות');
  });
});
