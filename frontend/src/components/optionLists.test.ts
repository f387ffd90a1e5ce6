import { describe, expect, it } from 'vitest';
import { BUILTIN_OPTIONS, buildOptionLists, mergeOptions } from './optionLists';

describe('mergeOptions', () => {
  it('puts built-in values first and adds only new stored values, ignoring case and spaces', () => {
    const merged = mergeOptions(['ירושלים', 'Haifa'], ['  ירושלים ', 'haifa', 'HAIFA ', '', '   ', 'Tel Aviv', 'tel aviv', 'אלעד']);
    expect(merged).toEqual(['ירושלים', 'Haifa', 'Tel Aviv', 'אלעד']);
  });

  it('survives a missing or malformed stored list', () => {
    expect(mergeOptions(['a'], null)).toEqual(['a']);
    expect(mergeOptions(['a'], [3, null, 'b'] as unknown[])).toEqual(['a', 'b']);
  });
});

describe('buildOptionLists', () => {
  it('builds all nine lists with their built-in values', () => {
    const lists = buildOptionLists({ city: ['Springfield'], edah: ['אשכנזי'] });
    expect(Object.keys(lists).sort()).toEqual(
      ['appearance', 'city', 'edah', 'education', 'kehillah', 'occupation', 'religiosity', 'school', 'style'],
    );
    expect(BUILTIN_OPTIONS.city).toHaveLength(42);
    expect(lists.city.at(-1)).toBe('Springfield');
    expect(lists.edah).toEqual(BUILTIN_OPTIONS.edah);
  });
});
