import { k } from '../i18n/t';

/** Text key of a card status; an unknown stored word is shown as it is. */
export function statusLabelKey(status: string | undefined): string {
  switch (status) {
    case 'active':
      return k('Active');
    case 'in_meetings':
      return k('In meetings');
    case 'engaged':
      return k('Engaged');
    case 'frozen':
      return k('Frozen');
    case 'married':
      return k('Married');
    default:
      return status ?? '';
  }
}

/** Style class carrying a card status's colour; other statuses keep the normal text colour. */
export function statusClass(status: string | undefined): string {
  switch (status) {
    case 'in_meetings':
      return 'st-meetings';
    case 'engaged':
      return 'st-engaged';
    case 'married':
      return 'st-married';
    case 'frozen':
      return 'st-frozen';
    default:
      return '';
  }
}

export function genderLabelKey(gender: string | undefined): string {
  if (gender === 'male') return k('Male');
  if (gender === 'female') return k('Female');
  return gender ?? '';
}

/** The age a matchmaker reads first: the Hebrew age, else the Gregorian one, else none (0). */
export function effectiveAge(c: { hebrewAge?: number; age?: number }): number {
  return c.hebrewAge || c.age || 0;
}

export function fullName(c: { firstName?: string; lastName?: string }): string {
  return `${c.firstName ?? ''} ${c.lastName ?? ''}`.trim();
}

export function isFromWeb(c: { syncStatus?: string; externalId?: string }): boolean {
  return c.syncStatus === 'from_web' || (c.externalId ?? '') !== '';
}

/** Text key of a pair status, in the history column, the active list and the meetings view. */
export function pairStatusLabelKey(status: string | undefined): string {
  switch (status) {
    case 'rejected':
      return k('Rejected');
    case 'in_meetings':
      return k('In meetings');
    case 'interested':
      return k('Wedding set');
    case 'suggested':
      return k('Suggested');
    case 'dropped':
      return k('Dropped');
    case 'closed':
      return k('Closed');
    default:
      return status ?? '';
  }
}

/** Style class of a pair status: rejected red, in meetings yellow, wedding set green. */
export function pairStatusClass(status: string | undefined): string {
  if (status === 'rejected') return 'st-rejected';
  if (status === 'in_meetings') return 'st-meetings';
  if (status === 'interested') return 'st-engaged';
  return '';
}
