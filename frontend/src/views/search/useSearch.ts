import { useCallback, useRef, useState } from 'react';
import { App, type Candidate, type FieldOptions } from '../../backend';
import type { Nav } from '../nav';
import { emptySearchForm, toSearchFilter, type SearchForm } from './filter';

export type SearchStore = ReturnType<typeof useSearch>;

/** The search filter, its last result and the field options that feed every option list. */
export function useSearch(nav: Nav) {
  const [form, setForm] = useState<SearchForm>(emptySearchForm);
  const [rows, setRows] = useState<Candidate[]>([]);
  const [fieldOptions, setFieldOptions] = useState<FieldOptions>({});
  // Searches started by timers or after awaits must use the filter of now, not of the render
  // that created them.
  const formRef = useRef(form);
  formRef.current = form;

  /** A search the user asked for clears the error strip; one that follows a sync or a save does not. */
  const run = useCallback(async ({ byUser = false }: { byUser?: boolean } = {}) => {
    try {
      const res = await App.SearchCandidates(toSearchFilter(formRef.current));
      setRows(res ?? []);
      if (byUser) nav.clearError();
    } catch (err) {
      nav.fail(err);
    }
  }, [nav]);

  const loadFieldOptions = useCallback(async () => {
    try {
      setFieldOptions((await App.ListFieldOptions()) ?? {});
    } catch {
      setFieldOptions({});
    }
  }, []);

  return { form, setForm, rows, fieldOptions, run, loadFieldOptions };
}
