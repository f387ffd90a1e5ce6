import type { Candidate, Reference } from '../../backend';

/** The backend's refusal of a save made from an older version of the card. */
export const CARD_CHANGED_ELSEWHERE = 'this card was changed elsewhere since you opened it';

const NUMBER_KEYS = ['siblingsCount', 'heightCm', 'wantAgeMin', 'wantAgeMax'] as const;

// Kept by the backend or shown beside the form, never typed into it: a difference there is not
// the user's work.
const NOT_TYPED = new Set([
  'photos',
  'updatedAt',
  'createdAt',
  'version',
  'base',
  'age',
  'hebrewAge',
  'hebrewBirthLabel',
  'birthHy',
  'birthHm',
  'birthHd',
]);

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
  // The version stays the one the rest of the card was read at: a save then merges with
  // whatever else changed meanwhile instead of writing over it.
  return { ...edited, status: stored.status, photos: stored.photos, updatedAt: stored.updatedAt };
}

function differs(a: Record<string, unknown>, b: Record<string, unknown>, key: string): boolean {
  return JSON.stringify(a[key] ?? '') !== JSON.stringify(b[key] ?? '');
}

/**
 * The card as a save sends it: with the card as the editor loaded it, so that the backend can
 * keep what was written elsewhere since in the fields the user left alone. The photos stay
 * here: the backend never saves them with the card.
 */
export function withBase(card: Candidate, loaded: Candidate | null): Candidate {
  const sent = withoutEmptyReferences(card);
  if (!loaded || !loaded.id || loaded.id !== card.id) return sent;
  return { ...sent, photos: null, base: { ...withoutEmptyReferences(loaded), photos: null, base: undefined } };
}

/**
 * After a save was refused because the card changed elsewhere: the current card with the
 * user's own changes (what differs between `loaded` and `edited`) laid over it, and the fields
 * that were changed elsewhere, for the editor to mark.
 */
export function reapplyTyped(loaded: Candidate, edited: Candidate, current: Candidate): { card: Candidate; changedElsewhere: string[] } {
  const before = typedContent(loaded);
  const mine = typedContent(edited);
  const theirs = typedContent(current);
  const card: Candidate = { ...current };
  const out = card as unknown as Record<string, unknown>;
  const typed = edited as unknown as Record<string, unknown>;
  for (const key of new Set([...Object.keys(before), ...Object.keys(mine)])) {
    if (differs(before, mine, key)) out[key] = typed[key];
  }
  const changedElsewhere = [...new Set([...Object.keys(before), ...Object.keys(theirs)])].filter(
    (key) => key !== 'id' && differs(before, theirs, key),
  );
  return { card, changedElsewhere };
}
