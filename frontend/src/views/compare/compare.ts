import type { Candidate } from '../../backend';
import { effectiveAge, fullName, genderLabelKey } from '../../components/status';
import { k } from '../../i18n';

export interface CompareRow {
  key: string;
  a: string;
  b: string;
  ltr?: boolean;
  /** Free text: its lines are paragraphs. */
  paragraphs?: boolean;
}

/** The paragraphs of a free text: one per line, trimmed, blank lines dropped. */
export function paragraphsOf(text: string): string[] {
  return text
    .split(/\r\n|[\n\r\u2028\u2029\v\f\u0085]/)
    .map((line) => line.trim())
    .filter((line) => line !== '');
}

const str = (v: unknown) => (v === undefined || v === null ? '' : String(v));

/** The compared fields in their fixed order; private notes are never among them. */
export function compareRows(a: Candidate, b: Candidate, t: (k: string) => string): CompareRow[] {
  const both = (key: string, f: (c: Candidate) => string, ltr?: boolean): CompareRow => ({ key, a: f(a), b: f(b), ltr });
  const text = (key: string, f: (c: Candidate) => string): CompareRow => ({ ...both(key, f), paragraphs: true });
  return [
    both(k('Name'), fullName),
    both(k('Gender'), (c) => (c.gender ? t(genderLabelKey(c.gender)) : '')),
    both(k('Age'), (c) => str(effectiveAge(c) || '')),
    both(k('Hebrew date'), (c) => str(c.hebrewBirthLabel)),
    both(k('Phone'), (c) => str(c.phone), true),
    both(k('City'), (c) => str(c.city)),
    both(k('Edah'), (c) => str(c.community)),
    both(k('Kehillah'), (c) => str(c.kehillah)),
    both(k('Religiosity'), (c) => str(c.religiosity)),
    both(k('Style'), (c) => str(c.style)),
    both(k('Education'), (c) => str(c.education)),
    both(k('Occupation'), (c) => str(c.occupation)),
    both(k('Height'), (c) => (c.heightCm ? `${c.heightCm} ${t('cm')}` : '')),
    text(k('Personality'), (c) => str(c.personality)),
    text(k('Shadchan notes'), (c) => str(c.shadchanNotes)),
  ];
}

export function rowMatches(r: CompareRow): boolean {
  const a = r.a.trim().toLocaleLowerCase();
  const b = r.b.trim().toLocaleLowerCase();
  return a !== '' && b !== '' && a === b;
}

export function scoreClass(score: number): string {
  if (score >= 75) return 'score-high';
  if (score >= 55) return 'score-mid';
  return 'score-low';
}

const TAKEN = new Set(['in_meetings', 'engaged', 'frozen', 'married']);

/** From the comparison, meetings need both cards free or both already taken, and neither frozen. */
export function canStartFromCompare(a: Candidate, b: Candidate): boolean {
  if (a.status === 'frozen' || b.status === 'frozen') return false;
  return TAKEN.has(a.status) === TAKEN.has(b.status);
}
