import type { Candidate, SearchPageResult } from '../../backend';

/** Asks the backend for rows [offset, offset + limit) of the current search, in its sort. */
export type FetchPage = (offset: number, limit: number, withTotal: boolean) => Promise<SearchPageResult>;

export const PAGE_SIZE = 100;

/**
 * The rows of one search, fetched a page at a time as the table shows them. A new search
 * (another filter or sort) replaces the old one only once its first page has arrived, so a
 * failed search keeps the rows on screen; pages of an older search that arrive late are dropped.
 */
export class SearchPager {
  total = 0;
  private pages = new Map<number, Candidate[]>();
  private loading = new Set<number>();
  private fetch: FetchPage | null = null;
  /** The latest search asked for, and the one whose rows are held. */
  private requested = 0;
  private shown = 0;

  constructor(
    private readonly onChange: () => void,
    private readonly pageSize = PAGE_SIZE,
  ) {}

  /** Starts a search: resolves when its first page is shown, rejects (changing nothing) when it fails. */
  async start(fetch: FetchPage): Promise<void> {
    const generation = ++this.requested;
    let first: SearchPageResult;
    try {
      first = await fetch(0, this.pageSize, true);
    } catch (err) {
      if (generation !== this.requested) return; // a newer search has the say
      throw err;
    }
    if (generation !== this.requested) return;
    this.shown = generation;
    this.fetch = fetch;
    this.total = first.total ?? first.rows.length;
    this.pages = new Map([[0, first.rows]]);
    this.loading = new Set();
    this.onChange();
  }

  /** The row at an index of the whole list, or undefined while its page is on the way. */
  row(index: number): Candidate | undefined {
    return this.pages.get(Math.floor(index / this.pageSize))?.[index % this.pageSize];
  }

  /** Fetches the pages that hold rows [first, last) and are not here yet. */
  ensure(first: number, last: number): void {
    const fetch = this.fetch;
    if (!fetch || last <= first) return;
    const generation = this.shown;
    const from = Math.floor(Math.max(0, first) / this.pageSize);
    const to = Math.floor((Math.min(last, this.total) - 1) / this.pageSize);
    for (let p = from; p <= to; p++) {
      if (this.pages.has(p) || this.loading.has(p)) continue;
      this.loading.add(p);
      fetch(p * this.pageSize, this.pageSize, false).then(
        (res) => {
          if (generation !== this.shown) return;
          this.loading.delete(p);
          this.pages.set(p, res.rows);
          this.onChange();
        },
        () => {
          // Scrolling past it again asks once more.
          if (generation === this.shown) this.loading.delete(p);
        },
      );
    }
  }
}

/** The stored words of a column sorted by the labels the table shows for them. */
export function valueOrder(words: readonly string[], label: (word: string) => string): string[] {
  const collator = new Intl.Collator('he', { numeric: true, sensitivity: 'base' });
  return [...words].sort((a, b) => collator.compare(label(a), label(b)));
}
