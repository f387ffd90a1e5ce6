// Starts kelvarinth-web in a throw-away home and drives it with Debian's chromium.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdir, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const artifactsDir = path.join(here, 'artifacts');

const LISTEN_LINE = /^listening on (http:\/\/127\.0\.0\.1:(\d+)\/)#token=([0-9a-f]{32})$/;
const START_TIMEOUT_MS = 20_000;
const STOP_TIMEOUT_MS = 10_000;

function webBinary() {
  const bin = process.env.KELVARINTH_WEB_BIN;
  if (!bin) throw new Error('KELVARINTH_WEB_BIN must name the kelvarinth-web binary');
  return bin;
}

/** A fresh HOME with its own config folder and runtime folder, so each run has its own lock. */
export async function makeHome() {
  const home = await mkdtemp(path.join(tmpdir(), 'kelvarinth-e2e-'));
  const config = path.join(home, 'config');
  const runtime = path.join(home, 'runtime');
  await mkdir(config, { recursive: true });
  await mkdir(runtime, { recursive: true, mode: 0o700 });
  return { home, config, runtime };
}

/** The database file of a home, where the program creates it on its first start. */
export function databasePath(dirs) {
  return path.join(dirs.config, 'kelvarinth', 'kelvarinth.db');
}

/**
 * Starts kelvarinth-web in a fresh home, or in `dirs` from an earlier start so that a test can
 * prepare the files between two runs.
 */
export async function startServer(extraArgs = [], { dirs: reuse } = {}) {
  const dirs = reuse ?? (await makeHome());
  const env = {
    ...process.env,
    HOME: dirs.home,
    XDG_CONFIG_HOME: dirs.config,
    XDG_RUNTIME_DIR: dirs.runtime,
  };
  const proc = spawn(webBinary(), ['--listen', '127.0.0.1:0', '--no-open', ...extraArgs], {
    env,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  proc.stderr.setEncoding('utf8');
  proc.stderr.on('data', (chunk) => {
    stderr += chunk;
  });
  const exited = new Promise((resolve) => proc.once('exit', (code, signal) => resolve({ code, signal })));

  const lines = createInterface({ input: proc.stdout });
  const first = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`kelvarinth-web printed nothing in time\n${stderr}`)), START_TIMEOUT_MS);
    lines.once('line', (line) => {
      clearTimeout(timer);
      resolve(line);
    });
    exited.then(({ code, signal }) => {
      clearTimeout(timer);
      reject(new Error(`kelvarinth-web exited early (code ${code}, signal ${signal})\n${stderr}`));
    });
  });
  const m = LISTEN_LINE.exec(first);
  if (!m) {
    proc.kill('SIGKILL');
    throw new Error(`unexpected first line from kelvarinth-web: ${JSON.stringify(first)}`);
  }
  const extra = [];
  lines.on('line', (line) => extra.push(line));

  return {
    proc,
    dirs,
    url: `${m[1]}#token=${m[3]}`,
    base: m[1],
    port: Number(m[2]),
    token: m[3],
    stderr: () => stderr,
    extraStdout: extra,
    /** Stops the server with SIGTERM and returns how it ended; the home goes unless kept. */
    async stop({ keepHome = false } = {}) {
      if (proc.exitCode === null && proc.signalCode === null) proc.kill('SIGTERM');
      const timer = setTimeout(() => proc.kill('SIGKILL'), STOP_TIMEOUT_MS);
      const result = await exited;
      clearTimeout(timer);
      if (!keepHome && !process.env.KELVARINTH_E2E_KEEP) await rm(dirs.home, { recursive: true, force: true });
      return result;
    },
  };
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}

/**
 * A server, a browser and one page opened on the server's address. Page errors are collected
 * so that a test can show them when it fails.
 */
export async function startSession({ viewport = { width: 1280, height: 860 }, serverArgs = [], dirs, fakeClock = false } = {}) {
  const server = await startServer(serverArgs, { dirs });
  let browser;
  try {
    browser = await launchBrowser();
    const context = await browser.newContext({ viewport, locale: 'he-IL', timezoneId: 'Asia/Jerusalem' });
    // A fake clock runs at the real pace but lets a test jump over the page's long timers.
    if (fakeClock) await context.clock.install();
    const page = await context.newPage();
    const pageErrors = [];
    page.on('pageerror', (err) => pageErrors.push(String(err)));
    page.on('console', (msg) => {
      if (msg.type() === 'error') pageErrors.push(msg.text());
    });
    // The page asks in its own dialogs; the browser's boxes would show the toolkit's English in
    // the desktop window. A "leave this page?" box on closing the tab is the one it may raise.
    const nativeDialogs = [];
    page.on('dialog', (d) => {
      if (d.type() !== 'beforeunload') nativeDialogs.push(`${d.type()}: ${d.message()}`);
      void d.dismiss();
    });
    await page.goto(server.url);
    return {
      server,
      browser,
      context,
      page,
      pageErrors,
      nativeDialogs,
      async close() {
        await browser.close().catch(() => {});
        return server.stop();
      },
    };
  } catch (err) {
    await browser?.close().catch(() => {});
    await server.stop();
    throw err;
  }
}

export async function screenshot(page, name) {
  await mkdir(artifactsDir, { recursive: true });
  const file = path.join(artifactsDir, `${name}.png`);
  await page.screenshot({ path: file, fullPage: false });
  return file;
}

/**
 * Answers the page's own confirm dialog when it comes (yes or no) and returns its question; it
 * may be called before the click that asks, as a promise to await after it.
 */
export async function answerConfirm(page, yes) {
  const box = page.locator('.modal.confirm-dialog');
  await box.waitFor();
  const text = (await box.locator('.confirm-text').textContent()).trim();
  await box.locator('.modal-actions button').nth(yes ? 0 : 1).click();
  await box.waitFor({ state: 'detached' });
  return text;
}

/** Calls a bound operation the way the page does, for seeding data that the test is not about. */
export function callApp(page, op, ...args) {
  return page.evaluate(([o, a]) => window.kelvarinth.main.App[o](...a), [op, args]);
}

// One session for the tests of a file: opened before them (its page shown), closed after them.
// `onOpen` receives it, so the file keeps its own `session` and `page`, and may prepare what
// the tests share (it is awaited: a second top-level hook could start before this one ends).
export function sessionForFile(onOpen) {
  let session;
  before(async () => {
    session = await startSession();
    await session.page.locator('.version').waitFor();
    await onOpen(session);
  });
  after(async () => {
    await endSession(session);
  });
}

// Closes what startSession opened and fails the test file when the server did not stop cleanly;
// errors the page threw along the way are printed for whoever reads the failure.
export async function endSession(session) {
  if (!session) return;
  if (session.pageErrors.length) console.log('page errors:', session.pageErrors);
  const exit = await session.close();
  assert.deepEqual(session.nativeDialogs ?? [], [], 'the page raised a browser dialog instead of its own');
  assert.deepEqual(exit, { code: 0, signal: null }, `kelvarinth-web did not stop cleanly:\n${session.server.stderr()}`);
}
