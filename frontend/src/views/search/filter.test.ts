import { describe, expect, it } from 'vitest';
import { emptySearchForm, toSearchFilter } from './filter';

describe('toSearchFilter', () => {
  it('sends 0 for empty or unreadable age bounds and keeps texts as typed', () => {
    expect(toSearchFilter(emptySearchForm)).toEqual({
      query: '', gender: '', ageMin: 0, ageMax: 0, community: '', kehillah: '', city: '', status: '', frozenOnly: false,
    });
    const f = toSearchFilter({ ...emptySearchForm, query: ' 050 ', ageMin: '20', ageMax: 'abc', status: 'active', frozenOnly: true });
    expect(f).toMatchObject({ query: ' 050 ', ageMin: 20, ageMax: 0, status: 'active', frozenOnly: true });
  });
});
