import type { Candidate, Reference } from '../../backend';

const NUMBER_KEYS = ['siblingsCount', 'heightCm', 'wantAgeMin', 'wantAgeMax'] as const;

// Kept by the backend or shown beside the form, never typed into it: a difference there is not
// the user's work.
const NOT_TYPED = new Set(['photos', 'updatedAt', 'createdAt', 'age', 'hebrewAge', 'hebrewBirthLabel', 'birthHy', 'birthHm', 'birthHd']);

function isEmptyReference(r: Reference): boolean {
  return !(r.name ?? '').trim() && !(r.phone ?? '').trim() && !(r.note ?? '').trim();
}

/** The card as it goes to the backend: a reference row left empty is not a reference. */
export function withoutEmptyReferences(card: Candidate): Candidate {
  const refs = card.references ?? [];
  const kept = refs.filter((r) => !isEmptyReference(r));
  return kept.length === refs.length ? card : { ...card, references: kept };
}

function typedContent(card: Candidate): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(card)) {
    if (NOT_TYPED.has(key)) continue;
    out[key] = value ?? '';
  }
  // An emptied number field travels as null and is stored as 0.
  for (const key of NUMBER_KEYS) out[key] = card[key] ?? 0;
  out.references = (card.references ?? [])
    .filter((r) => !isEmptyReference(r))
    .map((r) => [r.name ?? '', r.phone ?? '', r.note ?? '']);
  return out;
}

/** Whether the editor holds work that leaving it would lose. */
export function hasUnsavedChanges(original: Candidate | null, edited: Candidate | null): boolean {
  if (!original || !edited) return false;
  const a = typedContent(original);
  const b = typedContent(edited);
  const keys = new Set([...Object.keys(a), ...Object.keys(b)]);
  for (const key of keys) {
    if (JSON.stringify(a[key] ?? '') !== JSON.stringify(b[key] ?? '')) return true;
  }
  return false;
}

/**
 * Whether leaving the editor loses work: a changed field, or text typed into a field that cannot
 * be stored yet (an impossible date), which never reached the card but is the user's work too.
 */
export function editorHoldsWork(original: Candidate | null, edited: Candidate | null, invalidFields: number): boolean {
  if (!original || !edited) return false;
  return invalidFields > 0 || hasUnsavedChanges(original, edited);
}

/**
 * The edited card after the backend changed the stored one under it (a freeze, a photo): what
 * the backend owns comes from the stored card, what was typed stays.
 */
export function keepTyped(edited: Candidate, stored: Candidate): Candidate {
  return { ...edited, status: stored.status, photos: stored.photos, updatedAt: stored.updatedAt };
}
