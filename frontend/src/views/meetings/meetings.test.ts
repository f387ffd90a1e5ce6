import { beforeAll, describe, expect, it } from 'vitest';
import type { Meeting } from '../../backend';
import { sortRows } from '../../components/sortRows';
import {
  draftFromMeeting,
  emptyDraft,
  formatMeetingTime,
  joinWhen,
  localInputToUTC,
  meetingExtractors,
  meetingFromDraft,
  MeetingRefused,
  MEETING_CHANGED_ELSEWHERE,
  MEETING_GONE,
  rebaseDraft,
  splitWhen,
  utcToLocalInput,
} from './meetings';

declare const process: { env: Record<string, string | undefined> };

// Three hours ahead of UTC all year round ("Etc" zones have the opposite sign); Node reads a
// new TZ at once.
beforeAll(() => {
  process.env.TZ = 'Etc/GMT-3';
});

describe('meeting time', () => {
  it.each([
    ['2024-05-01T20:30', '2024-05-01T17:30:00.000Z'],
    ['2024-05-01T01:15', '2024-04-30T22:15:00.000Z'],
    ['2024-12-31T23:59', '2024-12-31T20:59:00.000Z'],
    ['', ''],
    ['not a time', ''],
  ])('local %j is stored as %j', (local, utc) => {
    expect(localInputToUTC(local)).toBe(utc);
  });

  it.each([
    ['2024-05-01T17:30:00.000Z', '2024-05-01T20:30'],
    ['2024-04-30T22:15:00Z', '2024-05-01T01:15'],
    ['0999-01-02T00:00:00Z', '0999-01-02T03:00'],
    ['', ''],
    ['tomorrow evening', ''],
  ])('stored %j is edited as %j', (utc, local) => {
    expect(utcToLocalInput(utc)).toBe(local);
  });

  it('survives a save and a reload unchanged', () => {
    const m = meetingFromDraft({ ...emptyDraft, title: 'בית קפה', when: '2024-05-01T20:30' }, 7);
    expect(m).toMatchObject({ matchPairId: 7, startAt: '2024-05-01T17:30:00.000Z', endAt: m.startAt });
    expect(draftFromMeeting({ ...m, id: 3 })).toEqual({
      ...emptyDraft,
      id: 3,
      title: 'בית קפה',
      when: '2024-05-01T20:30',
      loaded: { ...m, id: 3 },
    });
  });

  it('loads a stored meeting without colour or status with the defaults', () => {
    const d = draftFromMeeting({ id: 1, matchPairId: 2, title: '', body: '', startAt: '', endAt: '', color: '', status: '' });
    expect(d).toMatchObject({ color: '#3b82f6', status: 'planned', when: '' });
  });

  it('puts a meeting without a time last in both directions', () => {
    const rows = [
      { id: 1, startAt: '' },
      { id: 2, startAt: '2024-05-01T17:30:00.000Z' },
      { id: 3, startAt: '2024-06-01T17:30:00.000Z' },
    ] as Meeting[];
    expect(sortRows(rows, 'when', 'asc', meetingExtractors).map((m) => m.id)).toEqual([2, 3, 1]);
    expect(sortRows(rows, 'when', 'desc', meetingExtractors).map((m) => m.id)).toEqual([3, 2, 1]);
  });
});

describe('meeting time in the list and the editor', () => {
  it('shows a start day first with a 24-hour time, and splits the editor into date and time', () => {
    expect(formatMeetingTime('2024-05-01T17:30:00.000Z')).toBe('01/05/2024 20:30');
    expect(formatMeetingTime('')).toBe('—');
    expect(formatMeetingTime('someday')).toBe('someday');
    expect(splitWhen('2024-05-01T20:30')).toEqual({ date: '2024-05-01', time: '20:30' });
    expect(joinWhen('2024-05-01', '')).toBe('2024-05-01T00:00');
    expect(joinWhen('', '20:30')).toBe('T20:30');
    expect(splitWhen('T20:30')).toEqual({ date: '', time: '20:30' });
    expect(localInputToUTC('T20:30')).toBe('');
  });
});

describe('a meeting save refused', () => {
  const opened: Meeting = { id: 4, matchPairId: 2, title: 'קפה', body: '', startAt: '', endAt: '', color: '#3b82f6', status: 'planned', version: 2 };

  it('sends the version and the meeting as loaded, so that the backend can merge', () => {
    const sent = meetingFromDraft({ ...draftFromMeeting(opened), body: 'היה טוב' }, 2);
    expect(sent).toMatchObject({ id: 4, version: 2, body: 'היה טוב', base: opened });
    expect(meetingFromDraft(emptyDraft, 2)).not.toHaveProperty('base');
  });

  it('shows the meeting as it is now with the typed changes laid over it', () => {
    const typed = { ...draftFromMeeting(opened), body: 'היה טוב' };
    const now = { ...opened, title: 'ארוחת ערב', color: '#ff0000', version: 3 };
    const d = rebaseDraft(typed, new MeetingRefused(MEETING_CHANGED_ELSEWHERE, now));
    expect(d).toMatchObject({ id: 4, title: 'ארוחת ערב', color: '#ff0000', body: 'היה טוב' });
    expect(meetingFromDraft(d, 2)).toMatchObject({ version: 3, base: now });
  });

  it('keeps a draft whose meeting was deleted elsewhere as a new meeting, and any other refusal as it was', () => {
    const typed = { ...draftFromMeeting(opened), body: 'היה טוב' };
    expect(rebaseDraft(typed, new MeetingRefused(MEETING_GONE, null))).toMatchObject({ id: 0, body: 'היה טוב', title: 'קפה', loaded: undefined });
    expect(rebaseDraft(typed, new MeetingRefused('this match no longer exists', null))).toBe(typed);
  });
});
