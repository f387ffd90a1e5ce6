import assert from 'node:assert/strict';
import { test } from 'node:test';
import { answerConfirm, callApp, screenshot, sessionForFile } from './harness.mjs';
import { solidPng } from './png.mjs';

let session;
let page;

sessionForFile((s) => {
  session = s;
  page = s.page;
});

const rows = () => page.locator('.search-table tr.row');
const settings = () => page.locator('.modal[aria-label="הגדרות כלליות"]');
const backupSection = () => settings().locator('.backup-section');

async function openSettings() {
  await page.locator('button[aria-label="הגדרות כלליות"]').click();
  await backupSection().waitFor();
}

async function closeSettings() {
  await settings().locator('.modal-actions button', { hasText: 'ביטול' }).click();
  await settings().waitFor({ state: 'detached' });
}

async function search() {
  await page.locator('.nav-btn', { hasText: 'חיפוש' }).click();
  await page.locator('.filters button.primary').click();
}

test('back up, delete a card, restore, and the card is there again with its photo', async () => {
  const card = (firstName, lastName) => ({ firstName, lastName, gender: 'female', references: [] });
  const kept = await callApp(page, 'UpsertCandidate', card('רחל', 'גבאי'));
  await callApp(page, 'UpsertCandidate', card('לאה', 'שטרן'));
  const png = `data:image/png;base64,${solidPng(8, 8, [200, 30, 30]).toString('base64')}`;
  await callApp(page, 'AddCandidatePhotoBase64', kept.id, 'r.png', png);

  await openSettings();
  // The automatic backup of start-up may still be running; the list fills in when it is written.
  await backupSection().locator('button', { hasText: 'גבה עכשיו' }).click();
  await backupSection().locator('.backup-line', { hasText: 'הגיבוי נשמר' }).waitFor();
  const ours = () => backupSection().locator('.backup-list li', { hasText: 'שני כרטיסים · תמונה אחת' });
  await ours().waitFor();
  assert.doesNotMatch(await backupSection().locator('[data-testid=last-backup]').textContent(), /עדיין אין/);
  await screenshot(page, 'settings-backup-he');
  await closeSettings();

  await search();
  const row = rows().filter({ hasText: 'רחל גבאי' });
  await row.waitFor();
  await row.locator('button.danger').click();
  await answerConfirm(page, true);
  await row.waitFor({ state: 'detached' });

  await openSettings();
  await ours().locator('button', { hasText: 'שחזור…' }).click();
  const questions = [await answerConfirm(page, true)];
  await backupSection().locator('.backup-line', { hasText: 'שוחזר' }).waitFor({ timeout: 60_000 });
  assert.equal(questions.length, 1);
  assert.match(questions[0], /שני כרטיסים, תמונה אחת, 0 שידוכים ו־0 פגישות/);
  assert.match(questions[0], /\d{4}/);
  await closeSettings();

  // The search view was reloaded by the restore itself.
  await rows().filter({ hasText: 'רחל גבאי' }).waitFor();
  const back = await callApp(page, 'SearchCandidates', { query: 'גבאי' });
  assert.equal(back.length, 1);
  const photos = await callApp(page, 'ListCandidatePhotos', back[0].id);
  assert.equal(photos.length, 1);
  // The restored photo shows again: its display copy is made from the restored original.
  const shown = await page.evaluate(async ([id, name]) => {
    const img = new Image();
    img.src = await window.kelvarinth.photos.source(id, 'viewer', name);
    await img.decode();
    const canvas = Object.assign(document.createElement('canvas'), { width: 1, height: 1 });
    canvas.getContext('2d').drawImage(img, 0, 0);
    return [img.naturalWidth, img.naturalHeight, ...canvas.getContext('2d').getImageData(0, 0, 1, 1).data.slice(0, 3)];
  }, [photos[0].id, photos[0].filename]);
  assert.deepEqual(shown.slice(0, 2), [8, 8]);
  assert.ok(Math.abs(shown[2] - 200) < 20 && shown[3] < 60 && shown[4] < 60, String(shown));
});

test('a restore that is declined changes nothing', async () => {
  await openSettings();
  await backupSection().locator('.backup-list li').first().locator('button', { hasText: 'שחזור…' }).click();
  await answerConfirm(page, false);
  await closeSettings();
  assert.equal((await callApp(page, 'SearchCandidates', {})).length, 2);
});
