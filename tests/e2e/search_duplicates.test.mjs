import assert from 'node:assert/strict';
import { test } from 'node:test';
import { callApp, screenshot, sessionForFile } from './harness.mjs';

// Stored as a matchmaker might have typed them: with niqqud, a geresh, a phone in the
// international form and a no-break space.
const YOSEF = { firstName: 'יוסף', lastName: 'כֹּהֵן', gender: 'male', birthDate: '1995-03-10', phone: '+972 50 123 4567', city: 'ירושלים' };
const RAV = { firstName: 'ר׳ משה', lastName: 'לוי', gender: 'male', birthDate: '1990-01-01', city: 'בני\u00a0ברק' };
const SARA = { firstName: 'שרה', lastName: 'מזרחי', gender: 'female', birthDate: '1997-06-01', city: 'ירושלים', community: 'ספרדי' };

let session;
let page;
const ids = {};

sessionForFile(async (s) => {
  session = s;
  page = s.page;
  for (const [key, card] of Object.entries({ YOSEF, RAV, SARA })) {
    ids[key] = (await callApp(page, 'UpsertCandidate', { ...card, references: [] })).id;
  }
});

const nav = (label) => page.locator('.nav-btn', { hasText: label });
const names = () => page.locator('.search-table tr.row .name-cell .name').allTextContents();

test('the search finds what a matchmaker types', async () => {
  await nav('חיפוש').click();
  const query = page.locator('input[name=query]');
  assert.match(await query.getAttribute('placeholder'), /טלפון בכל כתיב/);
  for (const [typed, want] of [
    ['יוסף כהן', ['יוסף כֹּהֵן']],
    ['0501234567', ['יוסף כֹּהֵן']],
    ["ר' משה", ['ר׳ משה לוי']],
    ['\u00a0בני ברק ', ['ר׳ משה לוי']],
    ['יוסף לוי', []],
  ]) {
    await query.fill(typed);
    await page.locator('.filters button.primary').click();
    // Wait until the table shows the answer; the assertion below names the query if it never does.
    await page
      .waitForFunction(
        (expected) =>
          JSON.stringify([...document.querySelectorAll('.search-table tr.row .name-cell .name')].map((e) => e.textContent)) ===
          expected,
        JSON.stringify(want),
        { timeout: 20_000 },
      )
      .catch(() => {});
    assert.deepEqual(await names(), want, `query ${JSON.stringify(typed)}`);
  }
});

test('the editor warns of a possible duplicate and still saves', async () => {
  await nav('כרטיס חדש').click();
  await page.fill('input[name=firstName]', 'יוסף');
  await page.fill('input[name=lastName]', 'כהן');
  const warning = page.locator('.duplicate-warning');
  await warning.locator('li', { hasText: 'אותו שם' }).waitFor();
  assert.match(await warning.textContent(), /כפילות אפשרית/);
  await page.fill('input[name=phone]', '050-1234567');
  await warning.locator('li', { hasText: 'אותו טלפון, אותו שם' }).waitFor();
  await page.fill('input[name=birthDate]', '10/03/1995');
  await warning.locator('li', { hasText: 'אותו טלפון, אותו שם ואותו תאריך לידה' }).waitFor();
  await screenshot(page, 'editor-duplicate-he');

  await page.locator('.card-editor .view-header button', { hasText: 'שמירה' }).click();
  await page.locator('.card-view h1', { hasText: 'יוסף כהן' }).waitFor();
  assert.equal((await callApp(page, 'SearchCandidates', { query: 'יוסף' })).length, 2, 'saving stays allowed');

  // The link opens the other card.
  await page.locator('.card-view .view-header button', { hasText: 'עריכה' }).click();
  await warning.locator('button.link', { hasText: 'יוסף כֹּהֵן' }).click();
  await page.locator('.card-view h1', { hasText: 'יוסף כֹּהֵן' }).waitFor();
});

test('a score shows how it was summed, beside a suggestion and under the comparison', async () => {
  const explained = await callApp(page, 'ExplainScore', ids.YOSEF, ids.SARA);
  const sum = explained.base + explained.rules.reduce((s, r) => s + r.points, 0) - explained.penalty;
  assert.equal(Math.round(Math.min(100, Math.max(0, sum))), explained.score);
  assert.ok(explained.rules.some((r) => r.rule === 'city' && r.points === 6), JSON.stringify(explained));

  await nav('חיפוש').click();
  await page.locator('input[name=query]').fill('0501234567');
  await page.locator('.filters button.primary').click();
  await page.locator('.search-table tr.row', { hasText: 'כֹּהֵן' }).click();
  const row = page.locator('.suggestions-table tbody tr.row', { hasText: 'שרה מזרחי' });
  const scoreButton = row.locator('button.score-btn');
  await scoreButton.hover();
  const tip = page.locator('[role=tooltip] .score-breakdown');
  await tip.waitFor();
  assert.match(await tip.textContent(), /פירוט הציון/);
  assert.match(await tip.textContent(), /יישוב\s*\+6/);
  assert.equal(await tip.locator('.sb-total .sb-num').textContent(), `${explained.score}`);
  assert.equal(await tip.locator('.gain').first().evaluate((e) => getComputedStyle(e).color !== getComputedStyle(e.parentElement).color), true);
  await screenshot(page, 'score-breakdown-hover');

  await scoreButton.click();
  assert.equal(await scoreButton.getAttribute('aria-expanded'), 'true');
  await page.locator('.suggestions-table tr.breakdown-row .score-breakdown').waitFor();

  await page.locator('.suggestions .actions.under button', { hasText: 'הראה התאמה' }).click();
  const under = page.locator('.score-panel .score-breakdown');
  await under.waitFor();
  assert.equal(await under.locator('.sb-total .sb-num').textContent(), `${explained.score}`);
  await screenshot(page, 'score-breakdown-compare');
});
