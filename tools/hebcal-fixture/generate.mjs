// Writes the fixture that src/hebdate's tests check the calendar arithmetic against:
// the Gregorian date of 1 Tishrei of every year from 5513 to 6162, and the first and last
// day of every month of two years of each of the six year lengths.
// Usage: npm ci && npm run generate
import {HDate} from '@hebcal/core';
import {writeFileSync} from 'node:fs';

const FIRST_YEAR = 5513;
const LAST_YEAR = 6162; // one past the last year walked, so that its length is known

const iso = (hd) => {
  const d = hd.greg();
  const p = (n, w) => String(n).padStart(w, '0');
  return `${p(d.getFullYear(), 4)}-${p(d.getMonth() + 1, 2)}-${p(d.getDate(), 2)}`;
};

const newYears = {};
for (let y = FIRST_YEAR; y <= LAST_YEAR; y++) newYears[y] = iso(new HDate(1, 7, y));

const days = [];
const seenKinds = new Map();
for (let y = FIRST_YEAR; y < LAST_YEAR; y++) {
  const kind = HDate.daysInYear(y);
  const n = seenKinds.get(kind) ?? 0;
  if (n >= 2) continue;
  seenKinds.set(kind, n + 1);
  const months = HDate.isLeapYear(y) ? 13 : 12;
  for (let m = 1; m <= months; m++) {
    const last = HDate.daysInMonth(m, y);
    for (const d of [1, last]) days.push([iso(new HDate(d, m, y)), y, m, d]);
  }
}

// One entry a line keeps the committed file small and its diffs readable.
const lines = [
  '{',
  ` "generator": "@hebcal/core", "firstYear": ${FIRST_YEAR}, "lastYear": ${LAST_YEAR},`,
  ' "newYears": {',
  Object.entries(newYears).map(([y, d]) => `  "${y}": "${d}"`).join(',\n'),
  ' },',
  ' "days": [',
  days.map((d) => '  ' + JSON.stringify(d)).join(',\n'),
  ' ]',
  '}',
];
writeFileSync(process.argv[2], lines.join('\n') + '\n');
console.log(`wrote ${Object.keys(newYears).length} new years and ${days.length} days to ${process.argv[2]}`);
