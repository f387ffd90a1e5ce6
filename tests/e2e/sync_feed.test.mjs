import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { route, startFakeWeb } from './fake_web.mjs';
import { callApp, endSession, screenshot, startSession } from './harness.mjs';
import { solidPng } from './png.mjs';

const API_KEY = 'a1b2c3d4e5f6a1b2c3d4e5f6a1b2c3d4e5f6a1b2c3d4e5f6';
const AD_LINK = 'https://www.example.org/offer?from=strip';
const emptyPull = route('GET', '/api/sync/pull.php', { json: { ok: true, serverTime: '2024-06-01 00:00:00', candidates: [] } });
const ack = route('POST', '/api/sync/ack.php', { json: { ok: true } });
const feed = route('GET', '/ads/feed.php', {
  json: {
    'מרווח_דקות': 5,
    'פרסומות': [{ 'תמונה': 'banner.png', 'קישור': AD_LINK, 'כותרת': 'ערב הכרות' }],
  },
});
// A wide, striped picture, so that a screenshot shows whether it is scaled to fit.
const banner = route('GET', '/ads/banner.png', {
  base64: solidPng(600, 60, [8, 145, 178]).toString('base64'),
  contentType: 'image/png',
});
const webProfiles = [
  { publicId: 'web-101', firstName: 'חנה', lastName: 'גולד', gender: 'female', birthDate: '1998-02-02', city: 'צפת', status: 'active', updatedAt: '2024-05-01 10:00:00' },
  { publicId: 'web-102', firstName: 'אליהו', lastName: 'ברגר', gender: 'male', birthDate: '1994-11-11', city: 'ביתר עילית', status: 'active', updatedAt: '2024-05-01 11:00:00' },
];

let fake;
let session;
let page;

before(async () => {
  fake = await startFakeWeb([emptyPull, ack, feed, banner]);
  session = await startSession({
    serverArgs: [
      '--sync-base-url', fake.base,
      '--sync-api-key', API_KEY,
      '--feed-url', `${fake.base}/ads/feed.php`,
      '--feed-base-url', `${fake.base}/ads/`,
    ],
  });
  page = session.page;
  await page.locator('.version').waitFor();
});

after(async () => {
  await endSession(session);
  if (fake) await fake.stop();
});

const settingsButton = () => page.locator('.app-header button[aria-label="הגדרות כלליות"]');
const dialog = () => page.locator('.modal[aria-label="הגדרות כלליות"]');
const syncLine = () => dialog().locator('.sync-line');
const searchRow = (name) => page.locator('.search-table tr.row', { hasText: name });

async function openSettings() {
  await settingsButton().click();
  await dialog().waitFor();
}

async function saveSettings() {
  await dialog().locator('button', { hasText: 'שמירה' }).click();
  await dialog().waitFor({ state: 'detached' });
}

async function waitForStderr(text) {
  for (let i = 0; i < 100 && !session.server.stderr().includes(text); i++) await new Promise((r) => setTimeout(r, 50));
  return session.server.stderr().includes(text);
}

test('the start-up sync pulls from the web service with the key', async () => {
  const pulls = (await fake.requests()).filter((r) => r.path === '/api/sync/pull.php');
  assert.ok(pulls.length >= 1, 'a pull at start-up');
  assert.equal(pulls[0].headers['x-api-key'], API_KEY);
});

test('with sync switched off a run is skipped and the search is still refreshed', async () => {
  await openSettings();
  const url = dialog().locator('input[name=syncUrl]');
  assert.equal(await url.inputValue(), fake.base);
  assert.equal(await url.isDisabled(), true);
  assert.equal(await url.getAttribute('dir'), 'ltr');
  const box = dialog().locator('input[name=syncEnabled]');
  assert.equal(await box.isChecked(), true);
  await box.uncheck();
  await saveSettings();
  assert.equal((await callApp(page, 'GetSyncSettings')).enabled, false);

  // A card written behind the page's back shows only once the search runs again.
  await callApp(page, 'UpsertCandidate', { firstName: 'נחמה', lastName: 'רוזן', gender: 'female', references: [] });
  assert.equal(await searchRow('נחמה רוזן').count(), 0);
  const before = (await fake.requests()).length;
  await openSettings();
  assert.equal(await dialog().locator('input[name=syncEnabled]').isChecked(), false);
  await dialog().locator('button', { hasText: 'סנכרן עכשיו' }).click();
  await syncLine().filter({ hasText: 'סנכרון מדולג' }).waitFor();
  await searchRow('נחמה רוזן').waitFor();
  const pulled = (await fake.requests()).slice(before).filter((r) => r.path === '/api/sync/pull.php');
  assert.deepEqual(pulled, [], 'nothing is pulled while sync is off');
  await screenshot(page, 'sync-skipped-he');
  await dialog().locator('button', { hasText: 'ביטול' }).click();
});

test('a pass importing two web cards shows them in the search and counts them', async () => {
  await fake.script([
    route('GET', '/api/sync/pull.php', { json: { ok: true, serverTime: '2024-06-02 00:00:00', candidates: webProfiles } }),
    ack,
    feed,
    banner,
  ]);
  await openSettings();
  await dialog().locator('input[name=syncEnabled]').check();
  await saveSettings();
  await openSettings();
  await dialog().locator('button', { hasText: 'סנכרן עכשיו' }).click();
  await syncLine().filter({ hasText: 'יובאו: 2' }).waitFor();
  assert.equal(await syncLine().textContent(), 'יובאו: 2');
  await screenshot(page, 'sync-imported-he');
  await dialog().locator('button', { hasText: 'ביטול' }).click();

  for (const name of ['חנה גולד', 'אליהו ברגר']) {
    const row = searchRow(name);
    await row.waitFor();
    assert.ok((await row.locator('.web').textContent()).includes('כרטיס מהאתר'), `${name} is marked as from the website`);
  }
  assert.equal(await searchRow('נחמה רוזן').locator('.web').count(), 0);
  const requests = await fake.requests();
  const lastPull = requests.filter((r) => r.path === '/api/sync/pull.php').at(-1);
  assert.equal(lastPull.headers['x-api-key'], API_KEY, 'the saves, sent with an empty key, kept the stored one');
  const acks = requests.filter((r) => r.path === '/api/sync/ack.php');
  assert.deepEqual(JSON.parse(acks.at(-1).body).publicIds, ['web-101', 'web-102']);
});

test('the strip shows the feed image and opens its link by click, Enter and Space', async () => {
  const link = page.locator('.ad-banner button.ad-link');
  await link.waitFor();
  assert.equal(await link.getAttribute('aria-label'), 'ערב הכרות');
  const img = link.locator('img');
  assert.equal(await img.getAttribute('src'), `${fake.base}/ads/banner.png`);
  assert.equal(await img.getAttribute('draggable'), 'false');
  await page.waitForFunction(() => document.querySelector('.ad-banner img')?.naturalWidth === 600);
  const box = await page.locator('.ad-banner').boundingBox();
  assert.equal(Math.round(box.height), 96);
  const feedRequests = (await fake.requests()).filter((r) => r.path === '/ads/feed.php');
  assert.match(feedRequests[0].query, /^app=kelvarinth&iid=[^&]+&ver=1\.0\.7$/);

  const opens = () => session.server.stderr().split('\n').filter((l) => l.includes(`open: ${AD_LINK}`)).length;
  await link.click();
  assert.ok(await waitForStderr(`open: ${AD_LINK}`), session.server.stderr());
  await link.focus();
  await page.keyboard.press('Enter');
  await page.keyboard.press('Space');
  for (let i = 0; i < 100 && opens() < 3; i++) await new Promise((r) => setTimeout(r, 50));
  assert.equal(opens(), 3);
  await screenshot(page, 'ad-strip-he');
});

test('the help menu opens the about, help guide and licence dialogs, and each closes', async () => {
  const menuButton = page.locator('.help-menu > button');
  const choose = async (label) => {
    await menuButton.click();
    await page.locator('.help-menu .menu button', { hasText: label }).click();
    const d = page.locator(`.modal[aria-label="${label}"]`);
    await d.waitFor();
    return d;
  };

  const about = await choose('אודות');
  assert.ok((await about.textContent()).includes('קלברינת'));
  assert.equal(await about.locator('.shabbat').count(), 0);
  assert.equal(await about.locator('li').count(), 4);
  await screenshot(page, 'about-he');
  await about.locator('.modal-actions .btn.primary').click();
  assert.ok(await waitForStderr('open: http'), 'the site button opens the maker\'s site');
  await about.locator('button[aria-label="סגירה"]').click();
  await about.waitFor({ state: 'detached' });

  const guide = await choose('מדריך שימוש');
  assert.ok((await guide.locator('.shabbat').textContent()).includes('נא לא להשתמש בתוכנה זו בשבת וימים טובים. תודה.'));
  assert.equal(await guide.locator('section.help-section').count(), 8);
  assert.equal(await guide.locator('section.help-section ol li').count(), 4);
  assert.ok((await guide.locator('section.tip').textContent()).includes('שמירת גיבוי…'), 'the tip points to the backup section');
  await screenshot(page, 'help-he');
  // A click on the backdrop closes it.
  await page.mouse.click(5, 300);
  await guide.waitFor({ state: 'detached' });

  const licence = await choose('רישיון');
  assert.ok((await licence.locator('.shabbat').textContent()).includes('בקשה חשובה'));
  assert.equal(await licence.locator('p').count(), 6);
  await licence.locator('.modal-actions button', { hasText: 'סגירה' }).click();
  await licence.waitFor({ state: 'detached' });

  // The menu closes on a click elsewhere.
  await menuButton.click();
  await page.locator('.help-menu .menu').waitFor();
  await page.locator('.app-main').click({ position: { x: 400, y: 300 } });
  await page.locator('.help-menu .menu').waitFor({ state: 'detached' });
});
