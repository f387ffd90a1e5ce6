// The page for a keyboard user, for both languages and both themes, and with names that carry
// direction controls.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { after, before, test } from 'node:test';
import { callApp, endSession, screenshot, startSession } from './harness.mjs';

// Evaluated through the debugging protocol: the page's content policy refuses injected script tags.
const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

const MAN = { firstName: 'דוד', lastName: 'כהן', gender: 'male', birthDate: '1995-03-10', city: 'ירושלים', community: 'אשכנזי' };
// A right-to-left override with no end: left alone it turns everything after it round.
const RLO_NAME = { firstName: '\u202Eנועה', lastName: 'ברק' };
const WOMEN = [
  { firstName: 'שרה', lastName: 'לוי', birthDate: '1997-06-01', city: 'ירושלים', community: 'אשכנזי' },
  { firstName: 'רבקה', lastName: 'מזרחי', birthDate: '1999-02-14', city: 'בני ברק', community: 'ספרדי' },
  { ...RLO_NAME, birthDate: '1998-01-01', city: 'חיפה', community: 'אשכנזי', shadchanNotes: 'בחורה רצינית.' },
];

let session;
let page;
const ids = {};

before(async () => {
  session = await startSession({ viewport: { width: 1280, height: 720 }, fakeClock: true });
  page = session.page;
  await page.locator('.version').waitFor();
  ids.man = (await callApp(page, 'UpsertCandidate', { ...MAN, references: [] })).id;
  for (const w of WOMEN) ids[w.lastName] = (await callApp(page, 'UpsertCandidate', { gender: 'female', references: [], ...w })).id;
  await page.locator('.nav .nav-btn').first().click();
  await page.locator(`.search-table tr.row[data-id="${ids.man}"]`).waitFor();
});

after(async () => {
  await endSession(session);
});

const focused = (selector) => page.evaluate((sel) => document.activeElement?.matches(sel) ?? false, selector);
const focusInside = (selector) => page.evaluate((sel) => !!document.activeElement?.closest(sel), selector);

/** Presses Tab until the focus is on `selector`; the keyboard user's way of getting somewhere. */
async function tabTo(selector, limit = 80) {
  for (let i = 0; i < limit; i++) {
    await page.keyboard.press('Tab');
    if (await focused(selector)) return;
  }
  const at = await page.evaluate(() => document.activeElement?.outerHTML.slice(0, 120));
  assert.fail(`${limit} presses of Tab never reached ${selector}; the focus is on ${at}`);
}

test('the keyboard alone goes from the search to a card, its suggestions and the reject dialog, and back', async () => {
  await page.evaluate(() => document.activeElement?.blur());
  await tabTo(`.search-table tr.row[data-id="${ids.man}"]`);
  await page.keyboard.press('Enter');
  await page.locator('.card-view h1', { hasText: 'דוד כהן' }).waitFor();
  await page.waitForFunction(() => document.activeElement?.matches('.card-view h1'));

  await tabTo('.suggestions-table tr.row');
  await page.keyboard.press('ArrowDown');
  assert.equal(await focused('.suggestions-table tr.row:nth-child(2)'), true, 'ArrowDown moves to the next row');
  await page.keyboard.press('Enter');
  const chosen = page.locator('.suggestions-table tr.row:nth-child(2)');
  assert.equal(await chosen.getAttribute('aria-selected'), 'true');
  assert.equal(await chosen.locator('input[type=radio]').isChecked(), true);

  // The table is one stop: from the chosen row the next Tab is the first action under it.
  await page.keyboard.press('Tab');
  assert.equal(await focused('.suggestions .actions.under button:first-child'), true, 'one Tab from the chosen row reaches "Show match"');
  await page.keyboard.press('Shift+Tab');
  assert.equal(await focused('.suggestions-table tr.row:nth-child(2)'), true, 'Shift+Tab comes back to the chosen row');

  // The score's breakdown from the row: the arrow toward the line's end, then Enter; Escape goes back.
  await page.keyboard.press('ArrowLeft');
  assert.equal(await focused('.suggestions-table tr.row:nth-child(2) .score-btn'), true, 'the arrow reaches the score');
  await page.keyboard.press('Enter');
  await page.locator('.suggestions-table .breakdown-row .score-breakdown').waitFor();
  await page.keyboard.press('Escape');
  assert.equal(await focused('.suggestions-table tr.row:nth-child(2)'), true, 'Escape returns to the row');

  const reject = '.suggestions .actions.under button.danger';
  await tabTo(reject);
  await page.keyboard.press('Enter');
  await page.locator('.modal[role=dialog]').waitFor();
  await page.waitForFunction(() => !!document.activeElement?.closest('.modal'));
  // Tab and Shift+Tab go round inside the dialog.
  for (const key of ['Tab', 'Tab', 'Tab', 'Tab', 'Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab']) {
    await page.keyboard.press(key);
    assert.equal(await focusInside('.modal'), true, `focus left the dialog after ${key}`);
  }
  await page.keyboard.press('Escape');
  await page.locator('.modal').waitFor({ state: 'detached' });
  await page.waitForFunction((sel) => document.activeElement?.matches(sel), reject);
});

test('the help menu answers the arrow keys and Escape, and its dialogs give the focus back', async () => {
  const button = '.help-menu > button';
  await page.locator(button).focus();
  await page.keyboard.press('ArrowDown');
  const item = (n) => `.help-menu [role=menu] [role=menuitem]:nth-child(${n})`;
  await page.waitForFunction((sel) => document.activeElement?.matches(sel), item(1));
  for (const [key, n] of [['ArrowDown', 2], ['End', 3], ['ArrowDown', 1], ['ArrowUp', 3], ['Home', 1]]) {
    await page.keyboard.press(key);
    assert.equal(await focused(item(n)), true, `${key} moves to item ${n}`);
  }
  await page.keyboard.press('Escape');
  await page.locator('.help-menu [role=menu]').waitFor({ state: 'detached' });
  assert.equal(await focused(button), true);

  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  await page.locator('.modal.help-guide').waitFor();
  await page.waitForFunction(() => !!document.activeElement?.closest('.modal'));
  await page.keyboard.press('Escape');
  await page.locator('.modal').waitFor({ state: 'detached' });
  await page.waitForFunction((sel) => document.activeElement?.matches(sel), button);
});

test('an error raised while scrolled down is in view, in Hebrew, and survives a sync tick', async () => {
  // Rivka goes while her row is still on screen, so starting meetings with her is refused.
  await callApp(page, 'DeleteCandidate', ids['מזרחי']);
  await page.locator('.suggestions-table tr.row', { hasText: 'רבקה מזרחי' }).click();
  // A low window, so that the card view scrolls.
  await page.setViewportSize({ width: 1100, height: 460 });
  const main = page.locator('.app-main');
  await main.evaluate((el) => el.scrollTo(0, el.scrollHeight));
  assert.ok((await main.evaluate((el) => el.scrollTop)) > 0, 'the card view must be taller than the window for this test');
  await page.locator('.suggestions .actions.under button.primary').click();
  const strip = page.locator('.error-strip');
  await strip.waitFor();
  const message = (await strip.locator('.error-text').textContent()).trim();
  assert.equal(message, 'הרשומה לא נמצאה; ייתכן שנמחקה בינתיים');

  const inView = async () => {
    const box = await strip.boundingBox();
    const header = await page.locator('.app-header').boundingBox();
    return box.y >= header.y + header.height - 1 && box.y + box.height <= 460;
  };
  assert.ok((await main.evaluate((el) => el.scrollTop)) > 0, 'still scrolled down');
  assert.ok(await inView(), 'the error strip is under the header, in view');

  // The background sync runs every 45 seconds and searches again afterwards.
  const synced = page.waitForResponse((r) => r.request().postData()?.includes('"SyncNow"'));
  const searched = synced.then(() => page.waitForResponse((r) => r.request().postData()?.includes('"SearchCandidates"')));
  await page.clock.fastForward(46_000);
  await searched;
  await page.waitForTimeout(300);
  assert.equal((await strip.locator('.error-text').textContent()).trim(), message, 'the sync tick kept the error');
  assert.ok(await inView());

  await strip.locator('button.error-close').click();
  await strip.waitFor({ state: 'detached' });
  await page.setViewportSize({ width: 1280, height: 720 });
});

test('a name with a right-to-left override never turns round the score beside it', async () => {
  await main().evaluate((el) => el.scrollTo(0, 0));
  await page.locator('.suggestions-table tr.row', { hasText: 'נועה' }).click();
  await page.locator('.suggestions .actions.under button.primary').click();
  await page.locator('.meetings-view .pair-title').waitFor();
  const pair = (await callApp(page, 'ListActivePairs')).find((p) => p.candidateBId === ids['ברק'] || p.candidateAId === ids['ברק']);
  const score = `${pair.score}%`;
  // Where each character of the score is drawn, from the left.
  const xs = await page.locator('.meetings-view .pair-title').evaluate((el, text) => {
    // The score may stand in more than one text node; each character is found in its own.
    const chars = [];
    const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      for (let i = 0; i < node.data.length; i++) chars.push({ node, i, c: node.data[i] });
    }
    const at = chars.map((x) => x.c).join('').indexOf(text);
    if (at < 0) return null;
    return chars.slice(at, at + text.length).map(({ node, i }) => {
      const r = document.createRange();
      r.setStart(node, i);
      r.setEnd(node, i + 1);
      return r.getBoundingClientRect().x;
    });
  }, score);
  assert.ok(xs, `the title shows ${score}`);
  const sorted = [...xs].sort((a, b) => a - b);
  assert.deepEqual(xs, sorted, `"${score}" is drawn left to right: ${xs.join(', ')}`);
});

function main() {
  return page.locator('.app-main');
}

// Every view and dialog, reached the way a user reaches it; each returns when it is on screen.
const VIEWS = [
  ['search', async () => {
    await page.locator('.nav .nav-btn').nth(0).click();
    await page.locator('.search-table').waitFor();
  }],
  ['card', async () => {
    await page.locator(`.search-table tr.row[data-id="${ids.man}"]`).click();
    await page.locator('.card-view .suggestions-table').waitFor();
  }],
  ['compare', async () => {
    await page.locator('.suggestions-table tr.row', { hasText: 'שרה לוי' }).click();
    await page.locator('.suggestions .actions.under button').first().click();
    await page.locator('.compare-view .score').waitFor();
  }],
  ['reject-dialog', async () => {
    await page.locator('.compare-view .actions button.danger').click();
    await page.locator('.modal[role=dialog]').waitFor();
  }, 'Escape'],
  ['active', async () => {
    await page.locator('.nav .nav-btn').nth(2).click();
    await page.locator('.active-table').waitFor();
  }],
  ['meetings', async () => {
    await page.locator('.active-table tr.row').first().click();
    await page.locator('.meetings-view .pair-title').waitFor();
  }],
  ['form', async () => {
    await page.locator('.nav .nav-btn').nth(1).click();
    await page.locator('.card-editor').waitFor();
  }],
  ['today', async () => {
    await page.locator('.nav .nav-btn').nth(3).click();
    await page.locator('.today-view .today-grid').waitFor();
  }],
  ['dashboard', async () => {
    await page.locator('.nav .nav-btn').nth(4).click();
    await page.locator('.dashboard-view .numbers-table').first().waitFor();
  }],
  ['settings', async () => {
    await page.locator('.header-end > button').click();
    await page.locator('.modal[role=dialog] select[name=theme]').waitFor();
  }, 'Escape'],
  ['help-guide', async () => {
    await page.locator('.help-menu > button').click();
    await page.locator('.help-menu [role=menuitem]').nth(1).click();
    await page.locator('.modal.help-guide').waitFor();
  }, 'Escape'],
];

const SIZES = [
  ['small', { width: 960, height: 640 }],
  ['large', { width: 1920, height: 1080 }],
];

test('every view in both languages, both themes and both sizes passes axe without critical, serious or moderate findings', async () => {
  const found = [];
  for (const [size, viewport] of SIZES) {
    await page.setViewportSize(viewport);
    for (const language of ['he', 'en']) {
    for (const theme of ['light', 'dark']) {
      await page.evaluate((s) => localStorage.setItem('kelvarinth.settings', JSON.stringify(s)), { language, theme });
      await page.reload();
      await page.locator(`html.${theme}[lang=${language}]`).waitFor();
      await page.evaluate(axeSource);
      for (const [name, show, close] of VIEWS) {
        await show();
        // Let the fonts and the last layout settle before colours are measured.
        await page.evaluate(() => document.fonts.ready);
        const violations = await page.evaluate(async () => {
          const result = await window.axe.run(document, {
            runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa', 'best-practice'] },
          });
          return result.violations
            .filter((v) => v.impact === 'serious' || v.impact === 'critical' || v.impact === 'moderate')
            .map((v) => ({ id: v.id, impact: v.impact, help: v.help, nodes: v.nodes.slice(0, 4).map((n) => n.target.join(' ')) }));
        });
        for (const v of violations) found.push(`${name} ${size} ${language}/${theme}: ${v.id} (${v.impact}) ${v.help}\n      ${v.nodes.join('\n      ')}`);
        await screenshot(page, `view-${size}-${language}-${theme}-${name}`);
        if (close) {
          await page.keyboard.press(close);
          await page.locator('.modal').waitFor({ state: 'detached' });
        }
      }
    }
    }
  }
  await page.setViewportSize({ width: 1280, height: 720 });
  assert.deepEqual(found, [], `axe found:\n  ${found.join('\n  ')}`);
});
