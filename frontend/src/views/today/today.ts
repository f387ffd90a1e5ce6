const pad = (n: number) => String(n).padStart(2, '0');

function isoDay(d: Date): string {
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

/** Today and the next 7 local days, the span the Today view lists meetings for. */
export function weekRange(now: Date): { from: string; to: string } {
  const last = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 7);
  return { from: isoDay(now), to: isoDay(last) };
}

/** The local day of a stored time, "YYYY-MM-DD"; "" for a time that cannot be read. */
export function localDay(stored: string): string {
  const d = new Date(stored);
  return Number.isNaN(d.getTime()) ? '' : isoDay(d);
}

/** Meetings grouped by their local day, in the order given (the backend sends them by time). */
export function byDay<T extends { startAt: string }>(meetings: T[]): Array<{ day: string; meetings: T[] }> {
  const groups: Array<{ day: string; meetings: T[] }> = [];
  for (const m of meetings) {
    const day = localDay(m.startAt);
    const last = groups[groups.length - 1];
    if (last && last.day === day) {
      last.meetings.push(m);
    } else {
      groups.push({ day, meetings: [m] });
    }
  }
  return groups;
}
