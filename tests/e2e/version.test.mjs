import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { endSession, startSession } from './harness.mjs';

let session;

before(async () => {
  session = await startSession();
});

after(async () => {
  await endSession(session);
});

test('the page starts in Hebrew, right to left, and shows the backend version', async () => {
  const { page } = session;
  await page.locator('.version').filter({ hasText: 'v1.0.7' }).waitFor();
  assert.equal(await page.title(), 'קלברינת');
  assert.equal(await page.locator('html').getAttribute('dir'), 'rtl');
  assert.equal(await page.locator('html').getAttribute('lang'), 'he');
  assert.equal(await page.locator('body').getAttribute('dir'), 'rtl');
  assert.equal(await page.locator('.app-name').textContent(), 'קלברינת');
  // The token was taken from the address and removed from it.
  assert.ok(!page.url().includes('token='), page.url());
});

test('the page is served without any request leaving the machine', async () => {
  const { page, server } = session;
  const outside = [];
  page.on('request', (req) => {
    if (!req.url().startsWith(server.base) && !req.url().startsWith('data:')) outside.push(req.url());
  });
  await page.reload();
  await page.locator('.version').waitFor();
  assert.deepEqual(outside, []);
  const fontsLoaded = await page.evaluate(async () => {
    await document.fonts.ready;
    return document.fonts.check('16px Assistant', 'שלום');
  });
  assert.ok(fontsLoaded, 'the Assistant font is loaded from the page itself');
});
