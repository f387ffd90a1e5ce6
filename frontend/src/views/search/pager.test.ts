import { describe, expect, it } from 'vitest';
import type { Candidate, SearchPageResult } from '../../backend';
import { SearchPager, valueOrder, type FetchPage } from './pager';

const CARDS = 50_000;

function card(id: number): Candidate {
  return { id, firstName: `שם${id}`, lastName: `משפחה${id}` } as Candidate;
}

/** A backend of `count` cards that answers each page when the test lets it. */
function backend(count: number, tag = 0) {
  const asked: { offset: number; limit: number; withTotal: boolean; answer: () => void; fail: () => void }[] = [];
  const fetch: FetchPage = (offset, limit, withTotal) =>
    new Promise<SearchPageResult>((resolve, reject) => {
      const rows: Candidate[] = [];
      for (let i = offset; i < Math.min(count, offset + limit); i++) rows.push(card(tag + i));
      asked.push({ offset, limit, withTotal, answer: () => resolve({ rows, total: withTotal ? count : undefined }), fail: () => reject(new Error('down')) });
    });
  return { fetch, asked };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe('SearchPager', () => {
  it('shows the first page with the total, then fetches only the pages scrolled to, once each', async () => {
    let changes = 0;
    const pager = new SearchPager(() => changes++);
    const b = backend(CARDS);
    const started = pager.start(b.fetch);
    b.asked[0].answer();
    await started;
    expect(pager.total).toBe(CARDS);
    expect(pager.row(0)?.id).toBe(0);
    expect(pager.row(99)?.id).toBe(99);
    expect(pager.row(100)).toBeUndefined();
    expect(b.asked.map((a) => [a.offset, a.withTotal])).toEqual([[0, true]]);

    // The middle of the list: its two pages, asked for once however often the table asks.
    pager.ensure(25_050, 25_130);
    pager.ensure(25_050, 25_130);
    expect(b.asked.slice(1).map((a) => a.offset)).toEqual([25_000, 25_100]);
    b.asked[1].answer();
    b.asked[2].answer();
    await settle();
    expect(pager.row(25_099)?.id).toBe(25_099);
    expect(pager.row(25_100)?.id).toBe(25_100);
    expect(changes).toBe(3);

    // The end of the list asks no page beyond it.
    pager.ensure(CARDS - 10, CARDS + 50);
    expect(b.asked.slice(3).map((a) => a.offset)).toEqual([CARDS - 100]);
  });

  it('keeps the rows of the last search when a new one fails, and drops the pages of an old one', async () => {
    const pager = new SearchPager(() => {});
    const first = backend(CARDS);
    const one = pager.start(first.fetch);
    first.asked[0].answer();
    await one;
    pager.ensure(5_000, 5_010);

    const failing = backend(3, 1_000_000);
    const two = pager.start(failing.fetch);
    failing.asked[0].fail();
    await expect(two).rejects.toThrow('down');
    expect(pager.total).toBe(CARDS);
    expect(pager.row(0)?.id).toBe(0);

    // A sort arrives; the old search's page lands after it and must not mix in.
    const sorted = backend(CARDS, 1_000_000);
    const three = pager.start(sorted.fetch);
    sorted.asked[0].answer();
    await three;
    first.asked[1].answer();
    await settle();
    expect(pager.row(5_000)).toBeUndefined();
    expect(pager.row(0)?.id).toBe(1_000_000);
  });

  it('lets only the newest of two overlapping searches speak, whichever answers first', async () => {
    const pager = new SearchPager(() => {});
    const older = backend(10, 100);
    const newer = backend(20, 200);
    const a = pager.start(older.fetch);
    const b = pager.start(newer.fetch);
    newer.asked[0].answer();
    await b;
    older.asked[0].fail();
    await expect(a).resolves.toBeUndefined();
    expect(pager.total).toBe(20);
    expect(pager.row(0)?.id).toBe(200);
  });
});

describe('valueOrder', () => {
  it('orders stored words by the labels shown for them', () => {
    const labels: Record<string, string> = { active: 'פעיל', frozen: 'מוקפא', married: 'נשוי/אה' };
    expect(valueOrder(['active', 'frozen', 'married'], (w) => labels[w])).toEqual(['frozen', 'married', 'active']);
  });
});
