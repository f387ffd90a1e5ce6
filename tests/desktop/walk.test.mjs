// The main path of a working day in the real desktop window, driven through WebKitGTK's own
// WebDriver: search, new card, save, card view, suggestions, comparison, export. The save
// dialog of the export is a GTK window outside the page, so it is answered with xdotool.
// Runs inside xvfb-run; KELVARINTH_BIN names the desktop program, CLOSE_WINDOW_BIN the helper
// that sends a window manager's close request.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { mkdir, mkdtemp, readFile, rm, stat, writeFile } from 'node:fs/promises';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { after, before, test } from 'node:test';

const run = promisify(execFile);
const here = path.dirname(fileURLToPath(import.meta.url));
const artifacts = path.join(here, 'artifacts');
const bin = process.env.KELVARINTH_BIN;
const closeWindow = process.env.CLOSE_WINDOW_BIN;
const WAIT_MS = 60_000;
const TITLE = 'קלברינת';

let home;
let driver;
let base;
let session;
let exportPath;

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = createServer();
    srv.once('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

async function waitFor(what, fn, ms = WAIT_MS) {
  const until = Date.now() + ms;
  let last;
  while (Date.now() < until) {
    try {
      const v = await fn();
      if (v) return v;
    } catch (err) {
      last = err;
    }
    await new Promise((r) => setTimeout(r, 200));
  }
  throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ''}`);
}

/** One WebDriver command; a WebDriver error becomes an exception with its message. */
async function wd(method, route, body) {
  const res = await fetch(`${base}${route}`, {
    method,
    signal: AbortSignal.timeout(WAIT_MS),
    headers: { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = await res.json();
  if (!res.ok || (json.value && json.value.error)) {
    throw new Error(`${method} ${route}: ${json.value?.error} ${json.value?.message ?? ''}`);
  }
  return json.value;
}

const s = (route) => `/session/${session}${route}`;
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

async function find(css) {
  return (await wd('POST', s('/element'), { using: 'css selector', value: css }))[ELEMENT];
}

async function waitElement(css) {
  return waitFor(css, () => find(css));
}

// The theme is shown as soon as "Save" is pressed, while the dialog still waits for the program's
// answers; its backdrop takes every click until it is gone.
async function settingsClosed() {
  await waitFor('the settings dialog to close', async () => !(await script('return document.querySelector(".modal-backdrop") !== null;')));
}

/** Runs a script in the page; `args` reach it as `arguments`. */
function script(source, args = []) {
  return wd('POST', s('/execute/sync'), { script: source, args });
}

function asyncScript(source, args = []) {
  return wd('POST', s('/execute/async'), { script: source, args });
}

/** The first element matching css whose text contains `text`. */
async function byText(css, text) {
  return waitFor(`${css} with "${text}"`, async () => {
    const found = await script(
      'return [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.includes(arguments[1])) || null;',
      [css, text],
    );
    return found ? found[ELEMENT] : null;
  });
}

const click = (id) => wd('POST', s(`/element/${id}/click`), {});
const type = async (id, text) => {
  await wd('POST', s(`/element/${id}/clear`), {});
  await wd('POST', s(`/element/${id}/value`), { text });
};
const app = (op, ...args) =>
  asyncScript('const done = arguments[arguments.length - 1]; window.kelvarinth.main.App[arguments[0]](...arguments[1]).then(done, (e) => done({ failed: String(e) }));', [op, args]);

async function screenshot(name) {
  await mkdir(artifacts, { recursive: true });
  // The whole screen, from the X server: the window's frame and anything GTK draws over the
  // page. (WebDriver's own screenshot waits for the page's next frame, and a page drawn
  // without GPU compositing may make none for 40 s when nothing changes.)
  await run('import', ['-window', 'root', path.join(artifacts, `${name}.png`)]);
}

async function xdo(...args) {
  return (await run('xdotool', args)).stdout.trim();
}

async function mainWindow() {
  return waitFor('the window', async () => (await xdo('search', '--onlyvisible', '--name', `^${TITLE}$`)).split('\n')[0]);
}

before(async () => {
  assert.ok(bin, 'KELVARINTH_BIN must name the desktop program');
  home = await mkdtemp(path.join(tmpdir(), 'kelvarinth-desktop-'));
  await mkdir(path.join(home, 'config'), { recursive: true });
  await mkdir(path.join(home, 'run'), { recursive: true, mode: 0o700 });
  // The session prefers dark colours, as a desktop set to dark does for GTK programs.
  await mkdir(path.join(home, 'config', 'gtk-3.0'), { recursive: true });
  await writeFile(path.join(home, 'config', 'gtk-3.0', 'settings.ini'), '[Settings]\ngtk-application-prefer-dark-theme=1\n');
  const port = await freePort();
  base = `http://127.0.0.1:${port}`;
  driver = spawn('WebKitWebDriver', [`--port=${port}`], {
    env: {
      ...process.env,
      HOME: home,
      XDG_CONFIG_HOME: path.join(home, 'config'),
      XDG_RUNTIME_DIR: path.join(home, 'run'),
      NO_AT_BRIDGE: '1',
      GTK_OVERLAY_SCROLLING: '0',
      // The program lets WebDriver in only when this is set.
      KELVARINTH_AUTOMATION: '1',
    },
    stdio: ['ignore', 'inherit', 'inherit'],
  });
  await waitFor('WebKitWebDriver', async () => (await wd('GET', '/status')).ready);
  const created = await wd('POST', '/session', {
    capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: bin, args: [] } } },
  });
  session = created.sessionId;
  await waitFor('the page', async () => (await script('return document.querySelector(".version") !== null;')) === true);
});

/** Ends a process we started, and after a grace time for ever. */
async function stop(pid) {
  try {
    process.kill(pid, 'SIGTERM');
  } catch {
    return;
  }
  for (let i = 0; i < 50; i++) {
    try {
      process.kill(pid, 0);
    } catch {
      return;
    }
    await new Promise((r) => setTimeout(r, 200));
  }
  try {
    process.kill(pid, 'SIGKILL');
  } catch {
    // gone meanwhile
  }
}

after(async () => {
  if (session) await wd('DELETE', s('')).catch(() => {});
  if (driver && driver.exitCode === null) {
    // The program is the driver's child: it goes first, by its own id.
    const children = await run('ps', ['-o', 'pid=', '--ppid', String(driver.pid)]).catch(() => ({ stdout: '' }));
    for (const pid of children.stdout.split('\n').map(Number).filter(Boolean)) await stop(pid);
    await stop(driver.pid);
  }
  if (home && !process.env.KELVARINTH_E2E_KEEP) await rm(home, { recursive: true, force: true });
});

test('the window is the page served by the program, automation switched on by the test', async () => {
  assert.equal(await wd('GET', s('/url')), 'kelvarinth://app/');
  assert.equal(await wd('GET', s('/title')), TITLE);
  const log = await readFile(path.join(home, 'config', 'kelvarinth', 'kelvarinth.log'), 'utf8');
  assert.match(log, /automation allowed/);
});

test('search, a new card saved, its card view with suggestions', async () => {
  const partner = await app('UpsertCandidate', {
    firstName: 'שרה', lastName: 'לוי', gender: 'female', birthDate: '1997-06-01', city: 'ירושלים', community: 'אשכנזי', references: [],
  });
  assert.ok(partner.id, JSON.stringify(partner));

  await click(await byText('.nav-btn', 'חיפוש'));
  await byText('.search-table tr.row', 'שרה לוי');
  await screenshot('desktop-search-dark');

  await click(await byText('.nav-btn', 'כרטיס חדש'));
  await type(await waitElement('input[name=firstName]'), 'דוד');
  await type(await find('input[name=lastName]'), 'כהן');
  await type(await find('input[name=city]'), 'ירושלים');
  await type(await find('input[name=birthDate]'), '10/03/1995');
  await byText('[data-testid=hebrew-date]', 'תשנ״ה');
  await screenshot('desktop-editor-dark');
  await click(await byText('.card-editor .view-header button', 'שמירה'));
  await byText('.card-view h1', 'דוד כהן');
  await byText('.suggestions-table tbody tr', 'שרה לוי');
  await screenshot('desktop-card-dark');
});

test('the comparison, and its export through the save dialog', async () => {
  // A table row is no element WebDriver can click; its name cell is.
  await click(await byText('.suggestions-table tbody td.has-ell', 'שרה לוי'));
  await click(await byText('.suggestions .actions.under button', 'הראה התאמה'));
  await waitElement('.compare-view .score-panel');
  await screenshot('desktop-compare-dark');

  await click(await byText('.compare-view .actions button', 'ייצוא PDF'));
  // The save dialog is GTK's own window; the name field has the focus and takes a whole path.
  const dialog = await waitFor('the save dialog', async () => {
    const ids = (await xdo('search', '--onlyvisible', '--name', '.')).split('\n');
    for (const id of ids) {
      if (id && (await xdo('getwindowname', id)) !== TITLE) return id;
    }
    return null;
  });
  // xdotool types what the keyboard map has keys for: an ASCII path.
  exportPath = path.join(home, 'compare.pdf');
  await xdo('windowfocus', '--sync', dialog);
  await xdo('key', '--clearmodifiers', 'ctrl+a');
  await xdo('type', '--delay', '20', exportPath);
  await mkdir(artifacts, { recursive: true });
  await run('import', ['-window', 'root', path.join(artifacts, 'desktop-save-dialog-screen.png')]).catch(() => {});
  await xdo('key', 'Return');
  const notice = await byText('.compare-view .export-notice .path', exportPath);
  assert.ok(notice);
  const info = await waitFor('the PDF', () => stat(exportPath).catch(() => null));
  assert.ok(info.size > 1000);
  assert.equal((await readFile(exportPath)).subarray(0, 5).toString(), '%PDF-');
  await screenshot('desktop-export-dark');
});

test('selects are drawn by the page in both themes', async () => {
  await click(await byText('.nav-btn', 'חיפוש'));
  const dark = await script(
    'const s = getComputedStyle(document.querySelector(".filters select")); return [s.appearance || s.webkitAppearance, s.backgroundColor];',
  );
  assert.deepEqual(dark, ['none', 'rgb(15, 23, 42)']);
  await click(await find('button.btn.ghost.icon[aria-label="הגדרות כלליות"]'));
  await waitElement('.modal select[name=theme]');
  await script(
    'const s = document.querySelector(".modal select[name=theme]"); s.value = "light"; s.dispatchEvent(new Event("change", { bubbles: true }));',
  );
  await click(await byText('.modal button', 'שמירה'));
  await settingsClosed();
  await waitFor('the light theme', async () => script('return document.documentElement.classList.contains("light");'));
  const light = await script('return getComputedStyle(document.querySelector(".filters select")).backgroundColor;');
  assert.equal(light, 'rgb(255, 255, 255)');
  await screenshot('desktop-search-light');
  await click(await byText('.search-table td.name-cell', 'דוד כהן'));
  await byText('.suggestions-table tbody tr', 'שרה לוי');
  await screenshot('desktop-card-light');
});

test('"System" takes the system\'s colours, also after another theme was chosen', async () => {
  const choose = async (theme) => {
    await click(await find('button.btn.ghost.icon[aria-label="הגדרות כלליות"]'));
    await waitElement('.modal select[name=theme]');
    await script(
      'const s = document.querySelector(".modal select[name=theme]"); s.value = arguments[0]; s.dispatchEvent(new Event("change", { bubbles: true }));',
      [theme],
    );
    await click(await byText('.modal button', 'שמירה'));
    await settingsClosed();
  };
  const shown = (cls) => waitFor(`the ${cls} theme`, async () => script('return document.documentElement.classList.contains(arguments[0]);', [cls]));
  await choose('system');
  await shown('dark');
  await choose('light');
  await shown('light');
  await choose('system');
  await shown('dark');
  await screenshot('desktop-card-system-dark');
  await choose('light');
  await shown('light');
});

// What the toolkit would draw in the window, looked up in the page: a control GTK draws has its
// native appearance, a colour input opens GTK's colour dialog, a visible file input says
// "Choose Files" in English, and window.confirm is GTK's own box titled with the address.
const NATIVE_CONTROLS = `
  const native = [];
  for (const el of document.querySelectorAll('input, select, textarea, button')) {
    const type = (el.getAttribute('type') || '').toLowerCase();
    const look = getComputedStyle(el);
    if (type === 'color') native.push('a colour input');
    if (type === 'file' && el.getBoundingClientRect().width > 2) native.push('a visible file input');
    if ((type === 'checkbox' || type === 'radio' || el.tagName === 'SELECT') && (look.appearance || look.webkitAppearance) !== 'none')
      native.push('a ' + (el.tagName === 'SELECT' ? 'select' : type) + ' drawn by the toolkit');
  }
  return native;`;

test('the page draws every control itself: check boxes, radios, colours, the photo button, questions', async () => {
  // Any use of the browser's own boxes is caught from here on.
  await script('window.__nativeBoxes = []; window.confirm = (m) => { window.__nativeBoxes.push(m); return false; }; window.alert = window.confirm;');
  const seen = {};
  const look = async (name) => {
    await screenshot(`desktop-controls-${name}`);
    seen[name] = await script(NATIVE_CONTROLS);
  };
  await click(await byText('.nav-btn', 'חיפוש'));
  await waitElement('.search-table');
  await look('search');
  await click(await byText('.search-table td.name-cell', 'דוד כהן'));
  await byText('.suggestions-table tbody tr', 'שרה לוי');
  await look('card');
  await click(await byText('.card-view .view-header button', 'עריכה'));
  await waitElement('.card-editor .file-btn');
  await look('editor');
  await click(await byText('.card-editor .view-header button', 'ביטול'));
  await byText('.suggestions-table tbody td.has-ell', 'שרה לוי');
  await click(await byText('.suggestions-table tbody td.has-ell', 'שרה לוי'));
  await click(await byText('.suggestions .actions.under button', 'ניהול פגישות'));
  await waitElement('.meetings-view .color-picker');
  await look('meetings');
  await click(await byText('.meetings-view .actions button', 'מחיקת שידוך'));
  await waitElement('.modal.confirm-dialog');
  await look('question');
  await click(await byText('.confirm-dialog .modal-actions button', 'ביטול'));
  await click(await find('button.btn.ghost.icon[aria-label="הגדרות כלליות"]'));
  await waitElement('.modal select[name=theme]');
  await look('settings');
  await click(await byText('.modal button', 'ביטול'));
  // Back to the card, where the next test starts.
  await click(await byText('.meetings-view .actions button', 'חזרה'));
  await waitElement('.card-view .suggestions-table');
  const found = Object.entries(seen).flatMap(([view, list]) => list.map((what) => `${view}: ${what}`));
  assert.deepEqual(found, [], 'controls drawn by the toolkit');
  assert.deepEqual(await script('return window.__nativeBoxes;'), [], 'questions asked in the toolkit\'s box');
});

test('closing the window with unsaved work asks the page first', async () => {
  assert.ok(closeWindow, 'CLOSE_WINDOW_BIN must name the close helper');
  await click(await byText('.card-view .view-header button', 'עריכה'));
  await type(await waitElement('input[name=occupation]'), 'אברך');
  const window = await mainWindow();
  await run(closeWindow, [window]);
  // The page's own question, in Hebrew: staying keeps the window and what was typed.
  await waitElement('.modal.confirm-dialog');
  await screenshot('desktop-confirm-dark');
  const text = await script('return document.querySelector(".confirm-dialog .confirm-text").textContent;');
  assert.equal(text, 'יש בכרטיס שינויים שלא נשמרו. לצאת בלי לשמור אותם?');
  await click(await byText('.confirm-dialog .modal-actions button', 'ביטול'));
  await waitFor('the question to close', async () => (await script('return document.querySelector(".confirm-dialog") === null;')) === true);
  assert.equal(await script('return document.querySelector("input[name=occupation]").value;'), 'אברך');
  assert.ok(await mainWindow());

  // Letting the work go closes the program.
  await run(closeWindow, [window]);
  // The click ends the program, so WebDriver may lose its answer to it.
  await click(await byText('.confirm-dialog .modal-actions button', 'יציאה בלי לשמור')).catch(() => {});
  await waitFor('the window to close', async () => (await xdo('search', '--onlyvisible', '--name', `^${TITLE}$`).catch(() => '')) === '');
});
