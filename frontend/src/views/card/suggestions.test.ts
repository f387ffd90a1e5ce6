import { describe, expect, it } from 'vitest';
import type { Candidate, Suggestion } from '../../backend';
import { autoSelect, canManageMeetings, canUnreject, REJECTION_REASONS, rejectionReasonLabel, scoreForMeetings } from './suggestions';
import { makeT } from '../../i18n';

const card = (id: number, status = 'active') => ({ id, status }) as Candidate;
const sug = (id: number, prior = '', status = 'active', score = 50): Suggestion => ({
  candidate: card(id, status),
  score,
  priorPairStatus: prior,
  ageGap: 0,
});

describe('suggestion actions', () => {
  it('selects the first ongoing partner in the order received', () => {
    expect(autoSelect([sug(1, 'rejected'), sug(2, 'interested'), sug(3, 'in_meetings')])).toBe(2);
    expect(autoSelect([sug(1), sug(2, 'dropped')])).toBe(0);
  });

  it.each([
    ['free card and free partner', 'active', sug(2), true],
    ['frozen partner', 'active', sug(2, '', 'frozen'), false],
    ['card in meetings with someone else', 'in_meetings', sug(2), false],
    ['card in meetings with this partner', 'in_meetings', sug(2, 'in_meetings', 'in_meetings'), true],
    ['married card', 'married', sug(2, 'rejected'), false],
  ])('meetings: %s', (_name, status, s, expected) => {
    expect(canManageMeetings(card(1, status), s)).toBe(expected);
  });

  it('allows undoing only ongoing or rejected pairs', () => {
    expect(['', 'suggested', 'dropped', 'rejected', 'in_meetings', 'interested'].map((p) => canUnreject(sug(2, p)))).toEqual(
      [false, false, false, true, true, true],
    );
    expect(canUnreject(undefined)).toBe(false);
  });

  it("sends the comparison's score only for the compared partner", () => {
    const comparison = { a: card(1), b: card(2), score: 91 };
    const list = [sug(2, '', 'active', 60), sug(3, '', 'active', 70)];
    expect(scoreForMeetings(1, 2, comparison, list)).toBe(91);
    expect(scoreForMeetings(1, 3, comparison, list)).toBe(70);
    expect(scoreForMeetings(1, 4, comparison, list)).toBe(0);
  });
});

describe('rejection reasons', () => {
  it('shows every stored reason in English words in English, and as stored in Hebrew', () => {
    const en = makeT('en');
    const he = makeT('he');
    const untranslated = REJECTION_REASONS.filter((r) => /[\u0590-\u05ff]/.test(rejectionReasonLabel(r, en)));
    expect(untranslated).toEqual([]);
    expect(REJECTION_REASONS.map((r) => rejectionReasonLabel(r, he))).toEqual([...REJECTION_REASONS]);
    // A reason typed by another program is shown as it came.
    expect(rejectionReasonLabel('סיבה אחרת לגמרי', en)).toBe('סיבה אחרת לגמרי');
  });
});
