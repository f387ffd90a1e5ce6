import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { databasePath, endSession, startServer, startSession } from './harness.mjs';
import { insertRow, runInTransaction } from './sqlite.mjs';

const CARDS = 5000;
// Generous for a shared two-core machine; a page that renders every row takes seconds here.
const STALL_MS = 500;

function seedRows(count) {
  const cities = ['ירושלים', 'בני ברק', 'חיפה', '', 'אלעד'];
  const stamp = '2024-01-01T00:00:00Z';
  const rows = [];
  for (let i = 0; i < count; i++) {
    rows.push(
      insertRow('candidates', {
        first_name: `שם${i % 97}`,
        last_name: `משפחה${i}`,
        gender: i % 2 ? 'male' : 'female',
        birth_date: i % 9 === 0 ? '' : `${1970 + (i % 35)}-0${1 + (i % 9)}-1${i % 10}`,
        city: cities[i % cities.length],
        phone: `05${i % 10}-${1000000 + i}`,
        created_at: stamp,
        updated_at: stamp,
      }),
    );
  }
  return rows;
}

let session;

before(async () => {
  // The first start creates the database with its schema; the cards then go in with one
  // transaction of the sqlite3 shell, which takes a fraction of a second.
  const first = await startServer();
  const exit = await first.stop({ keepHome: true });
  assert.deepEqual(exit, { code: 0, signal: null }, `first start did not stop cleanly:\n${first.stderr()}`);
  await runInTransaction(databasePath(first.dirs), seedRows(CARDS));
  session = await startSession({ dirs: first.dirs });
  const { page } = session;
  await page.locator('.version').waitFor();
  // Start-up searches all cards twice (its own search and the one after its sync); the
  // measurement starts once both have arrived, from a table that a query has emptied.
  await page.locator('.results-line', { hasText: `${CARDS} ` }).waitFor({ timeout: 120_000 });
  await page.waitForLoadState('networkidle', { timeout: 120_000 });
  await page.fill('input[name=query]', 'אין־כזה');
  await page.press('input[name=query]', 'Enter');
  await page.locator('.empty').waitFor();
  await page.fill('input[name=query]', '');
});

after(async () => {
  await endSession(session);
});

test(`${CARDS} cards render and sort without a visible stall`, async (t) => {
  const { page } = session;
  const timings = await page.evaluate(async () => {
    const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    const rowsShown = () => document.querySelectorAll('.search-table tr.row').length;
    const out = {};
    let t0 = performance.now();
    document.querySelector('.filters button.primary').click();
    while (!document.querySelector('.results-line')?.textContent.startsWith('5000')) await frame();
    out.searchToPaint = performance.now() - t0;
    out.rowsInPage = rowsShown();
    for (const [name, label] of [['sortAge', 'גיל'], ['sortAgeDesc', 'גיל'], ['sortName', 'שם'], ['sortCity', 'יישוב']]) {
      const button = [...document.querySelectorAll('.search-table th button')].find((b) => b.textContent.includes(label));
      t0 = performance.now();
      button.click();
      await frame();
      out[name] = performance.now() - t0;
    }
    const scroller = document.querySelector('.table-scroll');
    t0 = performance.now();
    scroller.scrollTop = scroller.scrollHeight / 2;
    await frame();
    out.scrollToMiddle = performance.now() - t0;
    return out;
  });
  t.diagnostic(`search screen, ${CARDS} cards (ms): ${JSON.stringify(timings, (k, v) => (typeof v === 'number' ? Math.round(v) : v))}`);
  console.log('search screen timings (ms):', timings);

  assert.ok(timings.rowsInPage < 200, `only the visible rows are in the page, not ${timings.rowsInPage}`);
  for (const key of ['sortAge', 'sortAgeDesc', 'sortName', 'sortCity', 'scrollToMiddle']) {
    assert.ok(timings[key] < STALL_MS, `${key} took ${Math.round(timings[key])} ms`);
  }
});
