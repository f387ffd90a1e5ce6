import { describe, expect, it } from 'vitest';
import { makeT } from '../../i18n';
import { fixesOf, problemText, reportCSV } from './importSteps';

describe('import texts', () => {
  it('says which row, which column and what is wrong, in both languages', () => {
    const cases: Array<[ReturnType<typeof makeT>, { row: number; column: string; message: string }, string]> = [
      [makeT('en'), { row: 12, column: 'ת. לידה', message: 'not a date: 31/02/1998' }, 'Row 12, column “\u2068ת. לידה\u2069”: Not a date that can be read: \u206831/02/1998\u2069'],
      [makeT('he'), { row: 4, column: '', message: 'no name' }, 'שורה 4: בשורה אין שם פרטי ואין שם משפחה'],
      [makeT('en'), { row: 5, column: 'Height', message: 'something new' }, 'Row 5, column “\u2068Height\u2069”: Something went wrong (something new)'],
    ];
    for (const [t, p, want] of cases) expect(problemText(t, p)).toBe(want);
  });

  it('writes the report as CSV that a spreadsheet reads back cell for cell', () => {
    const csv = reportCSV(makeT('en'), {
      created: 3,
      filled: 1,
      skipped: 2,
      importId: 7,
      refused: [{ row: 9, column: 'Notes, "old"', message: 'not a height: 1,5 m' }],
    });
    expect(csv.split('\r\n')).toEqual([
      'Created,3',
      'Filled,1',
      'Skipped,2',
      'Refused,1',
      '',
      'Row,Column,Problem',
      '9,"Notes, ""old""","Not a height that can be read: \u20681,5 m\u2069"',
      '',
    ]);
  });

  it('keeps only the fixes that hold a value', () => {
    expect(fixesOf({ '3:2': '01/05/1998', '4:1': '  ', '7:0': 'נ' })).toEqual([
      { row: 3, column: 2, value: '01/05/1998' },
      { row: 7, column: 0, value: 'נ' },
    ]);
  });
});
