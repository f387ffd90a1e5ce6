// The interface as a new user meets it: the first run, routes back, typing mistakes, failures
// that must say something, and the words of both languages in both themes.
import assert from 'node:assert/strict';
import { mkdir, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { answerConfirm, callApp, screenshot, sessionForFile } from './harness.mjs';

let session;
let page;

sessionForFile((s) => {
  session = s;
  page = s.page;
});

const nav = (label) => page.locator('.nav-btn', { hasText: label });
const editorButton = (label) => page.locator('.card-editor .view-header button', { hasText: label });
const cardButton = (label) => page.locator('.card-view .view-header button', { hasText: label });
const strip = () => page.locator('.error-strip');
const searchView = () => page.locator('.filters');

/** Starts the page afresh in a language and theme, as the settings dialog would leave it. */
async function showIn(language, theme) {
  await page.evaluate(([l, th]) => localStorage.setItem('kelvarinth.settings', JSON.stringify({ language: l, theme: th })), [language, theme]);
  await page.reload();
  await page.locator('.version').waitFor();
}

/** Opens a card from the search table, by name. */
async function openFromSearch(name) {
  await nav(/חיפוש|Search/).click();
  // By the card's own name: a partner's row names it too.
  await page.locator('.search-table tr.row').filter({ has: page.locator('.name', { hasText: name }) }).click();
  await page.locator('.card-view h1', { hasText: name }).waitFor();
}

const answerNextPrompt = (accept) => answerConfirm(page, accept);

test('a first run says what to do with the empty card file, in both languages and themes', async () => {
  for (const [language, theme, title, button] of [
    ['he', 'dark', 'עדיין אין כרטיסים', 'כרטיס חדש'],
    ['en', 'light', 'No cards yet', 'New card'],
    ['he', 'light', 'עדיין אין כרטיסים', 'כרטיס חדש'],
    ['en', 'dark', 'No cards yet', 'New card'],
  ]) {
    await showIn(language, theme);
    const empty = page.locator('[data-testid=empty-card-file]');
    await empty.locator('h2', { hasText: title }).waitFor();
    assert.match(await empty.textContent(), language === 'he' ? /באתר/ : /website/);
    await screenshot(page, `first-run-${language}-${theme}`);

    // The sync settings take an access key, and show no placeholder address of a build without one.
    await page.locator('.header-end button[aria-label]').last().click();
    const settings = page.locator('.modal');
    await settings.locator('input[name=syncKey]').waitFor();
    assert.equal(await settings.locator('input[name=syncKey]').getAttribute('type'), 'password');
    await settings.locator('[data-testid=no-sync-service]').waitFor();
    assert.equal(await settings.locator('input[name=syncUrl]').count(), 0);
    await screenshot(page, `first-run-settings-${language}-${theme}`);
    await page.keyboard.press('Escape');
    await settings.waitFor({ state: 'detached' });

    await empty.locator('button', { hasText: button }).click();
    await page.locator('.card-editor h1', { hasText: button }).waitFor();
    await editorButton(language === 'he' ? 'ביטול' : 'Cancel').click();
    await empty.waitFor();
  }
  await showIn('he', 'dark');
});

test('Cancel goes back to the view the editor was opened from', async () => {
  const stored = await callApp(page, 'UpsertCandidate', { firstName: 'נועה', lastName: 'ברק', gender: 'female', birthDate: '1996-05-05', references: [] });
  await nav('חיפוש').click();
  await searchView().waitFor();

  // Search, then New card, then Cancel: the search again, not the last card opened.
  await openFromSearch('נועה ברק');
  await nav('חיפוש').click();
  await nav('כרטיס חדש').click();
  await editorButton('ביטול').click();
  await searchView().waitFor();
  assert.equal(await page.locator('.card-view').count(), 0);

  // A card, then its editor, then Cancel: the card.
  await openFromSearch('נועה ברק');
  await cardButton('עריכה').click();
  await editorButton('ביטול').click();
  await page.locator('.card-view h1', { hasText: 'נועה ברק' }).waitFor();
  assert.ok(stored.id > 0);
});

test('declining the leave prompt after a duplicate link leaves everything as it was', async () => {
  await callApp(page, 'UpsertCandidate', { firstName: 'אליהו', lastName: 'שמש', gender: 'male', phone: '050-7654321', references: [] });
  await openFromSearch('נועה ברק');
  await nav('כרטיס חדש').click();
  await page.fill('.card-editor input[name=phone]', '050-7654321');
  const link = page.locator('.duplicate-warning button.link', { hasText: 'אליהו שמש' });
  await link.waitFor();

  const asked = answerNextPrompt(false);
  await link.click();
  assert.match(await asked, /שינויים/);
  await page.locator('.card-editor h1', { hasText: 'כרטיס חדש' }).waitFor();
  assert.equal(await page.inputValue('.card-editor input[name=phone]'), '050-7654321');

  // Letting the typing go now returns to the card that was open before, unchanged.
  const discarded = answerNextPrompt(true);
  await editorButton('ביטול').click();
  await discarded;
  await page.locator('.card-view h1', { hasText: 'נועה ברק' }).waitFor();
});

test('an impossible birth date is marked where it is typed, counts as a change and is never saved', async () => {
  await openFromSearch('נועה ברק');
  await cardButton('עריכה').click();
  const birth = page.locator('.card-editor input[name=birthDate]');
  await birth.fill('31/02/1993');
  await birth.press('Tab');
  assert.equal(await birth.getAttribute('aria-invalid'), 'true');
  const border = await birth.evaluate((el) => getComputedStyle(el).borderTopColor);
  const plain = await page.locator('.card-editor input[name=firstName]').evaluate((el) => getComputedStyle(el).borderTopColor);
  assert.notEqual(border, plain, 'the impossible date has a border of its own');
  const reason = page.locator('.card-editor .field-error');
  assert.match(await reason.textContent(), /התאריך הזה אינו קיים/);
  assert.equal(await birth.getAttribute('aria-describedby'), await reason.getAttribute('id'));
  await screenshot(page, 'invalid-date-he-dark');

  // Save is refused and says why.
  await editorButton('שמירה').click();
  await page.locator('.card-editor [role=alert]', { hasText: 'תקנו קודם את השדות המסומנים באדום' }).waitFor();
  assert.equal((await callApp(page, 'SearchCandidates', { query: 'נועה' }))[0].birthDate, '1996-05-05');

  // Leaving asks, although the card itself holds the old date.
  const asked = answerNextPrompt(false);
  await editorButton('ביטול').click();
  assert.match(await asked, /שינויים/);
  await page.locator('.card-editor').waitFor();

  await birth.fill('28/02/1997');
  assert.equal(await page.locator('.card-editor .field-error').count(), 0);
  await editorButton('שמירה').click();
  await page.locator('.card-view h1', { hasText: 'נועה ברק' }).waitFor();
  assert.equal((await callApp(page, 'SearchCandidates', { query: 'נועה' }))[0].birthDate, '1997-02-28');

  await showIn('en', 'light');
  await openFromSearch('נועה ברק');
  await cardButton('Edit').click();
  await birth.fill('31/02/1993');
  await birth.press('Tab');
  assert.match(await page.locator('.card-editor .field-error').textContent(), /This date does not exist/);
  await screenshot(page, 'invalid-date-en-light');
  const leave = answerNextPrompt(true);
  await editorButton('Cancel').click();
  await leave;
  await showIn('he', 'dark');
});

test('a meeting at "31/02/2026 25:00" is refused with a sentence, not saved without a date', async () => {
  const man = await callApp(page, 'UpsertCandidate', { firstName: 'אהרן', lastName: 'גל', gender: 'male', birthDate: '1994-01-01', references: [] });
  await openFromSearch('אהרן גל');
  await page.locator('.suggestions-table tbody tr', { hasText: 'נועה ברק' }).click();
  await page.locator('.suggestions .actions.under button', { hasText: 'ניהול פגישות' }).click();
  const editor = page.locator('.meeting-editor');
  await editor.waitFor();
  await editor.locator('input[name=title]').fill('פגישה');
  await editor.locator('input[name=whenDate]').fill('31/02/2026');
  await editor.locator('input[name=whenTime]').fill('25:00');
  await editor.locator('button', { hasText: 'שמירת פגישה' }).click();
  await editor.locator('[role=alert]', { hasText: 'תקנו קודם' }).waitFor();
  assert.equal(await editor.locator('.field-error').count(), 2);
  await screenshot(page, 'invalid-meeting-he-dark');
  const pair = (await callApp(page, 'ListActivePairs')).find((p) => p.candidateAId === man.id || p.candidateBId === man.id);
  assert.deepEqual(await callApp(page, 'ListMeetings', pair.id), []);

  await editor.locator('input[name=whenDate]').fill('28/02/2026');
  await editor.locator('input[name=whenTime]').fill('20:00');
  await editor.locator('button', { hasText: 'שמירת פגישה' }).click();
  await page.locator('.meetings-table tbody tr').first().waitFor();
  assert.equal((await callApp(page, 'ListMeetings', pair.id)).length, 1);
});

test('a partner or a card deleted meanwhile is reported, not passed over in silence', async () => {
  const woman = await callApp(page, 'UpsertCandidate', { firstName: 'תמר', lastName: 'רון', gender: 'female', birthDate: '1997-03-03', references: [] });
  const man = await callApp(page, 'UpsertCandidate', { firstName: 'יונתן', lastName: 'רון', gender: 'male', birthDate: '1995-03-03', references: [] });
  await openFromSearch('יונתן רון');
  await page.locator('.suggestions-table tbody tr', { hasText: 'תמר רון' }).click();
  await callApp(page, 'DeleteCandidate', woman.id);
  await page.locator('.suggestions .actions.under button', { hasText: 'הראה התאמה' }).click();
  await strip().locator('.error-text', { hasText: 'הרשומה לא נמצאה' }).waitFor();
  assert.equal(await page.locator('.card-view').count(), 1);

  await callApp(page, 'DeleteCandidate', man.id);
  await cardButton('הקפאה').click();
  await strip().locator('.error-text', { hasText: 'הרשומה לא נמצאה' }).waitFor();
  await screenshot(page, 'deleted-meanwhile-he-dark');
});

test('a file with a PNG signature and nothing behind it is refused before it is sent', async () => {
  await openFromSearch('נועה ברק');
  await cardButton('עריכה').click();
  const broken = Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), Buffer.from('not really an image at all')]);
  await page.locator('.card-editor input[type=file]').setInputFiles({ name: 'broken.png', mimeType: 'image/png', buffer: broken });
  await page.locator('.uploads .upload.refused', { hasText: 'פגום ואי אפשר להציג אותו' }).waitFor();
  assert.deepEqual((await callApp(page, 'GetCandidate', (await callApp(page, 'SearchCandidates', { query: 'נועה' }))[0].id)).photos ?? [], []);
  await editorButton('ביטול').click();
});

test('backup failures are said in the interface language, the system\'s words behind "details"', async () => {
  const exports = path.join(session.server.dirs.config, 'kelvarinth', 'exports');
  for (const [language, missing, unreadable, details] of [
    ['he', 'לא נמצא קובץ גיבוי בתיקיית הייצוא', 'לא ניתן לקרוא את קובץ הגיבוי', 'פרטים'],
    ['en', 'No backup file was found in the export folder', 'The backup file cannot be read', 'Details'],
  ]) {
    await rm(exports, { recursive: true, force: true });
    await showIn(language, language === 'he' ? 'light' : 'dark');
    await page.locator('.header-end button[aria-label]').last().click();
    const section = page.locator('.modal .backup-section');
    const restore = section.locator('.backup-actions button').nth(2);
    const line = section.locator('.backup-line');

    await restore.click();
    await line.locator('.backend-text', { hasText: missing }).waitFor();
    assert.ok((await line.textContent()).includes(exports));

    await mkdir(exports, { recursive: true });
    await writeFile(path.join(exports, 'old.zip'), 'PK but not really a zip archive');
    await restore.click();
    await line.locator('.backend-text', { hasText: unreadable }).waitFor();
    assert.equal(await line.locator('.message-details').count(), 0);
    await line.locator('button.details-toggle', { hasText: details }).click();
    assert.match(await line.locator('.message-details').textContent(), /^not a readable backup \(/);
    await screenshot(page, `backup-unreadable-${language}`);
    await page.keyboard.press('Escape');
  }
  await showIn('he', 'dark');
});

test('"System" follows the system while the page runs', async () => {
  await showIn('he', 'system');
  const themeClass = () => page.evaluate(() => (document.documentElement.classList.contains('light') ? 'light' : 'dark'));
  await page.emulateMedia({ colorScheme: 'light' });
  await page.waitForFunction(() => document.documentElement.classList.contains('light'));
  await page.emulateMedia({ colorScheme: 'dark' });
  await page.waitForFunction(() => document.documentElement.classList.contains('dark'));
  assert.equal(await themeClass(), 'dark');
  // A chosen theme stays whatever the system does.
  await showIn('he', 'light');
  await page.emulateMedia({ colorScheme: 'dark' });
  assert.equal(await themeClass(), 'light');
  await showIn('he', 'dark');
});

test('English shows English rejection reasons; Hebrew names a chip\'s button in Hebrew', async () => {
  await showIn('en', 'dark');
  await openFromSearch('אהרן גל');
  await page.locator('.suggestions-table tbody tr', { hasText: 'נועה ברק' }).click();
  await page.locator('.suggestions .actions.under').getByRole('button', { name: 'Reject match', exact: true }).click();
  const reasons = await page.locator('.modal select[name=reason] option').allTextContents();
  assert.ok(reasons.includes('Age gap'), reasons.join());
  assert.deepEqual(reasons.filter((r) => /[\u0590-\u05ff]/.test(r)), []);
  await screenshot(page, 'reject-reasons-en-dark');
  await page.keyboard.press('Escape');

  await showIn('he', 'dark');
  await openFromSearch('נועה ברק');
  await cardButton('עריכה').click();
  const community = page.locator('.field[role=group][aria-label="עדה"] input');
  await community.fill('ספרדי');
  await community.press('Enter');
  assert.equal(await page.locator('.chip button').first().getAttribute('aria-label'), 'הסרת ספרדי');
  const leave = answerNextPrompt(true);
  await editorButton('ביטול').click();
  await leave;
});
