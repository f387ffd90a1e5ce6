import assert from 'node:assert/strict';
import { open, readFile } from 'node:fs/promises';
import { test } from 'node:test';
import { answerConfirm, callApp, databasePath, endSession, makeHome, screenshot, startSession } from './harness.mjs';

// Pages in the middle of the file (the tables' trees) overwritten, as a failing disk leaves them.
async function damageInnerPages(file) {
  const handle = await open(file, 'r+');
  try {
    await handle.write(Buffer.alloc(4096 * 4, 0x5a), 0, 4096 * 4, 4096 * 3);
  } finally {
    await handle.close();
  }
}

test('a damaged card file is explained, left as it is, and restored from the page', async () => {
  const dirs = await makeHome();
  let session = await startSession({ dirs });
  let page = session.page;
  await page.locator('.version').waitFor();
  for (let i = 0; i < 80; i += 1) {
    await callApp(page, 'UpsertCandidate', {
      firstName: `כרטיס ${i}`,
      lastName: 'לוי',
      gender: i % 2 ? 'female' : 'male',
      shadchanNotes: 'א'.repeat(400),
      references: [],
    });
  }
  await callApp(page, 'CreateBackup');
  // The home stays: the next start meets the file this one wrote.
  await session.browser.close();
  assert.deepEqual(await session.server.stop({ keepHome: true }), { code: 0, signal: null });

  const file = databasePath(dirs);
  await damageInnerPages(file);
  const damaged = await readFile(file);

  session = await startSession({ dirs });
  page = session.page;
  try {
    const screen = page.locator('main.unusable-data');
    await screen.waitFor();
    await screen.locator('h1', { hasText: 'אי אפשר לפתוח את קובץ הכרטיסים' }).waitFor();
    assert.match(await screen.textContent(), /קובץ הכרטיסים פגום/);
    assert.match(await screen.textContent(), /kelvarinth\.db/);
    // The counts on their own: the row's whole text of a backup of 0 cards made at a minute
    // ending in 8 reads "…:480 כרטיסים" too.
    const backup = screen
      .locator('.backup-list li')
      .filter({ has: page.locator('.muted', { hasText: /^80 כרטיסים/ }) });
    await backup.waitFor();
    await screenshot(page, 'damaged-file-he');
    await screen.locator('button', { hasText: 'English' }).click();
    await screen.locator('h1', { hasText: 'The card file cannot be opened' }).waitFor();
    await screenshot(page, 'damaged-file-en');
    assert.deepEqual(await readFile(file), damaged, 'the damaged file was written to');

    await screen
      .locator('.backup-list li')
      .filter({ has: page.locator('.muted', { hasText: /^80 cards/ }) })
      .locator('button', { hasText: 'Restore this backup' })
      .click();
    await answerConfirm(page, true);
    await screen.locator('.backup-line', { hasText: 'was restored' }).waitFor({ timeout: 60_000 });
    await screen.locator('button', { hasText: 'Open the cards' }).click();
    await page.locator('.version').waitFor();
    const cards = await callApp(page, 'SearchCandidates', { query: 'לוי' });
    assert.equal(cards.length, 80);
  } finally {
    await endSession(session);
  }
});
