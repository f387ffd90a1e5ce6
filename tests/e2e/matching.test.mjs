import assert from 'node:assert/strict';
import { mkdtemp, readdir, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { callApp, endSession, screenshot, startSession, answerConfirm } from './harness.mjs';
import { solidPng } from './png.mjs';

// A man, three women inside his age window, one outside it, one frozen and another man.
const MAN = {
  firstName: 'דוד',
  lastName: 'כהן',
  gender: 'male',
  birthDate: '1995-03-10',
  city: 'ירושלים',
  community: 'אשכנזי',
  kehillah: 'ליטאי',
  religiosity: 'חרדי',
  phone: '052-1234567',
  occupation: 'אברך',
  education: 'ישיבה גדולה',
  heightCm: 178,
  style: 'חרדי ליטאי',
  shadchanNotes: 'בחור רציני\nמחפש בית של תורה',
  privateNotes: 'האמא מעדיפה ירושלים',
  references: [{ name: 'הרב שלום', phone: '02-5551234', note: 'ראש הישיבה' }],
};
const WOMEN = [
  { firstName: 'שרה', lastName: 'לוי', birthDate: '1997-06-01', city: 'ירושלים', community: 'אשכנזי ', religiosity: 'חרדי', heightCm: 165 },
  { firstName: 'רבקה', lastName: 'מזרחי', birthDate: '1999-02-14', city: 'בני ברק', community: 'ספרדי' },
  { firstName: 'מרים', lastName: 'אברהם', birthDate: '2001-09-20', city: 'אלעד', community: 'תימני' },
  { firstName: 'לאה', lastName: 'פרץ', birthDate: '1988-01-01', city: 'חיפה', community: 'אשכנזי' },
  { firstName: 'דינה', lastName: 'שטרן', birthDate: '1998-04-04', city: 'ירושלים', community: 'אשכנזי', status: 'frozen' },
];
const OTHER_MAN = { firstName: 'יוסף', lastName: 'גבאי', gender: 'male', birthDate: '1996-01-01' };

let session;
let page;
let exportDir;
const ids = {};

before(async () => {
  exportDir = await mkdtemp(path.join(tmpdir(), 'kelvarinth-exports-'));
  session = await startSession({ serverArgs: ['--export-dir', exportDir] });
  page = session.page;
  await page.locator('.version').waitFor();
  ids.man = (await callApp(page, 'UpsertCandidate', MAN)).id;
  await callApp(page, 'AddCandidatePhotoBase64', ids.man, 'david.png', solidPng(60, 80, [40, 90, 160]).toString('base64'));
  for (const w of WOMEN) {
    const stored = await callApp(page, 'UpsertCandidate', { gender: 'female', references: [], ...w });
    ids[w.firstName] = stored.id;
  }
  await callApp(page, 'UpsertCandidate', { ...OTHER_MAN, references: [] });
});

after(async () => {
  await endSession(session);
  if (exportDir) await rm(exportDir, { recursive: true, force: true });
});

const nav = (label) => page.locator('.nav-btn', { hasText: label });
// By the name itself: a partner's row also carries this name under "↔".
const searchRow = (name) =>
  page.locator('.search-table tr.row').filter({ has: page.locator('.name-cell .name', { hasText: new RegExp(`^${name}$`) }) });
const suggestionRows = () => page.locator('.suggestions-table tbody tr');
const suggestionRow = (name) => suggestionRows().filter({ hasText: name });
const underTable = (label) => page.locator('.suggestions .actions.under button', { hasText: label });
const meetingRows = () => page.locator('.meetings-table tbody tr');

async function search() {
  await nav('חיפוש').click();
  await page.locator('.results-line').waitFor();
}

/** The status badge of a card in the search table, after a fresh search. */
async function searchStatus(name) {
  await search();
  return (await searchRow(name).locator('.badge').textContent()).trim();
}

async function openManCard() {
  await search();
  await searchRow('דוד כהן').click();
  await page.locator('.card-view h1', { hasText: 'דוד כהן' }).waitFor();
  await suggestionRows().first().waitFor();
}

test("a man's card shows his details and the women within his age window", async () => {
  await openManCard();
  const header = page.locator('.card-view .view-header');
  assert.match(await header.textContent(), /בן · גיל \d+ · .+ · ירושלים · אשכנזי · ליטאי/);
  assert.match(await header.textContent(), /סטטוס:\s*פעיל/);
  const details = page.locator('.card-view .details');
  for (const text of ['052-1234567', 'אברך', 'ישיבה גדולה', '178 ס״מ', 'חרדי ליטאי', 'הרב שלום', '02-5551234', 'ראש הישיבה']) {
    assert.ok((await details.textContent()).includes(text), `details show ${text}`);
  }
  // Line breaks of the notes are kept.
  assert.equal(await details.locator('.pre').first().innerText(), 'בחור רציני\nמחפש בית של תורה');
  assert.equal(await details.locator('.pre.private').innerText(), 'האמא מעדיפה ירושלים');
  await details.locator('img.thumb80').waitFor();  // the tile arrives by its address
  assert.equal(await details.locator('img.thumb80').count(), 1);

  const names = (await suggestionRows().locator('td:nth-child(2)').allTextContents()).sort();
  assert.deepEqual(names, ['מרים אברהם', 'רבקה מזרחי', 'שרה לוי']);
  assert.equal(await page.locator('.suggestions .count').textContent(), '3 הצעות');

  // Nothing is selected yet, so only the buttons that need no partner are usable.
  for (const label of ['הראה התאמה', 'ניהול פגישות', 'דחה שידוך', 'ביטול דחייה']) {
    assert.equal(await underTable(label).isDisabled(), true, `${label} disabled without a selection`);
  }
  await suggestionRow('שרה לוי').click();
  assert.equal(await suggestionRow('שרה לוי').locator('input[type=radio]').isChecked(), true);
  for (const [label, disabled] of [['הראה התאמה', false], ['ניהול פגישות', false], ['דחה שידוך', false], ['ביטול דחייה', true]]) {
    assert.equal(await underTable(label).isDisabled(), disabled, label);
  }
  await screenshot(page, 'card-he');
});

test('the options bar narrows the window and "Apply" reloads it', async () => {
  // Five years: Rivka is three or four years younger on any day of the year, Miriam six or seven.
  await page.fill('input[name=customAgeMinDelta]', '5');
  await page.locator('.options-bar button', { hasText: 'החל' }).click();
  await suggestionRows().filter({ hasText: 'מרים' }).waitFor({ state: 'detached' });
  assert.deepEqual((await suggestionRows().locator('td:nth-child(2)').allTextContents()).sort(), ['רבקה מזרחי', 'שרה לוי']);
  await page.fill('input[name=customAgeMinDelta]', '');
  await page.locator('.options-bar button', { hasText: 'החל' }).click();
  await suggestionRow('מרים אברהם').waitFor();
});

let comparedScore;

test('comparing with one of them shows the score, the photos and the matching rows', async () => {
  await suggestionRow('שרה לוי').click();
  await underTable('הראה התאמה').click();
  const view = page.locator('.compare-view');
  await view.waitFor();
  const scoreText = await view.locator('.score-panel .score').textContent();
  comparedScore = Number(scoreText.replace('%', ''));
  const band = comparedScore >= 75 ? 'score-high' : comparedScore >= 55 ? 'score-mid' : 'score-low';
  assert.match(await view.locator('.score-panel .score').getAttribute('class'), new RegExp(band));

  assert.equal(await view.locator('.compare-table tbody tr').count(), 15);
  const matching = await view.locator('.compare-table tr.match-row').count();
  assert.ok(matching >= 3, `community, town and religiosity match (${matching})`);
  assert.ok((await view.locator('.score-panel').textContent()).includes(`${matching} / 15 שדות תואמים`));
  const edah = view.locator('.compare-table tr', { hasText: 'עדה' });
  assert.match(await edah.getAttribute('class'), /match-row/);
  assert.ok(!(await view.textContent()).includes('האמא מעדיפה'), 'private notes stay out of the comparison');
  await view.locator('.compare-strip img').waitFor();
  assert.equal(await view.locator('.compare-strip img').count(), 1);
  assert.equal(await view.locator('.compare-strip .muted', { hasText: 'אין תמונות' }).count(), 1);
  await screenshot(page, 'compare-he');
});

test('the comparison exports to a PDF that says where it went and opens on request', async () => {
  await page.locator('.compare-view .actions button', { hasText: 'ייצוא PDF' }).click();
  let files = [];
  for (let i = 0; i < 200 && files.length === 0; i++) {
    files = (await readdir(exportDir)).filter((f) => f.endsWith('.pdf'));
    if (files.length === 0) await new Promise((r) => setTimeout(r, 100));
  }
  assert.equal(files.length, 1, 'one PDF in the export folder');
  const written = path.join(exportDir, files[0]);
  const head = await readFile(written);
  assert.equal(head.subarray(0, 5).toString(), '%PDF-');
  const notice = page.locator('.compare-view .export-notice');
  await notice.waitFor();
  assert.equal(await notice.locator('.path').textContent(), written);
  assert.ok(!session.server.stderr().includes(`open: ${written}`), 'nothing is opened before the user asks');
  await notice.locator('button', { hasText: 'פתיחת הקובץ' }).click();
  for (let i = 0; i < 50 && !session.server.stderr().includes(`open: ${written}`); i++) await new Promise((r) => setTimeout(r, 100));
  assert.ok(session.server.stderr().includes(`open: ${written}`), session.server.stderr());
  assert.equal(await page.locator('.error-strip').count(), 0);
});

test("starting meetings from the comparison keeps the comparison's score", async () => {
  await page.locator('.compare-view .actions button', { hasText: 'ניהול פגישות' }).click();
  await page.locator('.meetings-view').waitFor();
  const pairs = await callApp(page, 'ListActivePairs');
  assert.equal(pairs.length, 1);
  assert.equal(pairs[0].status, 'in_meetings');
  assert.equal(pairs[0].score, comparedScore);
  const title = await page.locator('.pair-title').textContent();
  assert.ok(title.includes(`דוד כהן ↔ שרה לוי · ציון ${comparedScore}%`), title);
  assert.ok(title.includes('סטטוס בפגישות'), title);
  assert.equal(await page.locator('.meeting-list').textContent(), 'אין עדיין פגישות');
});

test('two meetings are added and one is edited', async () => {
  const addMeeting = async (title, [date, time], notes) => {
    await page.fill('.meeting-editor input[name=title]', title);
    await page.fill('.meeting-editor input[name=whenDate]', date);
    await page.fill('.meeting-editor input[name=whenTime]', time);
    await page.fill('.meeting-editor textarea[name=body]', notes);
    await page.locator('.meeting-editor button', { hasText: 'שמירת פגישה' }).click();
  };
  await addMeeting('פגישה ראשונה', ['01/05/2024', '20:30'], 'בלובי של המלון');
  await meetingRows().first().waitFor();
  // The editor is reset for the next meeting.
  assert.equal(await page.inputValue('.meeting-editor input[name=title]'), '');
  await addMeeting('פגישה שנייה', ['08/05/2024', '19:00'], '');
  await page.locator('.meeting-list .count', { hasText: 'שתי פגישות' }).waitFor();
  // Newest first.
  const titles = await meetingRows().locator('td:first-child').allTextContents();
  assert.deepEqual(titles.map((s) => s.trim()), ['פגישה שנייה', 'פגישה ראשונה']);

  const pairId = (await callApp(page, 'ListActivePairs'))[0].id;
  const stored = await callApp(page, 'ListMeetings', pairId);
  const first = stored.find((m) => m.title === 'פגישה ראשונה');
  // Jerusalem is three hours ahead of UTC in May.
  assert.equal(first.startAt, '2024-05-01T17:30:00.000Z');
  assert.equal(first.endAt, first.startAt);
  assert.equal(first.color, '#3b82f6');
  assert.equal(first.status, 'planned');
  assert.equal(first.body, 'בלובי של המלון');

  await meetingRows().filter({ hasText: 'פגישה ראשונה' }).locator('button', { hasText: 'עריכה' }).click();
  await page.locator('.meeting-editor h2', { hasText: 'עריכת פגישה' }).waitFor();
  assert.equal(await page.inputValue('.meeting-editor input[name=whenDate]'), '01/05/2024');
  assert.equal(await page.inputValue('.meeting-editor input[name=whenTime]'), '20:30');
  assert.equal(await page.inputValue('.meeting-editor textarea[name=body]'), 'בלובי של המלון');
  await page.fill('.meeting-editor input[name=title]', 'פגישה ראשונה בבית קפה');
  await page.locator('.meeting-editor button', { hasText: 'שמירת פגישה' }).click();
  await meetingRows().filter({ hasText: 'בבית קפה' }).waitFor();
  assert.equal(await meetingRows().count(), 2);
  const edited = (await callApp(page, 'ListMeetings', pairId)).find((m) => m.id === first.id);
  assert.equal(edited.title, 'פגישה ראשונה בבית קפה');
  assert.equal(edited.startAt, first.startAt);
  assert.ok((await meetingRows().filter({ hasText: 'בבית קפה' }).textContent()).includes('20:30'));
  await screenshot(page, 'meetings-he');
});

test('the active list names the pair and opens its meetings', async () => {
  await nav('שידוכים פעילים').click();
  const row = page.locator('.active-table tbody tr');
  await row.first().waitFor();
  assert.equal(await row.count(), 1);
  const cells = await row.locator('td').allTextContents();
  assert.deepEqual(cells.slice(0, 4), ['דוד כהן', 'שרה לוי', `${comparedScore}%`, 'בפגישות']);
  await row.locator('button', { hasText: 'פתיחה' }).click();
  await page.locator('.meetings-view').waitFor();
  assert.equal(await meetingRows().count(), 2);
});

test('"Interested in marriage" makes both cards engaged; dropping frees them', async () => {
  await page.locator('.meetings-view .actions button', { hasText: 'מעוניינים בחתונה' }).click();
  const status = page.locator('.pair-title .pair-status', { hasText: 'נקבעה חתונה' });
  await status.waitFor();
  assert.match(await status.getAttribute('class'), /st-engaged/);
  assert.equal(await searchStatus('דוד כהן'), 'מעוניינים');
  assert.equal(await searchStatus('שרה לוי'), 'מעוניינים');

  await nav('שידוכים פעילים').click();
  await page.locator('.active-table tbody tr').click();
  await page.locator('.meetings-view .actions button', { hasText: 'ירד מהפרק' }).click();
  const asked = [await answerConfirm(page, true)];
  await page.locator('.search-table').waitFor();
  assert.equal(await searchStatus('דוד כהן'), 'פעיל');
  assert.equal(await searchStatus('שרה לוי'), 'פעיל');
  assert.deepEqual(await callApp(page, 'ListActivePairs'), []);
  assert.deepEqual(asked, ['להוריד את השידוך מהפרק? שני המועמדים יהיו פנויים שוב.']);
});

test('another partner is rejected with a reason, shown with its details, and the rejection withdrawn', async () => {
  await openManCard();
  await suggestionRow('מרים אברהם').click();
  await underTable('דחה שידוך').click();
  const dialog = page.locator('.modal[aria-label="דחה שידוך"]');
  await dialog.waitFor();
  const reasons = await dialog.locator('select[name=reason] option').allTextContents();
  assert.equal(reasons.length, 12);
  assert.equal(reasons[0], 'בחרו סיבה');
  await dialog.locator('select[name=reason]').selectOption('פער גיל');
  await dialog.locator('textarea[name=notes]').fill('ההורים ביקשו\nמישהי מבוגרת יותר');
  await dialog.locator('button', { hasText: 'אישור דחייה' }).click();
  await dialog.waitFor({ state: 'detached' });

  const row = suggestionRow('מרים אברהם');
  await row.locator('td', { hasText: 'נפסל' }).waitFor();
  assert.match(await row.locator('td').nth(1).getAttribute('class'), /st-rejected/);
  await row.click();
  const box = page.locator('.rejection-box');
  await box.waitFor();
  assert.ok((await box.textContent()).includes('סיבת הדחייה: פער גיל'));
  assert.equal(await box.locator('.pre').innerText(), 'ההורים ביקשו\nמישהי מבוגרת יותר');
  assert.equal(await underTable('ביטול דחייה').isDisabled(), false);

  await underTable('ביטול דחייה').click();
  await box.waitFor({ state: 'detached' });
  assert.equal((await row.locator('td').last().textContent()).trim(), '—');
  assert.equal(await row.locator('input[type=radio]').isChecked(), true, 'the partner stays selected');
  assert.equal(await page.locator('.error-strip').count(), 0);
});
