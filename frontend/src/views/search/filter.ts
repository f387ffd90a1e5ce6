import type { SearchFilter } from '../../backend';

/** The filter as the controls hold it: age bounds stay text until the search is sent. */
export interface SearchForm {
  query: string;
  gender: string;
  ageMin: string;
  ageMax: string;
  community: string;
  kehillah: string;
  city: string;
  status: string;
  frozenOnly: boolean;
}

export const emptySearchForm: SearchForm = {
  query: '',
  gender: '',
  ageMin: '',
  ageMax: '',
  community: '',
  kehillah: '',
  city: '',
  status: '',
  frozenOnly: false,
};

/** Whether the form filters nothing out. */
export function isEmptySearch(f: SearchForm): boolean {
  return (Object.keys(emptySearchForm) as Array<keyof SearchForm>).every((key) => String(f[key]).trim() === String(emptySearchForm[key]));
}

function ageBound(text: string): number {
  const n = Number.parseInt(text, 10);
  return Number.isFinite(n) ? n : 0;
}

export function toSearchFilter(f: SearchForm): SearchFilter {
  return {
    query: f.query,
    gender: f.gender,
    ageMin: ageBound(f.ageMin),
    ageMax: ageBound(f.ageMax),
    community: f.community,
    kehillah: f.kehillah,
    city: f.city,
    status: f.status,
    frozenOnly: f.frozenOnly,
  };
}
