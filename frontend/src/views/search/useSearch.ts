import { useCallback, useMemo, useReducer, useRef, useState } from 'react';
import { App, type FieldOptions } from '../../backend';
import type { Nav } from '../nav';
import { emptySearchForm, isEmptySearch, toSearchFilter, type SearchForm } from './filter';
import { SearchPager } from './pager';
import { FIRST_SORT, searchPages, type SearchSort } from './request';

export type SearchStore = ReturnType<typeof useSearch>;

export type { SearchSort } from './request';

/** The search filter, its rows (fetched a page at a time) and the field options of every option list. */
export function useSearch(nav: Nav) {
  const [form, setForm] = useState<SearchForm>(emptySearchForm);
  const [sort, setSortState] = useState<SearchSort>(FIRST_SORT);
  const [fieldOptions, setFieldOptions] = useState<FieldOptions>({});
  // A search with no filter that found nothing: the card file itself is empty.
  const [emptyFile, setEmptyFile] = useState(false);
  const [version, bump] = useReducer((n: number) => n + 1, 0);
  const pager = useMemo(() => new SearchPager(bump), []);
  // Searches started by timers or after awaits must use the filter of now, not of the render
  // that created them.
  const formRef = useRef(form);
  formRef.current = form;
  const sortRef = useRef(sort);
  sortRef.current = sort;

  /** A search the user asked for clears the error strip; one that follows a sync or a save does not. */
  const run = useCallback(async ({ byUser = false }: { byUser?: boolean } = {}) => {
    const asked = formRef.current;
    try {
      await pager.start(searchPages(toSearchFilter(asked), sortRef.current));
      // A search with no filter that found nothing: the card file itself is empty.
      setEmptyFile(pager.total === 0 && isEmptySearch(asked));
      if (byUser) nav.clearError();
    } catch (err) {
      nav.fail(err);
    }
  }, [nav, pager]);

  /** A new sort asks the backend for the list again, in that order. */
  const setSort = useCallback((next: SearchSort) => {
    sortRef.current = next;
    setSortState(next);
    void run();
  }, [run]);

  const loadFieldOptions = useCallback(async () => {
    try {
      setFieldOptions((await App.ListFieldOptions()) ?? {});
    } catch {
      setFieldOptions({});
    }
  }, []);

  return { form, setForm, sort, setSort, pager, version, emptyFile, fieldOptions, run, loadFieldOptions };
}
