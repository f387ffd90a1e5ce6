import { App, type SearchFilter } from '../../backend';
import type { FetchPage } from './pager';

/** The table's sort, done by the backend over the whole list. */
export interface SearchSort {
  column: string | null;
  dir: 'asc' | 'desc';
  /** For gender and status: the stored words in the order of their labels. */
  valueOrder?: string[];
}

/** The list opens sorted by name. */
export const FIRST_SORT: SearchSort = { column: 'name', dir: 'asc' };

/** How the pager asks the backend for the pages of one search in one sort. */
export function searchPages(filter: SearchFilter, sort: SearchSort): FetchPage {
  return (offset, limit, withTotal) =>
    App.SearchCandidatesPage(filter, {
      limit,
      offset,
      withTotal,
      sortBy: sort.column ?? '',
      descending: sort.dir === 'desc',
      valueOrder: sort.valueOrder ?? [],
    });
}
