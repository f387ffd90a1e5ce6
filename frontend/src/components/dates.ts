// Dates read day first in both languages, whatever the browser's own locale would choose.

const pad = (n: number, width = 2) => String(n).padStart(width, '0');

/** "YYYY-MM-DD" as "dd/mm/yyyy"; anything else is returned as it is. */
export function isoToDisplay(iso: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(iso);
  return m ? `${m[3]}/${m[2]}/${m[1]}` : iso;
}

/**
 * What the user typed as "YYYY-MM-DD": day, month and year separated by "/", "." or "-", or an
 * ISO date; "" for an empty field; null for a date that does not exist or is not complete.
 */
export function displayToIso(text: string): string | null {
  const s = text.trim();
  if (s === '') return '';
  // A pasted ISO date (year first, four digits) cannot be misread, so it is taken as well.
  const iso = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(s);
  const m = iso ? [s, iso[3], iso[2], iso[1]] : /^(\d{1,2})[/.-](\d{1,2})[/.-](\d{4})$/.exec(s);
  if (!m) return null;
  const [day, month, year] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const d = new Date(Date.UTC(year, month - 1, day));
  // Date.UTC maps two-digit years into the 1900s; setUTCFullYear keeps the year as typed.
  d.setUTCFullYear(year);
  if (d.getUTCFullYear() !== year || d.getUTCMonth() !== month - 1 || d.getUTCDate() !== day) return null;
  return `${pad(year, 4)}-${pad(month)}-${pad(day)}`;
}

/** A moment in local time as "dd/mm/yyyy HH:MM". */
export function formatLocalDateTime(d: Date): string {
  return `${pad(d.getDate())}/${pad(d.getMonth() + 1)}/${pad(d.getFullYear(), 4)} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

/** A time typed as "H:MM" or "HH:MM" on the 24-hour clock, as "HH:MM"; "" when empty, null when not a time. */
export function parseClock(text: string): string | null {
  const s = text.trim();
  if (s === '') return '';
  const m = /^(\d{1,2}):(\d{2})$/.exec(s);
  if (!m || Number(m[1]) > 23 || Number(m[2]) > 59) return null;
  return `${pad(Number(m[1]))}:${m[2]}`;
}
