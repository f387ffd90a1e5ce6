import assert from 'node:assert/strict';
import { test } from 'node:test';
import { answerConfirm, callApp, screenshot, sessionForFile } from './harness.mjs';
import { solidPng } from './png.mjs';

let session;
let page;

const thisYear = new Date().getFullYear();
// The Hebrew age of someone born on 1 January 2000 is within a year of the Gregorian count.
const expectedAge = thisYear - 2000;

sessionForFile((s) => {
  session = s;
  page = s.page;
});

const nav = (label) => page.locator('.nav-btn', { hasText: label });
const rows = () => page.locator('.search-table tr.row');
const editorButton = (label) => page.locator('.card-editor .view-header button', { hasText: label });
const cardButton = (label) => page.locator('.card-view .view-header button', { hasText: label });

async function runSearch() {
  await page.locator('.filters button.primary').click();
}

async function columnTexts(index) {
  return rows().evaluateAll((trs, i) => trs.map((tr) => tr.children[i].textContent.trim()), index);
}

test('a new card with a Hebrew name, two communities and a birth date', async () => {
  await nav('כרטיס חדש').click();
  await assert.doesNotReject(page.locator('h1', { hasText: 'כרטיס חדש' }).waitFor());
  assert.equal(await editorButton('מחיקת כרטיס').count(), 0);
  assert.equal(await editorButton('הקפאה').count(), 0);
  await page.getByText('שמרו את הכרטיס ואז תוכלו להוסיף תמונות').waitFor();

  await page.fill('input[name=firstName]', 'אסתר');
  await page.fill('input[name=lastName]', 'לוי');
  await page.selectOption('select[name=gender]', 'female');
  await page.fill('input[name=birthDate]', '01/01/2000');
  await page.locator('[data-testid=hebrew-date]', { hasText: "כ״ג בטֵבֵת ה'תש״ס" }).waitFor();
  await page.fill('input[name=phone]', '052-7771234');
  await page.fill('input[name=city]', 'ירושלים');

  const community = page.locator('.field[role=group][aria-label="עדה"]');
  const typed = community.locator('input');
  await typed.fill('ספרדי');
  await typed.press('Enter');
  await typed.fill('תימני');
  await typed.press('Enter');
  assert.deepEqual(await community.locator('.chip').allTextContents(), ['ספרדי', 'תימני']);

  await editorButton('שמירה').click();
  await page.locator('.card-view h1', { hasText: 'אסתר לוי' }).waitFor();
  const stored = await callApp(page, 'SearchCandidates', { query: 'אסתר' });
  assert.equal(stored.length, 1);
  assert.equal(stored[0].community, 'ספרדי, תימני');
  assert.equal(stored[0].gender, 'female');
  assert.equal(stored[0].status, 'active');
});

test('found by a part of the phone number, then by gender and Hebrew age', async () => {
  // Other cards, seeded directly: the filters must have something to leave out.
  const seeds = [
    { firstName: 'רחל', lastName: 'אברהם', gender: 'female', birthDate: `${thisYear - 50}-03-01`, city: 'חיפה', phone: '03-5550000' },
    { firstName: 'דוד', lastName: 'מזרחי', gender: 'male', birthDate: '2001-05-05', phone: '054-1112222' },
    { firstName: 'נועה', lastName: 'ביטון', gender: 'female', birthDate: '', phone: '' },
  ];
  for (const c of seeds) await callApp(page, 'UpsertCandidate', { ...c, references: [] });

  await nav('חיפוש').click();
  await page.fill('input[name=query]', '7771');
  await page.press('input[name=query]', 'Enter');
  await page.locator('.results-line', { hasText: 'תוצאה אחת' }).waitFor();
  assert.deepEqual(await columnTexts(0), ['אסתר לוי']);

  await page.fill('input[name=query]', '');
  await page.selectOption('select[name=gender]', 'female');
  await page.fill('input[name=ageMin]', String(expectedAge - 2));
  await page.fill('input[name=ageMax]', String(expectedAge + 2));
  await runSearch();
  await page.locator('.results-line', { hasText: 'תוצאה אחת' }).waitFor();
  assert.deepEqual(await columnTexts(0), ['אסתר לוי']);
  const age = Number(await rows().first().locator('td').nth(2).textContent());
  assert.ok(Math.abs(age - expectedAge) <= 1, `Hebrew age ${age}`);
});

test('sorted by age both ways, a card without age counting as 0', async () => {
  await page.selectOption('select[name=gender]', '');
  await page.fill('input[name=ageMin]', '');
  await page.fill('input[name=ageMax]', '');
  await runSearch();
  await page.locator('.results-line', { hasText: '4 תוצאות' }).waitFor();

  const ageHeader = page.locator('.search-table th button', { hasText: 'גיל' });
  const ages = async () => (await columnTexts(2)).map((s) => (s === '—' ? 0 : Number(s)));
  // The backend sorts the whole list; the rows are redrawn when its answer comes.
  const sortedAges = async (cmp) => {
    for (let i = 0; i < 50; i++) {
      const now = await ages();
      if (JSON.stringify(now) === JSON.stringify([...now].sort(cmp))) return now;
      await page.waitForTimeout(100);
    }
    return ages();
  };
  await ageHeader.click();
  const up = await sortedAges((a, b) => a - b);
  assert.deepEqual(up, [...up].sort((a, b) => a - b));
  assert.equal(up[0], 0);
  assert.equal(await ageHeader.locator('.sort-marker').textContent(), '▲');
  await ageHeader.click();
  const down = await sortedAges((a, b) => b - a);
  assert.deepEqual(down, [...down].sort((a, b) => b - a));
  assert.equal(await ageHeader.locator('.sort-marker').textContent(), '▼');
});

test('opened, edited, given two photos shown in the viewer, frozen and unfrozen', async () => {
  await rows().filter({ hasText: 'אסתר לוי' }).click();
  await page.locator('.card-view h1', { hasText: 'אסתר לוי' }).waitFor();
  await cardButton('עריכה').click();
  await page.locator('h1', { hasText: 'עריכת כרטיס' }).waitFor();
  await page.fill('input[name=occupation]', 'מורה');
  await editorButton('שמירה').click();
  await page.locator('.card-view .details', { hasText: 'מורה' }).waitFor();

  await cardButton('עריכה').click();
  const id = (await callApp(page, 'SearchCandidates', { query: '7771' }))[0].id;
  await page.setInputFiles('input[name=photos]', [
    { name: 'first.png', mimeType: 'image/png', buffer: solidPng(120, 90, [220, 60, 60]) },
    { name: 'second.png', mimeType: 'image/png', buffer: solidPng(90, 120, [60, 120, 220]) },
  ]);
  await page.locator('.thumb img').nth(1).waitFor();
  assert.equal(await page.locator('.thumb').count(), 2);
  await page.locator('.thumb').first().scrollIntoViewIfNeeded();
  await screenshot(page, 'editor-photos-he');
  const photos = await callApp(page, 'ListCandidatePhotos', id);
  assert.deepEqual(photos.map((p) => p.sortOrder), [0, 1]);

  await page.locator('.thumb img').first().click();
  const counter = page.locator('.lightbox .lb-counter');
  await counter.waitFor();
  assert.equal(await counter.textContent(), '1 / 2');
  await page.keyboard.press('ArrowLeft');
  assert.equal(await counter.textContent(), '2 / 2');
  await page.keyboard.press('ArrowLeft');
  assert.equal(await counter.textContent(), '1 / 2');
  await page.keyboard.press('ArrowRight');
  assert.equal(await counter.textContent(), '2 / 2');
  await screenshot(page, 'viewer-he');
  await page.keyboard.press('Escape');
  await page.locator('.lightbox').waitFor({ state: 'detached' });

  await editorButton('הקפאה').click();
  await editorButton('ביטול הקפאה').waitFor();
  assert.equal((await callApp(page, 'GetCandidate', id)).status, 'frozen');
  await editorButton('ביטול הקפאה').click();
  await editorButton('הקפאה').waitFor();
  assert.equal((await callApp(page, 'GetCandidate', id)).status, 'active');
  await screenshot(page, 'editor-he');
});

test('deleted only after the confirm box says yes', async () => {
  await nav('חיפוש').click();
  await runSearch();
  const row = rows().filter({ hasText: 'אסתר לוי' });
  await row.waitFor();
  await screenshot(page, 'search-he');

  await row.locator('button.danger').click();
  const messages = [await answerConfirm(page, false)];
  assert.deepEqual(messages, ['למחוק את הכרטיס לצמיתות מהתוכנה?']);
  assert.equal(await row.count(), 1);
  assert.equal(await page.locator('.card-view').count(), 0, 'the delete button must not open the row');

  await row.locator('button.danger').click();
  await answerConfirm(page, true);
  await row.waitFor({ state: 'detached' });
  assert.equal((await callApp(page, 'SearchCandidates', { query: '7771' })).length, 0);
});

test('English and light are kept across a reload', async () => {
  await page.locator('button[aria-label="הגדרות כלליות"]').click();
  await page.selectOption('.modal select[name=language]', 'en');
  await page.selectOption('.modal select[name=theme]', 'light');
  await page.locator('.modal button', { hasText: 'שמירה' }).click();
  await page.locator('.nav-btn', { hasText: 'Search' }).waitFor();

  await page.reload();
  await page.locator('.version').waitFor();
  const html = page.locator('html');
  assert.equal(await html.getAttribute('dir'), 'ltr');
  assert.equal(await html.getAttribute('lang'), 'en');
  assert.match(await html.getAttribute('class'), /\blight\b/);
  assert.equal(await page.locator('.app-name').textContent(), 'Kelvarinth');
  const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('kelvarinth.settings')));
  assert.deepEqual(stored, { language: 'en', theme: 'light', startView: 'search' });

  await rows().first().waitFor();
  await screenshot(page, 'search-en');
  await nav('New card').click();
  await page.fill('input[name=firstName]', 'Miriam');
  await page.fill('input[name=birthDate]', '12/09/1999');
  await page.locator('[data-testid=hebrew-date]', { hasNotText: '—' }).waitFor();
  await screenshot(page, 'editor-en');
});
