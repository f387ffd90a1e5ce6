import assert from 'node:assert/strict';
import { mkdtemp, readdir, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { callApp, endSession, screenshot, startSession } from './harness.mjs';

let session;
let page;
let exportDir;

before(async () => {
  exportDir = await mkdtemp(path.join(tmpdir(), 'kelvarinth-sheets-'));
  session = await startSession({ serverArgs: ['--export-dir', exportDir] });
  page = session.page;
  await page.locator('.version').waitFor();
});

after(async () => {
  await endSession(session);
  await rm(exportDir, { recursive: true, force: true });
});

const dialog = () => page.locator('.modal.import-dialog');
const rows = () => page.locator('.search-table tr.row');

async function search() {
  await page.locator('.nav-btn', { hasText: 'חיפוש' }).click();
  await page.locator('.filters button.primary').click();
}

// A list as a matchmaker keeps it: Hebrew headers, the phone of a card already on file written
// another way, one person twice, and a date that does not exist.
const FILE = [
  'שם פרטי,שם משפחה,טלפון נייד,עיר,ת. לידה,צבע אהוב',
  'שרה,לוי,+972 50 123 4567,ירושלים,01/01/1990,כחול',
  'רבקה,כהן,052-7654321,חיפה,ה׳ באייר תשנ״ח,ירוק',
  'רבקה,כהן,,צפת,,',
  'מרים,אבן,053-1111111,בני ברק,31/02/1998,',
].join('\r\n');

test('a spreadsheet goes through the column table and the duplicate review, then is undone', async () => {
  const existing = await callApp(page, 'UpsertCandidate', {
    firstName: 'שרה',
    lastName: 'לוי',
    phone: '050-1234567',
    gender: 'female',
    references: [],
  });
  await search();
  await page.locator('button', { hasText: 'ייבוא מגיליון' }).click();
  await dialog().locator('input[name=spreadsheet]').setInputFiles({
    name: 'רשימה.csv',
    mimeType: 'text/csv',
    buffer: Buffer.from('\uFEFF' + FILE, 'utf8'),
  });

  // The headers were matched; the column no field takes goes into the notes when asked.
  const select = (i) => dialog().locator(`select[data-column="${i}"]`);
  await select(0).waitFor();
  assert.equal(await select(2).inputValue(), 'phone');
  assert.equal(await select(4).inputValue(), 'birthDate');
  assert.equal(await select(5).inputValue(), '');
  await select(5).selectOption('asNote');
  await screenshot(page, 'import-columns-he');
  await dialog().locator('button', { hasText: 'הבא' }).click();

  // The unreadable row is named with its column; the duplicates stand beside the card on file.
  await dialog().locator('.import-refused').waitFor();
  assert.match(await dialog().locator('.import-refused li').first().textContent(), /שורה 5, עמודה „\u2068ת\. לידה\u2069”: .*31\/02\/1998/);
  const byPhone = dialog().locator('.import-dup[data-row="2"]');
  assert.match(await byPhone.textContent(), /אותו טלפון/);
  assert.match(await byPhone.locator('.import-dup-existing').textContent(), /050-1234567/);
  const repeated = dialog().locator('.import-dup[data-row="4"]');
  assert.match(await repeated.textContent(), /3/);
  await byPhone.locator('select').selectOption('fill');
  await screenshot(page, 'import-review-he');
  await dialog().locator('.modal-actions').getByRole('button', { name: 'ייבוא', exact: true }).click();

  await dialog().locator('.import-summary').waitFor();
  const count = async (name) => Number(await dialog().locator(`[data-count="${name}"]`).textContent());
  assert.deepEqual([await count('created'), await count('filled'), await count('skipped'), await count('refused')], [1, 1, 1, 1]);
  await screenshot(page, 'import-summary-he');

  const filled = await callApp(page, 'GetCandidate', existing.id);
  assert.equal(filled.city, 'ירושלים');
  assert.equal(filled.phone, '050-1234567');
  assert.equal(filled.shadchanNotes, 'צבע אהוב: כחול');
  await rows().filter({ hasText: 'רבקה כהן' }).waitFor();
  const rivka = (await callApp(page, 'SearchCandidates', { query: 'רבקה' }))[0];
  assert.equal(rivka.birthDate, '1998-05-01');

  await dialog().locator('button', { hasText: 'ביטול הייבוא' }).click();
  await dialog().locator('.import-note', { hasText: 'הייבוא בוטל' }).waitFor();
  const restored = await callApp(page, 'GetCandidate', existing.id);
  assert.equal(restored.city, '');
  assert.equal(restored.shadchanNotes, '');
  assert.equal((await callApp(page, 'SearchCandidates', { query: 'רבקה' })).length, 0);
  await dialog().locator('.modal-actions button', { hasText: 'סגירה' }).click();
  await rows().filter({ hasText: 'רבקה כהן' }).waitFor({ state: 'detached' });
});

test('the list is exported to the export folder as a workbook', async () => {
  await callApp(page, 'UpsertCandidate', { firstName: 'לאה', lastName: 'שטרן', phone: '054-2222222', references: [] });
  await search();
  await page.locator('button', { hasText: 'ייצוא לגיליון' }).click();
  const exportDialog = page.locator('.modal[aria-label="ייצוא לגיליון"]');
  await exportDialog.locator('input[name=exportWhat]').nth(1).check();
  await exportDialog.locator('.modal-actions button', { hasText: 'ייצוא' }).click();
  await page.locator('.spreadsheet-buttons .export-notice').waitFor();
  const files = (await readdir(exportDir)).filter((f) => f.endsWith('.xlsx'));
  assert.equal(files.length, 1);
  assert.match(await page.locator('.spreadsheet-buttons .export-notice').textContent(), new RegExp(files[0].replace('.', '\\.')));
});
