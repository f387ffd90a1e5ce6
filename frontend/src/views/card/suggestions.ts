import type { Candidate, CompareResult, SuggestOptions, Suggestion } from '../../backend';
import type { Extractors } from '../../components/sortRows';
import { k, type Translate } from '../../i18n';
import { effectiveAge, fullName, pairStatusLabelKey } from '../../components/status';

export const defaultSuggestOptions: SuggestOptions = {
  ignoreHardLimits: false,
  includeRejected: true,
  customAgeMinDelta: null,
  customAgeMaxDelta: null,
  customHeightMin: 0,
  customHeightMax: 0,
  limit: 50,
};

export const REJECTION_REASONS = [
  'אין כימיה',
  'פער גיל',
  'פער דתיות / סגנון',
  'עדה / קהילה',
  'גובה / מראה',
  'השכלה / עיסוק',
  'רקע משפחתי',
  'מיקום גיאוגרפי',
  'החלטת המשודכים',
  'לא רלוונטי כרגע',
  'אחר',
] as const;

// The reasons are stored as written above (the website reads them too); each language shows
// its own words for them.
const REASON_KEYS: Record<string, string> = {
  'אין כימיה': k('reason.no_chemistry'),
  'פער גיל': k('reason.age_gap'),
  'פער דתיות / סגנון': k('reason.religious_gap'),
  'עדה / קהילה': k('reason.community'),
  'גובה / מראה': k('reason.looks'),
  'השכלה / עיסוק': k('reason.education'),
  'רקע משפחתי': k('reason.family'),
  'מיקום גיאוגרפי': k('reason.location'),
  'החלטת המשודכים': k('reason.their_decision'),
  'לא רלוונטי כרגע': k('reason.not_now'),
  'אחר': k('reason.other'),
};

/** A stored rejection reason in the reader's language; one typed elsewhere is shown as it is. */
export function rejectionReasonLabel(reason: string, t: Translate): string {
  const key = REASON_KEYS[reason];
  return key ? t(key) : reason;
}

const ONGOING = new Set(['in_meetings', 'interested']);
const BUSY = new Set(['frozen', 'in_meetings', 'engaged', 'married']);

/** The partner a card is already matched with, chosen for the matchmaker when nothing is selected. */
export function autoSelect(list: readonly Suggestion[]): number {
  return list.find((s) => ONGOING.has(s.priorPairStatus))?.candidate.id ?? 0;
}

/** Meetings can be opened for an ongoing pair, or started when neither side is busy. */
export function canManageMeetings(card: Candidate | null, selected: Suggestion | undefined): boolean {
  if (!card || !selected) return false;
  if (ONGOING.has(selected.priorPairStatus)) return true;
  return !BUSY.has(card.status) && !BUSY.has(selected.candidate.status);
}

export function canUnreject(selected: Suggestion | undefined): boolean {
  return !!selected && (ONGOING.has(selected.priorPairStatus) || selected.priorPairStatus === 'rejected');
}

/**
 * The score stored with a new pair: the comparison's when it is of these two cards, else the
 * suggestion's, else 0.
 */
export function scoreForMeetings(
  cardId: number,
  partnerId: number,
  comparison: CompareResult | null,
  suggestions: readonly Suggestion[],
): number {
  if (comparison && comparison.a?.id === cardId && comparison.b?.id === partnerId) return comparison.score;
  return suggestions.find((s) => s.candidate.id === partnerId)?.score ?? 0;
}

export function suggestionExtractors(t: Translate): Extractors<Suggestion> {
  return {
    name: (s) => fullName(s.candidate),
    age: (s) => effectiveAge(s.candidate),
    city: (s) => s.candidate.city,
    edah: (s) => s.candidate.community,
    kehillah: (s) => s.candidate.kehillah,
    score: (s) => s.score,
    history: (s) => (s.priorPairStatus ? t(pairStatusLabelKey(s.priorPairStatus)) : '—'),
  };
}
