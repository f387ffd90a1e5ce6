import type { ImportAction, ImportColumn, ImportFix, RowProblem, ImportSummary } from '../../backend';
import { fill, isolate, k, translateRefusal, type Translate } from '../../i18n';

/** "Row 12, column "ת. לידה": not a date that can be read: 31/02/1998", in the interface's language. */
export function problemText(t: Translate, p: RowProblem): string {
  const what = translateRefusal(p.message, t);
  return p.column
    ? fill(t('import.problem'), { row: p.row, column: isolate(p.column), what })
    : fill(t('import.problem_row'), { row: p.row, what });
}

/** The column a problem is in, by its header, for a fix typed in the review. */
export function columnIndex(columns: ImportColumn[], header: string): number {
  return columns.findIndex((c) => c.header === header);
}

/** The typed fixes that hold a value; an emptied box is no fix. */
export function fixesOf(typed: Record<string, string>): ImportFix[] {
  return Object.entries(typed)
    .filter(([, value]) => value.trim() !== '')
    .map(([key, value]) => {
      const [row, column] = key.split(':').map(Number);
      return { row, column, value };
    });
}

export const ACTIONS: Array<[ImportAction, string]> = [
  ['skip', k('Skip')],
  ['create', k('Create anyway')],
  ['fill', k('Fill empty fields')],
];

function csvField(value: string | number): string {
  const s = String(value);
  return /[",\r\n]/.test(s) ? `"${s.replace(/"/g, '""')}"` : s;
}

/** The summary as CSV: the four counts, then one line per row left out, in the interface's language. */
export function reportCSV(t: Translate, s: ImportSummary): string {
  const lines: Array<Array<string | number>> = [
    [t('Created'), s.created],
    [t('Filled'), s.filled],
    [t('Skipped'), s.skipped],
    [t('Refused'), s.refused.length],
    [],
    [t('Row'), t('Column'), t('Problem')],
    ...s.refused.map((p) => [p.row, p.column, translateRefusal(p.message, t)]),
  ];
  return lines.map((l) => l.map(csvField).join(',')).join('\r\n') + '\r\n';
}
