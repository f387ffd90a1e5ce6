// The export of a card and of a comparison through kelvarinth-web: the file lands in the
// export folder under the suggested name and reads back as the document we asked for.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, mkdirSync, existsSync, readdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import http from "node:http";
import { createInterface } from "node:readline";

const bin = process.env.KELVARINTH_WEB_BIN;
let server, port, token, home, exportDir, stderr = "";

function call(op, args) {
  const body = JSON.stringify({ op, args });
  return new Promise((resolve, reject) => {
    const req = http.request(
      {
        host: "127.0.0.1",
        port,
        path: "/api/call",
        method: "POST",
        headers: { Host: `127.0.0.1:${port}`, Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
      },
      (res) => {
        let data = "";
        res.on("data", (c) => (data += c));
        res.on("end", () => {
          assert.equal(res.statusCode, 200, data);
          resolve(JSON.parse(data));
        });
      },
    );
    req.on("error", reject);
    req.end(body);
  });
}

async function ok(op, args) {
  const res = await call(op, args);
  assert.equal(res.ok, true, `${op}: ${res.error}`);
  return res.result;
}

function pdfInfo(path) {
  const out = execFileSync("pdfinfo", ["-enc", "UTF-8", path], { encoding: "utf8" });
  return Object.fromEntries(out.split("\n").filter(Boolean).map((l) => [l.slice(0, l.indexOf(":")), l.slice(l.indexOf(":") + 1).trim()]));
}

// A 2x2 red PNG.
const pixel =
  "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGO4o6YGRAwQCgAjRgSh7v9IEwAAAABJRU5ErkJggg==";

before(async () => {
  assert.ok(bin, "KELVARINTH_WEB_BIN must name the kelvarinth-web binary");
  home = mkdtempSync(join(tmpdir(), "kelvarinth-export-"));
  mkdirSync(join(home, "run"), { mode: 0o700 });
  exportDir = join(home, "not", "made", "yet");
  server = spawn(bin, ["--listen", "127.0.0.1:0", "--no-open", "--export-dir", exportDir], {
    env: { ...process.env, HOME: home, XDG_CONFIG_HOME: join(home, "config"), XDG_RUNTIME_DIR: join(home, "run") },
  });
  server.stderr.on("data", (d) => (stderr += d));
  const line = await new Promise((resolve, reject) => {
    createInterface({ input: server.stdout }).once("line", resolve);
    server.once("exit", (code) => reject(new Error(`exited ${code}: ${stderr}`)));
  });
  const m = /^listening on http:\/\/127\.0\.0\.1:(\d+)\/#token=([0-9a-f]{32})$/.exec(line);
  assert.ok(m, `unexpected first line: ${line}`);
  port = Number(m[1]);
  token = m[2];
});

after(() => {
  if (server.exitCode === null) server.kill("SIGTERM");
  rmSync(home, { recursive: true, force: true });
});

test("a card is written to the export folder as a one-page PDF titled with the name", async () => {
  const card = await ok("UpsertCandidate", [
    { firstName: "Aaa", lastName: "Bbb", gender: "male", phone: "050-1234567", email: "aaa@example.invalid", heightCm: 178 },
  ]);
  await ok("AddCandidatePhotoBase64", [card.id, "a.png", pixel]);
  const path = await ok("ExportCandidatePDF", [card.id]);
  assert.equal(path, join(exportDir, "Aaa_Bbb.pdf"));
  const info = pdfInfo(path);
  assert.equal(info.Title, "כרטיס — Aaa Bbb");
  assert.equal(info.Pages, "1");
  assert.match(info["Page size"], /^595\.\d+ x 841\.\d+ pts \(A4\)/);
  const text = execFileSync("pdftotext", ["-enc", "UTF-8", path, "-"], { encoding: "utf8" });
  assert.match(text, /050-1234567/);
  assert.match(text, /aaa@example\.invalid/);
  const images = execFileSync("pdfimages", ["-list", path], { encoding: "utf8" }).trim().split("\n").slice(2);
  assert.equal(images.length, 1, "the photo is embedded");
});

test("a comparison is written under its own name; a missing card writes nothing", async () => {
  const a = await ok("UpsertCandidate", [{ firstName: "Ccc", lastName: "Ddd", gender: "male", city: "Haifa" }]);
  const b = await ok("UpsertCandidate", [{ firstName: "Eee", lastName: "Fff", gender: "female", city: "haifa" }]);
  const path = await ok("ExportComparePDF", [a.id, b.id]);
  assert.equal(path, join(exportDir, "compare_Ccc_Eee.pdf"));
  const info = pdfInfo(path);
  assert.equal(info.Title, "השוואת התאמה");
  assert.equal(info.Pages, "1");

  const before = readdirSync(exportDir).sort();
  const missing = await call("ExportComparePDF", [a.id, 999999]);
  assert.deepEqual(missing, { ok: false, error: "sql: no rows in result set" });
  const wrongType = await call("ExportCandidatePDF", ["x"]);
  assert.equal(wrongType.ok, false);
  assert.match(wrongType.error, /^argument 1: expected integer/);
  assert.deepEqual(readdirSync(exportDir).sort(), before);
  assert.ok(existsSync(path));
});

test("two cards of the same name export to two files; the first is kept", async () => {
  const first = await ok("UpsertCandidate", [{ firstName: "Ggg", lastName: "Hhh", gender: "male", phone: "050-1111111" }]);
  const second = await ok("UpsertCandidate", [{ firstName: "Ggg", lastName: "Hhh", gender: "male", phone: "050-2222222" }]);
  const a = await ok("ExportCandidatePDF", [first.id]);
  const b = await ok("ExportCandidatePDF", [second.id]);
  const c = await ok("ExportCandidatePDF", [first.id]);
  assert.equal(a, join(exportDir, "Ggg_Hhh.pdf"));
  assert.equal(b, join(exportDir, "Ggg_Hhh (2).pdf"));
  assert.equal(c, join(exportDir, "Ggg_Hhh (3).pdf"));
  const text = (p) => execFileSync("pdftotext", ["-enc", "UTF-8", p, "-"], { encoding: "utf8" });
  assert.match(text(a), /050-1111111/);
  assert.match(text(b), /050-2222222/);
});
