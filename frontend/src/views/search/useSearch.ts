import { useCallback, useRef, useState } from 'react';
import { App, type Candidate, type FieldOptions } from '../../backend';
import type { Nav } from '../nav';
import { emptySearchForm, isEmptySearch, toSearchFilter, type SearchForm } from './filter';

export type SearchStore = ReturnType<typeof useSearch>;

/** The search filter, its last result and the field options that feed every option list. */
export function useSearch(nav: Nav) {
  const [form, setForm] = useState<SearchForm>(emptySearchForm);
  const [rows, setRows] = useState<Candidate[]>([]);
  const [fieldOptions, setFieldOptions] = useState<FieldOptions>({});
  // A search with no filter that found nothing: the card file itself is empty.
  const [emptyFile, setEmptyFile] = useState(false);
  // Searches started by timers or after awaits must use the filter of now, not of the render
  // that created them.
  const formRef = useRef(form);
  formRef.current = form;

  /** A search the user asked for clears the error strip; one that follows a sync or a save does not. */
  const run = useCallback(async ({ byUser = false }: { byUser?: boolean } = {}) => {
    try {
      const asked = formRef.current;
      const res = await App.SearchCandidates(toSearchFilter(asked));
      setRows(res ?? []);
      setEmptyFile((res ?? []).length === 0 && isEmptySearch(asked));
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

  return { form, setForm, rows, emptyFile, fieldOptions, run, loadFieldOptions };
}
