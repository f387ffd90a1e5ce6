import type { Pair } from '../../backend';
import type { Extractors } from '../../components/sortRows';
import { pairStatusLabelKey } from '../../components/status';
import type { Translate } from '../../i18n';

/** A candidate's name from the map built when the list was opened, else "#" and the identifier. */
export function nameOf(names: Record<number, string>, id: number): string {
  return names[id] || `#${id}`;
}

/** `updated` has no column of its own: it is the list's first order, newest first. */
export const ACTIVE_DEFAULT_SORT = { column: 'updated', dir: 'desc' } as const;

export function activeExtractors(t: Translate, names: Record<number, string>): Extractors<Pair> {
  return {
    a: (p) => nameOf(names, p.candidateAId),
    b: (p) => nameOf(names, p.candidateBId),
    score: (p) => p.score,
    status: (p) => t(pairStatusLabelKey(p.status)),
    updated: (p) => p.updatedAt || p.createdAt,
  };
}
