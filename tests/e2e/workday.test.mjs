// A matchmaker's working day: edits that are not lost, photos that say what happened to them,
// actions that show they are working and cannot run twice, destructive actions that ask, and
// tables that use the window they are given.
import assert from 'node:assert/strict';
import { mkdtemp, readdir, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { callApp, databasePath, endSession, screenshot, startSession, answerConfirm } from './harness.mjs';
import { solidPng } from './png.mjs';

let session;
let page;
let exportDir;
const ids = {};

const LONG_NAME = 'אלישבע־תהילה בת־שבע';
const LONG_SURNAME = 'רוזנבלום־פרידמן־הכהן־שטיינברג';

before(async () => {
  exportDir = await mkdtemp(path.join(tmpdir(), 'kelvarinth-exports-'));
  session = await startSession({ serverArgs: ['--export-dir', exportDir] });
  page = session.page;
  await page.locator('.version').waitFor();
  ids.man = (await callApp(page, 'UpsertCandidate', {
    firstName: 'משה', lastName: 'פרידמן', gender: 'male', birthDate: '1995-03-10', city: 'ירושלים', references: [],
  })).id;
  ids.long = (await callApp(page, 'UpsertCandidate', {
    firstName: LONG_NAME, lastName: LONG_SURNAME, gender: 'female', birthDate: '1997-06-01', city: 'בני ברק', references: [],
  })).id;
  // Enough women inside his age window to need scrolling in both tables.
  for (let i = 0; i < 40; i++) {
    await callApp(page, 'UpsertCandidate', {
      firstName: `חנה ${i + 1}`, lastName: 'כהן', gender: 'female', birthDate: `${1994 + (i % 6)}-0${1 + (i % 9)}-15`,
      city: 'אלעד', references: [],
    });
  }
});

after(async () => {
  await endSession(session);
  if (exportDir) await rm(exportDir, { recursive: true, force: true });
});

const nav = (label) => page.locator('.nav-btn', { hasText: label });
// By the whole label: "ביטול" (Cancel) is also the start of "ביטול הקפאה" (Unfreeze).
const exactly = (label) => new RegExp(`^\\s*${label}\\s*$`);
const editorButton = (label) => page.locator('.card-editor .view-header button', { hasText: exactly(label) });
const cardButton = (label) => page.locator('.card-view .view-header button', { hasText: exactly(label) });
const searchRow = (name) => page.locator('.search-table tr.row', { hasText: name });

/** Answers the next confirm dialog and returns its message. */
function answerNext(accept) {
  return answerConfirm(page, accept);
}

/** Searches for `text` (the table is virtual: a row far down the list is not in the page). */
async function searchFor(text) {
  await nav('חיפוש').click();
  await page.fill('input[name=query]', text);
  await page.press('input[name=query]', 'Enter');
}

async function openCard(name) {
  // The search matches one field at a time: the first name finds the card.
  await searchFor(name.split(' ')[0]);
  await searchRow(name).first().click();
  await page.locator('.card-view h1', { hasText: name }).waitFor();
}

const DISCARD = 'יש בכרטיס שינויים שלא נשמרו. לצאת בלי לשמור אותם?';

test('leaving the editor with unsaved work asks first and keeps the work when the user stays', async () => {
  await nav('כרטיס חדש').click();
  await page.fill('input[name=firstName]', 'טובה');
  // Each way out of the editor asks: the header, Cancel, and "New card" again.
  for (const leave of [() => nav('חיפוש').click(), () => editorButton('ביטול').click(), () => nav('כרטיס חדש').click()]) {
    const asked = answerNext(false);
    await leave();
    assert.equal(await asked, DISCARD);
    assert.equal(await page.inputValue('input[name=firstName]'), 'טובה');
    assert.equal(await page.locator('.card-editor').count(), 1);
  }
  const asked = answerNext(true);
  await nav('חיפוש').click();
  assert.equal(await asked, DISCARD);
  await page.locator('.search-table').waitFor();
  assert.equal((await callApp(page, 'SearchCandidates', { query: 'טובה' })).length, 0);

  // Nothing typed: nothing to ask.
  await nav('כרטיס חדש').click();
  await nav('חיפוש').click();
  await page.locator('.search-table').waitFor();
});

test('freezing from the editor keeps what was typed; an empty reference row is not saved', async () => {
  await openCard('משה פרידמן');
  await cardButton('עריכה').click();
  await page.fill('input[name=occupation]', 'אברך');
  await page.locator('.card-editor button', { hasText: 'הוספת ממליץ' }).click();
  await editorButton('הקפאה').click();
  await editorButton('ביטול הקפאה').waitFor();
  assert.equal(await page.inputValue('input[name=occupation]'), 'אברך');
  assert.equal((await callApp(page, 'GetCandidate', ids.man)).status, 'frozen');

  // The Save button stays in view at the bottom of the nine sections.
  await page.locator('.app-main').evaluate((el) => el.scrollTo(0, el.scrollHeight));
  const save = editorButton('שמירה');
  const box = await save.boundingBox();
  const viewport = page.viewportSize();
  assert.ok(box && box.y >= 0 && box.y + box.height <= viewport.height, `Save is on screen: ${JSON.stringify(box)}`);
  await screenshot(page, 'editor-bottom-he');

  await save.click();
  await page.locator('.card-view .details', { hasText: 'אברך' }).waitFor();
  const stored = await callApp(page, 'GetCandidate', ids.man);
  assert.equal(stored.status, 'frozen', 'saving does not undo the freeze');
  assert.deepEqual(stored.references, []);
  await cardButton('ביטול הקפאה').click();
  await cardButton('הקפאה').waitFor();
});

test('photos are checked before upload, each file says what happened, and a broken one shows a tile', async () => {
  await openCard('משה פרידמן');
  await cardButton('עריכה').click();
  const big = Buffer.alloc(8 * 1024 * 1024 + 1);
  solidPng(4, 4, [0, 0, 0]).copy(big);
  await page.setInputFiles('input[name=photos]', [
    { name: 'big.png', mimeType: 'image/png', buffer: big },
    { name: 'notes.jpg', mimeType: 'image/jpeg', buffer: Buffer.from('not a photo at all') },
    { name: 'good.png', mimeType: 'image/png', buffer: solidPng(40, 40, [200, 100, 50]) },
  ]);
  await page.locator('.thumb img').first().waitFor();
  const refused = page.locator('.uploads .upload.refused');
  assert.deepEqual((await refused.allTextContents()).map((s) => s.trim()), [
    'big.png — גדול מ־8MB ולא נוסף',
    'notes.jpg — אינו תמונה (JPEG,\u200f PNG,\u200f WebP או GIF) ולא נוסף',
  ]);
  const photos = await callApp(page, 'ListCandidatePhotos', ids.man);
  assert.deepEqual(photos.map((p) => p.filename.endsWith('.png')), [true]);

  // The backend's own refusal is shown with the file's name: here the card is gone.
  const gone = (await callApp(page, 'UpsertCandidate', { firstName: 'זמני', lastName: 'מחיקה', gender: 'male', references: [] })).id;
  await nav('חיפוש').click();
  await openCard('זמני מחיקה');
  await cardButton('עריכה').click();
  await callApp(page, 'DeleteCandidate', gone);
  await page.setInputFiles('input[name=photos]', [{ name: 'late.png', mimeType: 'image/png', buffer: solidPng(8, 8, [1, 2, 3]) }]);
  const late = page.locator('.uploads .upload.refused', { hasText: 'late.png' });
  await late.waitFor();
  assert.ok((await late.textContent()).trim().length > 'late.png — '.length, await late.textContent());
  await nav('חיפוש').click();

  // A stored photo whose file no longer decodes becomes a placeholder tile.
  const photoDir = path.join(path.dirname(databasePath(session.server.dirs)), 'photos', String(ids.man));
  const [file] = (await readdir(photoDir)).filter((name) => name !== 'display');
  await writeFile(path.join(photoDir, file), 'garbage');
  // Its display copies were made while it was whole; without them it is made again and fails.
  await rm(path.join(photoDir, 'display'), { recursive: true, force: true });
  await openCard('משה פרידמן');
  await cardButton('עריכה').click();
  const tile = page.locator('.thumb .photo-missing');
  await tile.waitFor();
  assert.equal(await page.locator('.thumb img').count(), 0);
  await screenshot(page, 'editor-broken-photo-he');

  // Deleting a photo asks first.
  let asked = answerNext(false);
  await page.locator('.thumb-del').click();
  assert.equal(await asked, 'למחוק את התמונה?');
  assert.equal(await page.locator('.thumb').count(), 1);
  asked = answerNext(true);
  await page.locator('.thumb-del').click();
  await asked;
  await page.locator('.thumb').waitFor({ state: 'detached' });
  await editorButton('ביטול').click();
});

test('a double click saves a new card once', async () => {
  await nav('כרטיס חדש').click();
  await page.fill('input[name=firstName]', 'פעם');
  await page.fill('input[name=lastName]', 'אחת');
  await editorButton('שמירה').dblclick();
  await page.locator('.card-view h1', { hasText: 'פעם אחת' }).waitFor();
  assert.equal((await callApp(page, 'SearchCandidates', { query: 'פעם' })).length, 1);
});

test('an export says where the file went and opens it only when asked', async () => {
  await openCard('משה פרידמן');
  await cardButton('ייצוא PDF').click();
  const notice = page.locator('.card-view .export-notice');
  await notice.waitFor();
  const written = await notice.locator('.path').textContent();
  assert.equal(path.dirname(written), exportDir);
  assert.ok(!session.server.stderr().includes(`open: ${written}`));
  await notice.locator('button', { hasText: 'פתיחת הקובץ' }).click();
  for (let i = 0; i < 100 && !session.server.stderr().includes(`open: ${written}`); i++) await new Promise((r) => setTimeout(r, 100));
  assert.ok(session.server.stderr().includes(`open: ${written}`));
});

test('suggestion settings take effect on Apply only', async () => {
  await openCard('משה פרידמן');
  const rows = page.locator('.suggestions-table tbody tr');
  await rows.first().waitFor();
  const before = await rows.count();
  // He was born in March 1995: zero years younger leaves out everyone born after him.
  await page.fill('input[name=customAgeMinDelta]', '0');
  await page.locator('.suggestions button', { hasText: 'רענון הצעות' }).click();
  await page.waitForTimeout(300);
  assert.equal(await rows.count(), before, 'a refresh uses the applied settings');
  await page.locator('.options-bar button', { hasText: 'החל' }).click();
  await page.waitForFunction((n) => document.querySelectorAll('.suggestions-table tbody tr').length < n, before);
  await page.fill('input[name=customAgeMinDelta]', '');
  await page.locator('.options-bar button', { hasText: 'החל' }).click();
  await page.waitForFunction((n) => document.querySelectorAll('.suggestions-table tbody tr').length === n, before);
});

test('a pair opened from the active matches goes back to them; drop and delete ask', async () => {
  await openCard('משה פרידמן');
  await page.locator('.suggestions-table tbody tr', { hasText: 'חנה 1 ' }).first().click();
  await page.locator('.suggestions .actions.under button', { hasText: 'ניהול פגישות' }).click();
  await page.locator('.meetings-view').waitFor();
  await page.fill('.meeting-editor input[name=title]', 'ראשונה');
  await page.locator('.meeting-editor button', { hasText: 'שמירת פגישה' }).click();
  const meetingRow = page.locator('.meetings-table tbody tr');
  await meetingRow.waitFor();

  let asked = answerNext(false);
  await meetingRow.locator('button', { hasText: 'מחיקה' }).click();
  assert.equal(await asked, 'למחוק את הפגישה?');
  assert.equal(await meetingRow.count(), 1);

  await nav('שידוכים פעילים').click();
  await page.locator('.active-table tbody tr').click();
  await page.locator('.meetings-view').waitFor();
  await page.locator('.meetings-view button', { hasText: 'חזרה' }).click();
  await page.locator('.active-table').waitFor();

  await page.locator('.active-table tbody tr').click();
  asked = answerNext(false);
  await page.locator('.meetings-view .actions button', { hasText: 'מחיקת שידוך' }).click();
  assert.equal(await asked, 'למחוק את השידוך? שני המועמדים יהיו פנויים שוב.');
  assert.equal((await callApp(page, 'ListActivePairs')).length, 1);
  asked = answerNext(true);
  await page.locator('.meetings-view .actions button', { hasText: 'מחיקת שידוך' }).click();
  await asked;
  await page.locator('.search-table').waitFor();
  assert.deepEqual(await callApp(page, 'ListActivePairs'), []);
});

/** Where the table's scroll area ends, and whether anything but the table scrolls. */
function layout(selector) {
  return page.evaluate((sel) => {
    const scroller = document.querySelector(sel);
    const main = document.querySelector('.app-main');
    const r = scroller.getBoundingClientRect();
    return {
      top: r.top,
      bottom: r.bottom,
      height: r.height,
      scrolls: scroller.scrollHeight > scroller.clientHeight,
      mainScrolls: main.scrollHeight > main.clientHeight + 1,
      window: window.innerHeight,
    };
  }, selector);
}

for (const [width, height] of [[960, 640], [1920, 1080]]) {
  test(`at ${width}x${height} the tables fill the window and keep their header in view`, async () => {
    await page.setViewportSize({ width, height });
    await searchFor('');
    await searchRow('חנה 1 ').first().waitFor();
    const search = await layout('.search-view .table-scroll');
    assert.ok(search.scrolls, 'forty rows need scrolling');
    assert.equal(search.mainScrolls, false, 'only the table scrolls');
    assert.ok(search.bottom <= search.window && search.bottom > search.window - 140, JSON.stringify(search));

    await page.locator('.search-view .table-scroll').evaluate((el) => el.scrollTo(0, el.scrollHeight / 2));
    const header = await page.locator('.search-table thead th').first().boundingBox();
    assert.ok(Math.abs(header.y - search.top) < 3, 'the header stays at the top of the scroll area');

    // A long name ends with an ellipsis, carries the whole name as its title and shows it on hover.
    await searchFor('אלישבע');
    const name = searchRow(LONG_NAME).locator('.name');
    await name.scrollIntoViewIfNeeded();
    assert.equal(await name.getAttribute('title'), `${LONG_NAME} ${LONG_SURNAME}`);
    if (width === 960) assert.ok(await name.evaluate((el) => el.scrollWidth > el.clientWidth), 'the name is cut');
    await screenshot(page, `search-${width}x${height}`);
    await searchRow(LONG_NAME).hover();
    assert.ok(await name.evaluate((el) => el.scrollWidth <= el.clientWidth + 1), 'the whole name shows on hover');
    await screenshot(page, `search-hover-${width}x${height}`);

    await openCard('משה פרידמן');
    await page.locator('.suggestions-table tbody tr').first().waitFor();
    const suggestions = await layout('.card-view .suggestions .table-scroll');
    assert.ok(suggestions.scrolls, JSON.stringify(suggestions));
    assert.equal(suggestions.mainScrolls, false, 'only the table scrolls');
    await screenshot(page, `card-${width}x${height}`);
  });
}
