// Records of the Today view, the dashboard and the calendar files, as the backend sends them.

export interface UpcomingMeeting {
  id: number;
  pairId: number;
  candidateAId: number;
  candidateBId: number;
  nameA: string;
  nameB: string;
  title: string;
  startAt: string;
  color: string;
}

export interface WaitingPair {
  pairId: number;
  candidateAId: number;
  candidateBId: number;
  nameA: string;
  nameB: string;
  lastActivity: string;
  days: number;
}

export interface CardLine {
  id: number;
  name: string;
  gender: string;
  createdAt: string;
  waitingDays: number;
  /** The best fresh suggestion's score; absent when there is none. */
  bestScore?: number;
}

export interface Birthday {
  id: number;
  name: string;
  /** The Gregorian day of this year's Hebrew birthday, YYYY-MM-DD. */
  date: string;
  hebrewMonth: number;
  hebrewDay: number;
  hebrewLabel: string;
  age: number;
}

export interface TodayResult {
  meetings: UpcomingMeeting[];
  waiting: WaitingPair[];
  neverPaired: CardLine[];
  newFromSite: CardLine[];
  birthdays: Birthday[];
  totals: { waiting: number; neverPaired: number; newFromSite: number };
  waitingDays: number;
  /** Changes waiting to be sent to the site, when the program keeps that count. */
  pendingPushes?: number;
}

export interface MonthCounts {
  month: string;
  started: number;
  weddings: number;
  ended: number;
  meetings: number;
}

export interface AgeGroup {
  from: number;
  to: number | null;
  male: number;
  female: number;
}

export interface DashboardResult {
  byStatus: Record<string, number>;
  perMonth: MonthCounts[];
  ageGroups: AgeGroup[];
  avgDaysToWedding: number | null;
}

export interface TodaySettings {
  waitingDays: number;
}
