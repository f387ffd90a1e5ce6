// The HTTP interface of kelvarinth-web, spoken to as any client would: the token, the
// Host check, the size cap and the envelope.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import http from "node:http";
import { createInterface } from "node:readline";

const bin = process.env.KELVARINTH_WEB_BIN;
let server, port, token, home, stderr = "";

function request({ path = "/api/call", method = "POST", headers = {}, body = "" }) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: "127.0.0.1", port, path, method, headers: { Host: `127.0.0.1:${port}`, ...headers } }, (res) => {
      let data = "";
      res.on("data", (c) => (data += c));
      res.on("end", () => resolve({ status: res.statusCode, body: data, headers: res.headers }));
    });
    req.on("error", reject);
    req.end(body);
  });
}

function call(op, args, headers = {}) {
  return request({ headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json", ...headers }, body: JSON.stringify({ op, args }) });
}

function startServer(extra = [], runtimeDir = join(home, "run")) {
  const child = spawn(bin, ["--listen", "127.0.0.1:0", "--no-open", ...extra], {
    env: { ...process.env, HOME: home, XDG_CONFIG_HOME: join(home, "config"), XDG_RUNTIME_DIR: runtimeDir },
  });
  child.stderr.on("data", (d) => (stderr += d));
  return child;
}

before(async () => {
  assert.ok(bin, "KELVARINTH_WEB_BIN must name the kelvarinth-web binary");
  home = mkdtempSync(join(tmpdir(), "kelvarinth-web-"));
  mkdirSync(join(home, "run"), { mode: 0o700 });
  server = startServer(["--token", "0123456789abcdef0123456789abcdef"]);
  const line = await new Promise((resolve, reject) => {
    createInterface({ input: server.stdout }).once("line", resolve);
    server.once("exit", (code) => reject(new Error(`exited ${code}: ${stderr}`)));
  });
  const m = /^listening on http:\/\/127\.0\.0\.1:(\d+)\/#token=([0-9a-f]{32})$/.exec(line);
  assert.ok(m, `unexpected first line: ${line}`);
  port = Number(m[1]);
  token = m[2];
  assert.equal(token, "0123456789abcdef0123456789abcdef");
});

after(() => {
  if (server.exitCode === null) server.kill("SIGTERM");
  rmSync(home, { recursive: true, force: true });
});

test("the page and the runtime script need no token", async () => {
  const page = await request({ method: "GET", path: "/" });
  assert.equal(page.status, 200);
  assert.match(page.headers["content-type"], /text\/html/);
  assert.match(page.body, /runtime\.js/);
  const runtime = await request({ method: "GET", path: "/runtime.js" });
  assert.equal(runtime.status, 200);
  assert.match(runtime.body, /window\.kelvarinth/);
  assert.equal((await request({ method: "GET", path: "/no/such/file.js" })).status, 404);
  for (const res of [page, runtime]) {
    const csp = res.headers["content-security-policy"] ?? "";
    assert.match(csp, /script-src 'self';/);
    assert.match(csp, /img-src 'self' data:/);
    assert.match(csp, /frame-ancestors 'none'/);
    assert.doesNotMatch(csp, /unsafe-inline|unsafe-eval/);
    assert.equal(res.headers["x-frame-options"], "DENY");
  }
});

test("calls need the token and our own Host", async () => {
  assert.equal((await call("AppInfo", [], { Authorization: "" })).status, 401);
  assert.equal((await call("AppInfo", [], { Authorization: "Bearer 0123456789abcdef0123456789abcdee" })).status, 401);
  assert.equal((await call("AppInfo", [], { Host: `evil.example:${port}` })).status, 403);
  assert.equal((await call("AppInfo", [], { Host: `127.0.0.1:${port + 1}` })).status, 403);
  const viaLocalhost = await call("AppInfo", [], { Host: `localhost:${port}` });
  assert.equal(viaLocalhost.status, 200);
  assert.equal(viaLocalhost.headers["access-control-allow-origin"], undefined, "no CORS headers");
});

test("the envelope both ways", async () => {
  const info = await call("AppInfo", []);
  assert.equal(info.status, 200);
  assert.deepEqual(JSON.parse(info.body), { ok: true, result: { name: "קלברינת", version: "1.0.7", vendor: "quendo" } });
  assert.deepEqual(JSON.parse((await call("NoSuchOperation", [])).body), { ok: false, error: "unknown operation: NoSuchOperation" });
  const wrongCount = JSON.parse((await call("AppInfo", [1])).body);
  assert.equal(wrongCount.ok, false);
  assert.match(wrongCount.error, /expected 0 arguments/);
  const wrongType = JSON.parse((await call("OpenExternalURL", [5])).body);
  assert.deepEqual(wrongType, { ok: false, error: "argument 1: expected string, got number" });
  assert.deepEqual(JSON.parse((await call("OpenExternalURL", ["javascript:alert(1)"])).body), { ok: false, error: "unsupported address" });
  assert.deepEqual(JSON.parse((await call("OpenExternalURL", ["https://example.invalid/x"])).body), { ok: true, result: null });
  // The log line travels through a pipe and may come a moment after the answer.
  for (let i = 0; i < 40 && !/open: https:\/\/example\.invalid\/x/.test(stderr); i++) await new Promise((r) => setTimeout(r, 50));
  assert.match(stderr, /open: https:\/\/example\.invalid\/x/);
  for (const body of ["not json", "[1,2]", '{"op":5}', '{"op":"AppInfo","args":"x"}']) {
    const res = await request({ headers: { Authorization: `Bearer ${token}` }, body });
    assert.equal(res.status, 400, body);
  }
  // About 200 KB of nested arrays once ended the program on a stack overflow.
  const deep = "[".repeat(90000) + "]".repeat(90000);
  for (const body of [deep, `{"op":"AppInfo","args":${deep}}`]) {
    const res = await request({ headers: { Authorization: `Bearer ${token}` }, body });
    assert.equal(res.status, 400);
    assert.deepEqual(JSON.parse(res.body), { ok: false, error: "request: JSON nested deeper than 256 levels" });
  }
  assert.equal((await call("AppInfo", [])).status, 200, "still serving");
  const runtime = await request({ path: "/api/runtime", headers: { Authorization: `Bearer ${token}` }, body: '{"op":"WindowSetDarkTheme"}' });
  assert.equal(runtime.status, 200);
});

test("a body over 32 MiB is refused", async () => {
  const res = await request({ headers: { Authorization: `Bearer ${token}` }, body: Buffer.alloc(32 * 1024 * 1024 + 10, 32) });
  assert.equal(res.status, 413);
});

test("a second program on the port in use does not start, and the first keeps every call", async () => {
  // Its own data folder, so that only the port is shared.
  const other = mkdtempSync(join(tmpdir(), "kelvarinth-web-other-"));
  mkdirSync(join(other, "run"), { mode: 0o700 });
  try {
    const child = spawn(bin, ["--listen", `127.0.0.1:${port}`, "--no-open"], {
      env: { ...process.env, HOME: other, XDG_CONFIG_HOME: join(other, "config"), XDG_RUNTIME_DIR: join(other, "run") },
    });
    let err = "", out = "";
    child.stderr.on("data", (d) => (err += d));
    child.stdout.on("data", (d) => (out += d));
    const code = await new Promise((resolve) => child.once("exit", resolve));
    assert.equal(code, 1);
    assert.match(err, new RegExp(`listen 127\\.0\\.0\\.1:${port}: address in use`));
    assert.doesNotMatch(out, /listening on/);
    for (let i = 0; i < 10; i++) assert.equal((await call("AppInfo", [])).status, 200);
  } finally {
    rmSync(other, { recursive: true, force: true });
  }
});

test("text that is not valid UTF-8 is refused naming the argument", async () => {
  const cases = [
    ['{"op":"SearchCandidates","args":[{"query":"\\ud800"}]}', "argument 1"],
    ['{"op":"SetCandidateStatus","args":[1,"a\\udc00b"]}', "argument 2"],
    ['{"op":"SetCandidateStatus","args":[1,"a\\u0000b"]}', "argument 2"],
  ];
  for (const [body, which] of cases) {
    const res = await request({ headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" }, body });
    assert.equal(JSON.parse(res.body).error, `${which}: text is not valid UTF-8`, body);
  }
  const raw = Buffer.concat([Buffer.from('{"op":"SearchCandidates","args":[{"query":"'), Buffer.from([0xc3, 0x28]), Buffer.from('"}]}')]);
  const res = await request({ headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" }, body: raw });
  assert.equal(JSON.parse(res.body).error, "argument 1: text is not valid UTF-8");
});

test("a second instance is refused while the first runs; QuitApp ends the first", async () => {
  const second = startServer();
  const code = await new Promise((resolve) => second.once("exit", resolve));
  assert.equal(code, 1);
  assert.match(stderr, /another instance is already running/);
  // Another runtime folder, the same configuration folder: still the same data, still refused.
  const otherRun = join(home, "run2");
  mkdirSync(otherRun, { mode: 0o700 });
  const third = startServer([], otherRun);
  assert.equal(await new Promise((resolve) => third.once("exit", resolve)), 1);
  const exited = new Promise((resolve) => server.once("exit", resolve));
  assert.equal(JSON.parse((await call("QuitApp", [])).body).ok, true);
  assert.equal(await exited, 0);
});

test("a non-loopback listen address is refused", async () => {
  const child = spawn(bin, ["--listen", "0.0.0.0:0"], { env: { ...process.env, HOME: home } });
  let err = "";
  child.stderr.on("data", (d) => (err += d));
  const code = await new Promise((resolve) => child.once("exit", resolve));
  assert.equal(code, 2);
  assert.match(err, /non-loopback/);
});
