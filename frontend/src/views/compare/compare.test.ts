import { describe, expect, it } from 'vitest';
import type { Candidate } from '../../backend';
import { makeT } from '../../i18n';
import { canStartFromCompare, compareRows, paragraphsOf, rowMatches, scoreClass } from './compare';

const c = (o: Partial<Candidate>) => ({ id: 1, status: 'active', ...o }) as Candidate;

describe('comparison', () => {
  it('matches rows ignoring case and spaces, never on empty values, and hides private notes', () => {
    const rows = compareRows(
      c({ community: 'Ashkenazi ', city: '', privateNotes: 'secret', firstName: 'A' }),
      c({ community: 'ashkenazi', city: '', privateNotes: 'secret', firstName: 'B' }),
      makeT('en'),
    );
    const byKey = Object.fromEntries(rows.map((r) => [r.key, rowMatches(r)]));
    expect(byKey.Edah).toBe(true);
    expect(byKey.City).toBe(false);
    expect(byKey.Name).toBe(false);
    expect(rows.some((r) => r.a === 'secret' || r.b === 'secret')).toBe(false);
    expect(rows).toHaveLength(15);
  });

  it.each([
    ['one line', ['one line']],
    ['first\nsecond', ['first', 'second']],
    ['  first \r\n\r\n  second\rthird ', ['first', 'second', 'third']],
    ['א\u2029b', ['א', 'b']],
    ['  \n ', []],
  ])('notes %j keep their paragraphs', (text, expected) => {
    expect(paragraphsOf(text)).toEqual(expected);
  });

  it('lays out only free text as paragraphs', () => {
    const rows = compareRows(c({ shadchanNotes: 'a\nb' }), c({}), makeT('en'));
    expect(rows.filter((r) => r.paragraphs).map((r) => r.key)).toEqual(['Personality', 'Shadchan notes']);
  });

  it.each([
    [75, 'score-high'],
    [74, 'score-mid'],
    [55, 'score-mid'],
    [54, 'score-low'],
  ])('score %i is %s', (score, cls) => {
    expect(scoreClass(score)).toBe(cls);
  });

  it.each([
    ['active', 'active', true],
    ['in_meetings', 'engaged', true],
    ['active', 'in_meetings', false],
    ['frozen', 'frozen', false],
  ])('%s with %s may start meetings: %s', (a, b, ok) => {
    expect(canStartFromCompare(c({ status: a }), c({ status: b }))).toBe(ok);
  });
});
