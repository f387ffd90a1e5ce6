import type { Candidate, Meeting, Pair } from '../../backend';
import { formatLocalDateTime } from '../../components/dates';
import type { Extractors } from '../../components/sortRows';

export const DEFAULT_MEETING_COLOR = '#3b82f6';
export const DEFAULT_MEETING_STATUS = 'planned';

/** What the meeting editor holds; `when` is the text of a local date-time input. */
export interface MeetingDraft {
  id: number;
  title: string;
  body: string;
  when: string;
  color: string;
  status: string;
  /** The meeting as the editor loaded it; none for a new one. */
  loaded?: Meeting;
}

/** The backend's refusal of a save made from an older version of the meeting. */
export const MEETING_CHANGED_ELSEWHERE = 'this meeting was changed elsewhere since you opened it';
export const MEETING_GONE = 'this meeting was deleted elsewhere';

/** A refused save, with the meeting as it is stored now when it still exists. */
export class MeetingRefused extends Error {
  constructor(
    message: string,
    readonly current: Meeting | null,
  ) {
    super(message);
  }
}

export const emptyDraft: MeetingDraft = {
  id: 0,
  title: '',
  body: '',
  when: '',
  color: DEFAULT_MEETING_COLOR,
  status: DEFAULT_MEETING_STATUS,
};

const pad = (n: number, width = 2) => String(n).padStart(width, '0');

function parseTime(text: string): Date | null {
  if (!text) return null;
  const d = new Date(text);
  return Number.isNaN(d.getTime()) ? null : d;
}

/**
 * The local date and time of the editor as the UTC instant that is stored, with milliseconds
 * and "Z"; an empty or unreadable input stores no time at all.
 */
export function localInputToUTC(text: string): string {
  // A date-time without an offset is read in the machine's own time zone.
  return parseTime(text.trim())?.toISOString() ?? '';
}

/** A stored time back in the form of a local date-time input; "" when it is no time. */
export function utcToLocalInput(stored: string): string {
  const d = parseTime(stored);
  if (!d) return '';
  return `${pad(d.getFullYear(), 4)}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

/** The start time as the list shows it, dd/mm/yyyy and 24-hour time; the raw text when unreadable. */
export function formatMeetingTime(stored: string): string {
  if (!stored) return '—';
  const d = parseTime(stored);
  return d ? formatLocalDateTime(d) : stored;
}

/** The editor's date ("YYYY-MM-DD") and time ("HH:MM") fields of a local date-time text. */
export function splitWhen(when: string): { date: string; time: string } {
  const [date = '', time = ''] = when.split('T');
  return { date, time };
}

/**
 * A date without a time is taken at midnight. A time typed before its date is kept in the
 * editor ("T20:30") but is no moment yet, so nothing is stored for it.
 */
export function joinWhen(date: string, time: string): string {
  if (date) return `${date}T${time || '00:00'}`;
  return time ? `T${time}` : '';
}

export function draftFromMeeting(m: Meeting): MeetingDraft {
  return {
    id: m.id,
    title: m.title ?? '',
    body: m.body ?? '',
    when: utcToLocalInput(m.startAt ?? ''),
    color: m.color || DEFAULT_MEETING_COLOR,
    status: m.status || DEFAULT_MEETING_STATUS,
    loaded: m,
  };
}

const DRAFT_FIELDS = ['title', 'body', 'when', 'color', 'status'] as const;

/**
 * The draft after its save was refused: a meeting changed elsewhere is shown as it is now with
 * the user's own changes laid over it; a meeting deleted elsewhere becomes a new one with all
 * that was typed, so that saving again stores it.
 */
export function rebaseDraft(draft: MeetingDraft, refused: MeetingRefused): MeetingDraft {
  if (refused.message === MEETING_GONE) return { ...draft, id: 0, loaded: undefined };
  if (refused.message !== MEETING_CHANGED_ELSEWHERE || !refused.current || !draft.loaded) return draft;
  const before = draftFromMeeting(draft.loaded);
  const out = draftFromMeeting(refused.current);
  for (const key of DRAFT_FIELDS) {
    if (draft[key] !== before[key]) out[key] = draft[key];
  }
  return out;
}

/** The record sent to the backend; a meeting is one moment, so it ends when it starts. */
export function meetingFromDraft(d: MeetingDraft, pairId: number): Meeting {
  const at = localInputToUTC(d.when);
  return {
    id: d.id,
    title: d.title,
    body: d.body,
    color: d.color,
    status: d.status,
    matchPairId: pairId,
    startAt: at,
    endAt: at,
    ...(d.loaded ? { version: d.loaded.version, base: d.loaded } : {}),
  };
}

export const meetingExtractors: Extractors<Meeting> = {
  title: (m) => m.title,
  when: (m) => m.startAt,
};

/** The pair shown in the meetings view, with its two cards and its meetings. */
export interface OpenPair {
  pair: Pair;
  a: Candidate;
  b: Candidate;
  meetings: Meeting[];
}
