// Runs kelvarinth-fake-web, the scripted stand-in for the maker's web service and feed, on
// 127.0.0.1. It sits beside kelvarinth-web in the build's bin folder unless
// KELVARINTH_FAKE_WEB_BIN names it.
import { spawn } from 'node:child_process';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';

const LISTEN_LINE = /^listening on (http:\/\/127\.0\.0\.1:\d+)$/;
const START_TIMEOUT_MS = 10_000;

function fakeBinary() {
  if (process.env.KELVARINTH_FAKE_WEB_BIN) return process.env.KELVARINTH_FAKE_WEB_BIN;
  const web = process.env.KELVARINTH_WEB_BIN;
  if (!web) throw new Error('KELVARINTH_WEB_BIN must name the kelvarinth-web binary');
  return path.join(path.dirname(web), 'kelvarinth-fake-web');
}

/** One scripted route: `answer` holds "json", "text" or "base64" and optionally "status", "contentType". */
export function route(method, routePath, answer) {
  return { method, path: routePath, ...answer };
}

export async function startFakeWeb(routes) {
  const dir = await mkdtemp(path.join(tmpdir(), 'kelvarinth-fake-'));
  const scriptFile = path.join(dir, 'script.json');
  await writeFile(scriptFile, JSON.stringify({ routes }));
  const proc = spawn(fakeBinary(), [scriptFile], { stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  proc.stderr.setEncoding('utf8');
  proc.stderr.on('data', (c) => {
    stderr += c;
  });
  const exited = new Promise((resolve) => proc.once('exit', (code, signal) => resolve({ code, signal })));
  const first = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`kelvarinth-fake-web printed nothing in time\n${stderr}`)), START_TIMEOUT_MS);
    createInterface({ input: proc.stdout }).once('line', (line) => {
      clearTimeout(timer);
      resolve(line);
    });
    proc.once('error', (err) => {
      clearTimeout(timer);
      reject(err);
    });
    exited.then(({ code, signal }) => {
      clearTimeout(timer);
      reject(new Error(`kelvarinth-fake-web exited early (code ${code}, signal ${signal})\n${stderr}`));
    });
  });
  const m = LISTEN_LINE.exec(first);
  if (!m) {
    proc.kill('SIGKILL');
    throw new Error(`unexpected first line from kelvarinth-fake-web: ${JSON.stringify(first)}`);
  }
  const base = m[1];
  const control = async (method, p, body) => {
    const res = await fetch(`${base}/__fake/${p}`, { method, body: body === undefined ? undefined : JSON.stringify(body) });
    if (!res.ok) throw new Error(`fake ${p}: HTTP ${res.status}`);
    return res.json();
  };
  return {
    base,
    /** Replaces every scripted answer. */
    script: (newRoutes) => control('POST', 'script', { routes: newRoutes }),
    /** Every request the fake has had so far. */
    requests: () => control('GET', 'requests'),
    async stop() {
      if (proc.exitCode === null && proc.signalCode === null) proc.kill('SIGTERM');
      const result = await exited;
      await rm(dir, { recursive: true, force: true });
      return result;
    },
  };
}
