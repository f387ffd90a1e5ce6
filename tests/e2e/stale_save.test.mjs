import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { callApp, endSession, screenshot, startSession } from './harness.mjs';

let session;
let first;
let second;

before(async () => {
  session = await startSession();
  first = session.page;
  await first.locator('.version').waitFor();
  second = await session.context.newPage();
  second.on('pageerror', (err) => session.pageErrors.push(String(err)));
  await second.goto(session.server.url);
  await second.locator('.version').waitFor();
});

after(async () => {
  await endSession(session);
});

async function openEditor(page, name) {
  await page.locator('.nav-btn', { hasText: 'חיפוש' }).click();
  await page.fill('input[name=query]', name);
  await page.press('input[name=query]', 'Enter');
  await page.locator('.search-table tr.row', { hasText: name }).click();
  await page.locator('.card-view .view-header button', { hasText: 'עריכה' }).click();
  await page.locator('.card-editor input[name=city]').waitFor();
}

const saveButton = (page) => page.locator('.card-editor .view-header button', { hasText: 'שמירה' });

test('two windows edit one card: the later save shows what changed and keeps what was typed', async () => {
  const { id } = await callApp(first, 'UpsertCandidate', { firstName: 'מרים', lastName: 'כץ', city: 'צפת', references: [] });
  await openEditor(first, 'מרים');
  await openEditor(second, 'מרים');

  await first.fill('input[name=city]', 'חיפה');
  await first.fill('input[name=occupation]', 'מורה');
  await saveButton(first).click();
  await first.locator('.card-view h1', { hasText: 'מרים כץ' }).waitFor();

  // The second window changes the city too, and a field nobody else touched.
  await second.fill('input[name=city]', 'אילת');
  await second.fill('input[name=hobbies]', 'שחמט');
  await saveButton(second).click();
  await second.locator('.save-error', { hasText: 'הכרטיס שונה במקום אחר מאז שפתחת אותו' }).waitFor();
  const note = second.locator('.changed-elsewhere-note');
  await note.waitFor();
  assert.match(await note.textContent(), /יישוב/);
  assert.match(await note.textContent(), /עיסוק/);
  assert.equal(await second.inputValue('input[name=city]'), 'אילת', 'the typed city stays');
  assert.equal(await second.inputValue('input[name=hobbies]'), 'שחמט', 'the typed hobby stays');
  assert.equal(await second.inputValue('input[name=occupation]'), 'מורה', 'the other window’s change is shown');
  assert.equal(await second.locator('.field.changed-elsewhere input[name=city]').count(), 1);
  await screenshot(second, 'stale-save-conflict');

  let stored = await callApp(first, 'GetCandidate', id);
  assert.equal(stored.city, 'חיפה', 'the refused save wrote nothing');
  assert.equal(stored.hobbies, '');

  await saveButton(second).click();
  await second.locator('.card-view h1', { hasText: 'מרים כץ' }).waitFor();
  stored = await callApp(first, 'GetCandidate', id);
  assert.equal(stored.city, 'אילת');
  assert.equal(stored.hobbies, 'שחמט');
  assert.equal(stored.occupation, 'מורה', 'what the first window saved is kept');
});

test('a save that changed other fields than the other window goes through and keeps both', async () => {
  const { id } = await callApp(first, 'UpsertCandidate', { firstName: 'נעמה', lastName: 'גל', city: 'צפת', references: [] });
  await openEditor(first, 'נעמה');
  await openEditor(second, 'נעמה');
  await first.locator('.card-editor .view-header button', { hasText: 'הקפאה' }).click();
  await first.locator('.card-editor .view-header button', { hasText: 'ביטול הקפאה' }).waitFor();

  await second.fill('input[name=hobbies]', 'ציור');
  await saveButton(second).click();
  await second.locator('.card-view h1', { hasText: 'נעמה גל' }).waitFor();
  const stored = await callApp(first, 'GetCandidate', id);
  assert.equal(stored.hobbies, 'ציור');
  assert.equal(stored.status, 'frozen', 'a save that did not change the status does not write it back');
});
