import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { callApp, databasePath, endSession, screenshot, startServer, startSession } from './harness.mjs';
import { runInTransaction } from './sqlite.mjs';

const CARDS = 50_000;
// Generous for a shared two-core machine: the targets themselves live in bench/.
const STALL_MS = 5000;

// The cards come from one statement over a counter, so fifty thousand go in within a second.
const SEED = `
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${CARDS - 1})
INSERT INTO candidates (first_name, last_name, gender, birth_date, city, phone, status, created_at, updated_at)
SELECT 'שם' || (i % 97), 'משפחה' || i, CASE i % 2 WHEN 1 THEN 'male' ELSE 'female' END,
       CASE WHEN i % 9 = 0 THEN '' ELSE printf('%d-0%d-1%d', 1970 + i % 35, 1 + i % 9, i % 10) END,
       CASE i % 5 WHEN 0 THEN 'ירושלים' WHEN 1 THEN 'בני ברק' WHEN 2 THEN 'חיפה' WHEN 3 THEN '' ELSE 'אלעד' END,
       printf('05%d-%d', i % 10, 1000000 + i), 'active', '2024-01-01T00:00:00Z', '2024-01-01T00:00:00Z'
FROM n;`;

let session;
const answers = [];

before(async () => {
  const first = await startServer();
  const exit = await first.stop({ keepHome: true });
  assert.deepEqual(exit, { code: 0, signal: null }, `first start did not stop cleanly:\n${first.stderr()}`);
  await runInTransaction(databasePath(first.dirs), [SEED]);
  session = await startSession({ dirs: first.dirs });
  const { page } = session;
  page.on('response', async (res) => {
    if (!res.url().endsWith('/api/call')) return;
    const body = res.request().postDataJSON();
    if (body?.op === 'SearchCandidates') answers.push((await res.body()).length);
  });
  await page.locator('.version').waitFor();
  await page.locator('.results-line', { hasText: '50,000' }).or(page.locator('.results-line', { hasText: '50000' })).waitFor({ timeout: 60_000 });
  await page.waitForLoadState('networkidle', { timeout: 60_000 });
  // Cards written behind the program's back get their folded search copies at the first query;
  // that one-time work is not what this test looks at.
  await callApp(page, 'SearchCandidates', { query: 'חימום', page: { limit: 1 } });
});

after(async () => {
  await endSession(session);
});

test(`${CARDS} cards: the first rows of a search, rows fetched as they are scrolled to, sorts on the server`, async (t) => {
  const { page } = session;
  const timings = await page.evaluate(async (cards) => {
    const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    const until = async (ok) => {
      const start = performance.now();
      while (!ok()) {
        if (performance.now() - start > 30_000) throw new Error('timed out');
        await frame();
      }
    };
    const loadedRows = () => [...document.querySelectorAll('.search-table tr.row')];
    const firstName = () => loadedRows()[0]?.querySelector('.name')?.textContent ?? '';
    const out = {};
    // Answers of the backend, counted, so that a sort is known to have arrived even when its first
    // row happens to be the one shown before.
    let answered = 0;
    const realFetch = window.fetch;
    window.fetch = async (...args) => {
      const res = await realFetch(...args);
      if (String(args[0]).includes('/api/call')) answered++;
      return res;
    };

    // A query of a common word, typed and sent with Enter.
    const input = document.querySelector('input[name=query]');
    const setQuery = (text) => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, text);
      input.dispatchEvent(new Event('input', { bubbles: true }));
    };
    setQuery('שם1');
    await frame();
    let t0 = performance.now();
    input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    await until(() => firstName().startsWith('שם1') && !document.querySelector('.results-line')?.textContent.match(/^50[,.]?000/));
    out.commonWordToFirstRows = performance.now() - t0;
    out.commonWordCount = document.querySelector('.results-line .count').textContent;

    setQuery('');
    t0 = performance.now();
    input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    await until(() => /50[,.]?000/.test(document.querySelector('.results-line')?.textContent ?? ''));
    out.allToFirstRows = performance.now() - t0;
    out.rowsInPage = loadedRows().length;

    const header = (label) => [...document.querySelectorAll('.search-table th button')].find((b) => b.textContent.includes(label));
    for (const [name, label] of [['sortAge', 'גיל'], ['sortAgeDesc', 'גיל'], ['sortCity', 'יישוב']]) {
      const before = answered;
      // The answer can come a frame before the table shows it: wait for the rows to change
      // (the first few: ties keep the list's order, so the first row alone may stay).
      const shown = () => loadedRows().slice(0, 5).map((r) => r.textContent).join('|');
      const shownBefore = shown();
      t0 = performance.now();
      header(label).click();
      await until(() => answered > before && loadedRows().length > 0 && shown() !== shownBefore);
      await frame();
      out[name] = performance.now() - t0;
      if (name === 'sortAgeDesc') out.firstAges = loadedRows().slice(0, 3).map((r) => Number(r.children[2].textContent));
    }

    const scroller = document.querySelector('.table-scroll');
    t0 = performance.now();
    scroller.scrollTop = scroller.scrollHeight / 2;
    // The rows above the view become one spacer once the table has followed the scroll.
    await until(() => document.querySelector('.search-table tbody tr.spacer:first-child'));
    await until(() => loadedRows().length > 0 && !document.querySelector('.search-table tr.row-loading'));
    out.scrollToMiddle = performance.now() - t0;
    out.middleCities = [...new Set(loadedRows().map((r) => r.children[3].textContent))];
    out.scrollHeight = scroller.scrollHeight;
    return out;
  }, CARDS);
  t.diagnostic(`search screen, ${CARDS} cards (ms): ${JSON.stringify(timings, (k, v) => (typeof v === 'number' ? Math.round(v) : v))}`);
  console.log('search screen timings (ms):', timings);
  await screenshot(page, 'search-50000-middle-he');

  assert.ok(timings.rowsInPage < 200, `only the visible rows are in the page, not ${timings.rowsInPage}`);
  assert.ok(timings.scrollHeight > CARDS * 50, 'the table is as tall as the whole list');
  for (const key of ['commonWordToFirstRows', 'allToFirstRows', 'sortAge', 'sortAgeDesc', 'sortCity', 'scrollToMiddle']) {
    assert.ok(timings[key] < STALL_MS, `${key} took ${Math.round(timings[key])} ms`);
  }
  // Sorted on the server over the whole list: the oldest first, and by town the middle of the
  // list is the third of four towns of ten thousand cards each (no town goes last).
  assert.ok(timings.firstAges[0] >= 54 && timings.firstAges[0] >= timings.firstAges[2], String(timings.firstAges));
  assert.deepEqual(timings.middleCities, ['חיפה']);
  // Every answer is a page, never the whole list (which was 57 MB at this size).
  assert.ok(answers.length > 5, String(answers.length));
  assert.ok(Math.max(...answers) < 200_000, `largest search answer ${Math.max(...answers)} bytes`);
});
