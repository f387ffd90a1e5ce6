// Records as the backend encodes them to JSON; keys match the C++ to_json/from_json exactly.

export type CandidateStatus = 'active' | 'in_meetings' | 'engaged' | 'frozen' | 'married';

export interface Reference {
  id?: number;
  candidateId?: number;
  name: string;
  phone: string;
  note: string;
  sortOrder?: number;
}

export interface Photo {
  id: number;
  candidateId: number;
  filename: string;
  sortOrder: number;
}

// Number fields may travel as null from an emptied input; the backend stores 0 for them.
export interface Candidate {
  id: number;
  firstName: string;
  lastName: string;
  nickname: string;
  gender: string;
  birthDate: string;
  birthHy?: number;
  birthHm?: number;
  birthHd?: number;
  phone: string;
  phone2: string;
  email: string;
  city: string;
  address: string;
  community: string;
  kehillah: string;
  religiosity: string;
  style: string;
  school: string;
  education: string;
  occupation: string;
  workplace: string;
  fatherName: string;
  motherName: string;
  siblingsCount: number | null;
  familyBackground: string;
  parentsCity: string;
  heightCm: number | null;
  appearance: string;
  hobbies: string;
  personality: string;
  health: string;
  wantAgeMin: number | null;
  wantAgeMax: number | null;
  wantCommunity: string;
  wantKehillah: string;
  wantEducation: string;
  wantOccupation: string;
  wantNotes: string;
  status: string;
  shadchanNotes: string;
  privateNotes: string;
  externalId?: string;
  syncStatus?: string;
  createdAt?: string;
  updatedAt?: string;
  /** Renewed by every write of the card; a save from an older one is merged or refused. */
  version?: number;
  /** Sent with a save only: the card as the editor loaded it, to merge a save from an older version. */
  base?: Candidate;
  age?: number;
  hebrewAge?: number;
  hebrewBirthLabel?: string;
  references: Reference[] | null;
  photos?: Photo[] | null;
  matchPartnerId?: number;
  matchPartnerName?: string;
  matchPairStatus?: string;
}

export interface SearchFilter {
  query: string;
  gender: string;
  ageMin: number;
  ageMax: number;
  community: string;
  kehillah: string;
  city: string;
  status: string;
  frozenOnly: boolean;
}

/** One page of a search; the backend sorts the whole list by `sortBy` before it cuts the page. */
export interface SearchPage {
  limit: number;
  offset: number;
  sortBy?: string;
  descending?: boolean;
  /** For "gender" and "status": the stored words in the order of the labels the table shows. */
  valueOrder?: string[];
  withTotal?: boolean;
}

export interface SearchPageResult {
  rows: Candidate[];
  total?: number;
}

/** Known values of free-text fields, by option-list id ("city", "edah", ...). */
export type FieldOptions = Record<string, string[]>;

export type AppInfo = Record<string, string>;

export type PairStatus =
  | 'suggested'
  | 'in_meetings'
  | 'interested'
  | 'rejected'
  | 'dropped'
  | 'closed'
  | 'deleted';

export interface Pair {
  id: number;
  candidateAId: number;
  candidateBId: number;
  lowId: number;
  highId: number;
  status: string;
  score: number;
  reason: string;
  notes: string;
  createdAt: string;
  updatedAt: string;
}

export interface Meeting {
  id: number;
  matchPairId: number;
  title: string;
  body: string;
  startAt: string;
  endAt: string;
  color: string;
  status: string;
  createdAt?: string;
  updatedAt?: string;
  version?: number;
  /** Sent with a save only: the meeting as the editor loaded it. */
  base?: Meeting;
}

export interface SuggestOptions {
  ignoreHardLimits: boolean;
  includeRejected: boolean;
  customAgeMinDelta: number | null;
  customAgeMaxDelta: number | null;
  customHeightMin: number;
  customHeightMax: number;
  limit: number;
}

export interface Suggestion {
  candidate: Candidate;
  score: number;
  priorPairStatus: string;
  rejectReason?: string;
  rejectNotes?: string;
  ageGap: number;
}

/** A card that may be the same person as the one in the editor; reasons strongest first. */
export interface Duplicate {
  candidate: Candidate;
  reasons: ('phone' | 'email' | 'name_birth' | 'name')[];
}

/** A score summed step by step; rules that gave or took nothing are left out. */
export interface ScoreExplanation {
  score: number;
  base: number;
  ageGap: number;
  rules: { rule: string; points: number }[];
  missing: number;
  penalty: number;
  clamped: boolean;
}

export interface CompareResult {
  a: Candidate;
  b: Candidate;
  score: number;
}

export interface SyncSettings {
  enabled: boolean;
  baseUrl: string;
  apiKey: string;
  since: string;
}

/** One pass of the web import; read by key, absent numbers count as 0. */
export interface SyncResult {
  ok?: boolean;
  skipped?: boolean;
  /** with skipped: another pass was running, so this call did nothing */
  busy?: boolean;
  error?: string;
  imported?: number;
  updated?: number;
  skippedProfile?: number;
  errors?: number;
  count?: number;
  /** the pass reached its time limit; notReached profiles come again next pass */
  stopped?: boolean;
  notReached?: number;
  [key: string]: unknown;
}

export interface AdItem {
  image: string;
  link: string;
  title: string;
}

export interface FeedUpdate {
  hasUpdate: boolean;
  clientVersion: string;
  latestVersion: string;
  message: string;
  url: string;
}

export interface FeedConfig {
  intervalMinutes: number;
  items: AdItem[];
  update: FeedUpdate;
}

/** A backup archive as the backend describes it; `error` when the file cannot be read. */
export interface BackupInfo {
  path: string;
  createdAt: string;
  bytes: number;
  cards: number;
  photos: number;
  pairs: number;
  meetings: number;
  automatic: boolean;
  version: string;
  error?: string;
}

export interface RestoredBackup extends BackupInfo {
  /** Where the data from before the restore was kept. */
  beforeRestore: string;
}

export interface BackupStatus {
  running: boolean;
  notice: string;
}

/** An outbound message the web service refused for good. */
export interface OutboxEnded {
  kind: 'profile' | 'status' | string;
  publicId: string;
  /** The card's name when the card is still here, else empty. */
  name: string;
  error: string;
  endedAt: string;
}

/** What still waits to reach the web service. */
export interface OutboxStatus {
  waiting: number;
  /** The newest failed attempt; empty once a delivery succeeds. */
  lastFailure: string;
  /** Waiting out a failure before the next attempt. */
  retrying: boolean;
  ended: OutboxEnded[];
}

export type DataProblem = 'folder' | 'folder_unwritable' | 'unreadable' | 'not_a_database' | 'damaged' | 'open_failed';

/** Whether the cards could be opened, and when not, why and what can bring them back. */
export interface DatabaseStatus {
  ok: boolean;
  problem?: DataProblem;
  detail?: string;
  path?: string;
  folder?: string;
  backups?: BackupInfo[];
}
