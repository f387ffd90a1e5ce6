// The matchmaker's morning: the Today view, the dashboard's charts beside their numbers, and
// meetings written as calendar files that a second reader understands.
import assert from 'node:assert/strict';
import { mkdtemp, readdir, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import ICAL from 'ical.js';
import { callApp, databasePath, endSession, screenshot, startSession } from './harness.mjs';
import { runInTransaction } from './sqlite.mjs';

// The program writes calendar times in the machine's zone; this run's machine is in Jerusalem.
process.env.TZ = 'Asia/Jerusalem';

let session;
let page;
let exportDir;
const ids = {};
const DAY = 24 * 3600 * 1000;

const iso = (d) => d.toISOString().slice(0, 10);
const utcStamp = (d) => `${d.toISOString().slice(0, 19)}Z`;

before(async () => {
  exportDir = await mkdtemp(path.join(tmpdir(), 'kelvarinth-calendar-'));
  session = await startSession({ serverArgs: ['--export-dir', exportDir] });
  page = session.page;
  await page.locator('.version').waitFor();
  const card = async (firstName, gender, extra = {}) =>
    (await callApp(page, 'UpsertCandidate', { firstName, lastName: 'לוי', gender, references: [], ...extra })).id;
  ids.dana = await card('דנה', 'female', { birthDate: '1998-01-01' });
  ids.yossi = await card('יוסי', 'male', { birthDate: '1996-05-05' });
  ids.ruth = await card('רות', 'female');
  ids.moshe = await card('משה', 'male');
  // A Hebrew calendar repeats itself after 19 years within a day or two: born three days
  // ahead, 19 years ago, the Hebrew birthday falls inside this week.
  const born = new Date(Date.now() + 3 * DAY);
  born.setFullYear(born.getFullYear() - 19);
  ids.birthday = await card('שירה', 'female', { birthDate: iso(born) });
  ids.lonely = await card('אליעזר', 'male', { birthDate: '1990-02-02' });
  ids.naama = await card('נעמה', 'female', { birthDate: '1992-07-07', city: 'ירושלים' });

  ids.pair = (await callApp(page, 'StartMeetings', ids.dana, ids.yossi, 81)).id;
  ids.stale = (await callApp(page, 'StartMeetings', ids.ruth, ids.moshe, 60)).id;
  const tomorrow = new Date(Date.now() + DAY);
  tomorrow.setUTCHours(17, 30, 0, 0);
  ids.meeting = (await callApp(page, 'UpsertMeeting', {
    id: 0, matchPairId: ids.pair, title: 'בית קפה', body: 'להביא את הספר; לשאול, על המשפחה',
    color: '#ef4444', status: 'planned', startAt: tomorrow.toISOString(), endAt: tomorrow.toISOString(),
  })).id;
  ids.meetingStart = tomorrow;
  // A pair untouched for a month, and two cards that came from the site: written straight into
  // the file, since the program itself only writes "now".
  const monthAgo = utcStamp(new Date(Date.now() - 30 * DAY));
  await runInTransaction(databasePath(session.server.dirs), [
    `UPDATE match_pairs SET updated_at = '${monthAgo}', created_at = '${monthAgo}' WHERE id = ${ids.stale};`,
    `UPDATE candidates SET sync_status = 'from_web' WHERE id IN (${ids.lonely}, ${ids.birthday});`,
  ]);
});

after(async () => {
  await endSession(session);
  if (exportDir) await rm(exportDir, { recursive: true, force: true });
});

const navButton = (n) => page.locator('.nav .nav-btn').nth(n);

async function show(language, theme) {
  await page.evaluate((s) => localStorage.setItem('kelvarinth.settings', JSON.stringify(s)), { language, theme });
  await page.reload();
  await page.locator(`html.${theme}[lang=${language}]`).waitFor();
}

test('the Today view lists the week, the waiting pairs, lonely cards, arrivals and birthdays in both languages and themes', async () => {
  for (const [language, theme] of [['he', 'dark'], ['en', 'light'], ['he', 'light'], ['en', 'dark']]) {
    await show(language, theme);
    await navButton(3).click();
    const view = page.locator('.today-view');
    await view.locator('.today-grid').waitFor();
    const sections = view.locator('.today-section');
    assert.equal(await sections.count(), 5);
    const meetingRow = sections.nth(0).locator('tr.row');
    assert.equal(await meetingRow.count(), 1);
    assert.match(await meetingRow.innerText(), /דנה לוי[\s\S]*יוסי לוי[\s\S]*בית קפה/);
    const waiting = sections.nth(1).locator('tr.row');
    assert.equal(await waiting.count(), 1, 'only the pair untouched for a month waits');
    assert.match(await waiting.innerText(), /רות לוי[\s\S]*משה לוי[\s\S]*30/);
    const lonely = await sections.nth(2).locator('tr.row').allInnerTexts();
    assert.equal(lonely.length, 3, 'the three cards never in meetings');
    assert.ok(lonely.some((r) => r.includes('אליעזר') && /\d+%/.test(r)), `a best suggestion's score: ${lonely}`);
    assert.equal(await sections.nth(3).locator('tr.row').count(), 2);
    assert.match(await sections.nth(4).innerText(), /שירה לוי/);
    await screenshot(page, `today-${language}-${theme}`);
  }
});

test('a meeting on the Today view opens its pair', async () => {
  await show('he', 'dark');
  await navButton(3).click();
  await page.locator('.today-section').first().locator('tr.row').click();
  await page.locator('.meetings-view .pair-title', { hasText: 'דנה לוי' }).waitFor();
});

test('marking the arrivals as seen empties the list until the next card comes', async () => {
  await navButton(3).click();
  const arrivals = page.locator('.today-section').nth(3);
  await arrivals.locator('button', { hasText: 'סימון כנראו' }).click();
  await arrivals.locator('tr.row').first().waitFor({ state: 'detached' });
  assert.equal(await arrivals.locator('tr.row').count(), 0);
});

test('the dashboard draws every chart with its numbers beside it, in both languages and themes', async () => {
  const expected = await callApp(page, 'Dashboard');
  for (const [language, theme] of [['he', 'dark'], ['en', 'light'], ['he', 'light'], ['en', 'dark']]) {
    await show(language, theme);
    const drawn = await page.evaluate(() => performance.now());
    await navButton(4).click();
    await page.locator('.dashboard-view .chart-box canvas').nth(3).waitFor();
    const ms = (await page.evaluate(() => performance.now())) - drawn;
    console.log(`dashboard ${language}/${theme}: data and four charts in ${ms.toFixed(0)} ms`);
    const tables = page.locator('.dashboard-view .numbers-table');
    assert.equal(await tables.count(), 4);
    // The status table carries the backend's counts.
    const statusCells = await tables.nth(0).locator('tbody tr').allInnerTexts();
    const total = statusCells.reduce((sum, row) => sum + Number(row.split('\t').pop()), 0);
    assert.equal(total, Object.values(expected.byStatus).reduce((a, b) => a + b, 0));
    assert.equal(await tables.nth(1).locator('tbody tr').count(), 24);
    const thisMonth = expected.perMonth[23];
    assert.equal(thisMonth.started, 2);
    const lastRow = (await tables.nth(1).locator('tbody tr').nth(23).innerText()).split('\t');
    assert.deepEqual(lastRow.slice(1).map(Number), [thisMonth.started, thisMonth.weddings, thisMonth.ended]);
    const rtl = await page.evaluate(() => document.documentElement.dir === 'rtl');
    assert.equal(rtl, language === 'he');
    await screenshot(page, `dashboard-${language}-${theme}`);
  }
});

/** Reads a calendar file with a second, independent reader; its zones come from the file itself. */
async function readCalendar(file) {
  const text = await readFile(file, 'utf8');
  assert.ok(text.split('\r\n').every((line) => Buffer.byteLength(line) <= 75), 'lines are folded at 75 bytes');
  const calendar = new ICAL.Component(ICAL.parse(text));
  for (const zone of calendar.getAllSubcomponents('vtimezone')) ICAL.TimezoneService.register(zone);
  return calendar.getAllSubcomponents('vevent').map((v) => new ICAL.Event(v));
}

test('"Export meetings" and "Add to calendar" write calendar files that another reader reads back', async () => {
  await show('he', 'light');
  await navButton(3).click();
  await page.locator('.today-export button', { hasText: 'ייצוא פגישות' }).click();
  await page.locator('.export-notice').waitFor();
  const files = (await readdir(exportDir)).filter((f) => f.endsWith('.ics'));
  assert.equal(files.length, 1, `one calendar file: ${files}`);
  const events = await readCalendar(path.join(exportDir, files[0]));
  assert.equal(events.length, 1);
  const [event] = events;
  assert.equal(event.summary, 'דנה לוי & יוסי לוי · בית קפה');
  assert.equal(event.description, 'להביא את הספר; לשאול, על המשפחה');
  assert.equal(event.startDate.zone.tzid, 'Asia/Jerusalem');
  assert.equal(event.startDate.toJSDate().getTime(), ids.meetingStart.getTime());
  assert.equal(event.endDate.toJSDate().getTime() - ids.meetingStart.getTime(), 3600 * 1000);

  await page.locator('.export-notice button[aria-label]').click();
  await page.locator('.today-section').first().locator('button', { hasText: 'הוספה ליומן' }).click();
  await page.locator('.export-notice').waitFor();
  const single = path.join(exportDir, `meeting_${ids.meeting}.ics`);
  const [again] = await readCalendar(single);
  assert.equal(again.uid, event.uid, 'the same meeting keeps its identity, so a calendar updates it');
  await screenshot(page, 'today-calendar-exported');

  // An empty range is refused in the interface's language.
  await page.fill('input[name=calendarFrom]', '01/01/2001');
  await page.fill('input[name=calendarTo]', '02/01/2001');
  await page.locator('.today-export button', { hasText: 'ייצוא פגישות' }).click();
  await page.locator('.error-strip', { hasText: 'אין פגישות עם תאריך ושעה' }).waitFor();
});
