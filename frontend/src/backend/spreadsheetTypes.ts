import type { Candidate, Duplicate } from './types';

/** A column of the file, the field it goes to ("" nowhere, "asNote" into the notes) and its first values. */
export interface ImportColumn {
  header: string;
  field: string;
  samples: string[];
}

export interface ImportField {
  key: string;
  he: string;
  en: string;
}

export interface ImportPreview {
  columns: ImportColumn[];
  rows: number;
  encoding: string;
  delimiter: string;
  headerRow: number;
  remembered: boolean;
  fields: ImportField[];
}

/** A row that cannot be read: the spreadsheet's row number, the column's header and what is wrong. */
export interface RowProblem {
  row: number;
  column: string;
  message: string;
}

export interface DuplicateRow {
  row: number;
  card: Candidate;
  duplicates: Duplicate[];
  earlierRows: number[];
}

export interface ImportCheck {
  ready: number;
  duplicates: DuplicateRow[];
  refused: RowProblem[];
}

export type ImportAction = 'skip' | 'create' | 'fill';

export interface ImportFix {
  row: number;
  column: number;
  value: string;
}

export interface ImportOptions {
  mapping: string[];
  decisions?: Record<string, ImportAction>;
  fixes?: ImportFix[];
}

export interface ImportSummary {
  created: number;
  filled: number;
  skipped: number;
  refused: RowProblem[];
  importId: number;
}

export interface ImportProgress {
  phase: string;
  done: number;
  total: number;
}

/** The list to export: the search's filter, the table's order and the headers' language, or the whole card file. */
export interface ExportFilter {
  query?: string;
  gender?: string;
  ageMin?: number;
  ageMax?: number;
  community?: string;
  kehillah?: string;
  city?: string;
  status?: string;
  frozenOnly?: boolean;
  sort?: string | null;
  dir?: 'asc' | 'desc';
  language: 'he' | 'en';
  whole?: boolean;
}
