#!/usr/bin/env python3
"""Measures kelvarinth-web from outside, as the page uses it, at a matchmaker's full scale:
50,000 cards and a card with 30 phone photos.

  bench/scale_web.py [BUILD_DIR]        (default: build)

Prints, each with its target:
  - the card with 30 phone photos opened: GetCandidate's time and answer size, the 30 tiles
    (first view: the copies made while the photos were added, or made then; later views: read), and the program's peak memory;
  - kept-alive calls: the mean time of a small call on one connection;
  - active matches, meetings, suggestions and a comparison with photos: time to answer;
  - search at 50,000 cards: the first page of a common word, of everything, sorted by town,
    and the whole list without a page (the old answer) for comparison;
  - resident memory when idle after 25 exports, 50 card views and 20 searches.
"""
import http.client
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from base64 import b64encode
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
BIN = os.path.join(BUILD, "bin", "kelvarinth-web")
CARDS = 50_000
PHOTOS = 30

SEED = f"""
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < {CARDS - 1})
INSERT INTO candidates (first_name, last_name, gender, birth_date, city, phone, status, created_at, updated_at)
SELECT 'שם' || (i % 97), 'משפחה' || i, CASE i % 2 WHEN 1 THEN 'male' ELSE 'female' END,
       CASE WHEN i % 9 = 0 THEN '' ELSE printf('%d-0%d-1%d', 1970 + i % 35, 1 + i % 9, i % 10) END,
       CASE i % 5 WHEN 0 THEN 'ירושלים' WHEN 1 THEN 'בני ברק' WHEN 2 THEN 'חיפה' WHEN 3 THEN '' ELSE 'אלעד' END,
       printf('05%d-%d', i % 10, 1000000 + i), 'active', '2024-01-01T00:00:00Z', '2024-01-01T00:00:00Z'
FROM n;
"""


def verdict(ok):
    return "ok" if ok else "MISSED"


class Server:
    def __init__(self, home, export_dir):
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_RUNTIME_DIR=os.path.join(home, "run"))
        os.makedirs(env["XDG_CONFIG_HOME"], exist_ok=True)
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        self.proc = subprocess.Popen([BIN, "--listen", "127.0.0.1:0", "--no-open", "--export-dir", export_dir],
                                     env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.proc.stdout.readline()
        m = re.match(r"listening on http://127\.0\.0\.1:(\d+)/#token=([0-9a-f]+)", line)
        if not m:
            raise SystemExit(f"kelvarinth-web did not start: {line!r}")
        self.port, self.token = int(m.group(1)), m.group(2)
        self.db = os.path.join(env["XDG_CONFIG_HOME"], "kelvarinth", "kelvarinth.db")
        self.local = threading.local()

    def conn(self):
        if not hasattr(self.local, "c"):
            self.local.c = http.client.HTTPConnection("127.0.0.1", self.port)
        return self.local.c

    def headers(self):
        return {"Authorization": "Bearer " + self.token, "Host": f"127.0.0.1:{self.port}",
                "Content-Type": "application/json"}

    def exchange(self, method, path, body=None):
        """A request on this thread's kept-alive connection, opened again when the server
        closed it after its idle time-out."""
        for attempt in range(2):
            c = self.conn()
            try:
                t0 = time.perf_counter()
                c.request(method, path, body, self.headers())
                res = c.getresponse()
                data = res.read()
                return res.status, data, time.perf_counter() - t0
            except (BrokenPipeError, ConnectionResetError, http.client.RemoteDisconnected):
                c.close()
                del self.local.c
                if attempt:
                    raise
        raise AssertionError("unreachable")

    def call(self, op, *args):
        """(result, seconds, answer bytes) over this thread's kept-alive connection."""
        _, body, took = self.exchange("POST", "/api/call", json.dumps({"op": op, "args": list(args)}))
        env = json.loads(body)
        if not env["ok"]:
            raise SystemExit(f"{op}: {env['error']}")
        return env["result"], took, len(body)

    def photo(self, pid, size):
        status, body, _ = self.exchange("GET", f"/photos/{pid}/{size}")
        if status != 200:
            raise SystemExit(f"photo {pid}/{size}: {status}")
        return len(body)

    def status(self, key):
        with open(f"/proc/{self.proc.pid}/status") as f:
            for line in f:
                if line.startswith(key + ":"):
                    return int(line.split()[1]) / 1024  # MiB
        return 0.0

    def reset_peak(self):
        with open(f"/proc/{self.proc.pid}/clear_refs", "w") as f:
            f.write("5")

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        self.proc.wait(timeout=30)


def phone_photos(work):
    """Four distinct 12-megapixel phone photos with sensor noise, two of them held sideways."""
    names = []
    for i, orient in enumerate(["TopLeft", "RightTop", "TopLeft", "RightTop"]):
        path = os.path.join(work, f"phone{i}.jpg")
        subprocess.run(["convert", "-seed", str(i + 1), "-size", "800x600", "plasma:fractal", "-resize", "4000x3000!",
                        "-attenuate", "0.6", "+noise", "Gaussian", "-quality", "85", "-orient", orient, path],
                       check=True)
        names.append(path)
    return names


def timed_tiles(server, ids, size="tile"):
    t0 = time.perf_counter()
    with ThreadPoolExecutor(6) as pool:  # a browser's connections to one host
        sizes = list(pool.map(lambda pid: server.photo(pid, size), ids))
    return time.perf_counter() - t0, sum(sizes)


def main():
    if not os.path.exists(BIN):
        raise SystemExit(f"missing {BIN}: build kelvarinth-web first")
    work = tempfile.mkdtemp(prefix="kelvarinth-scale-")
    try:
        run(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def run(work):
    home, exports = os.path.join(work, "home"), os.path.join(work, "exports")
    os.makedirs(exports)
    first = Server(home, exports)
    first.stop()
    subprocess.run(["sqlite3", first.db], input=SEED, text=True, check=True)
    photos = phone_photos(work)
    sizes = [os.path.getsize(p) for p in photos]
    print(f"phone photos: 4000x3000, {min(sizes) / 1e6:.1f} to {max(sizes) / 1e6:.1f} MB each")

    s = Server(home, exports)
    try:
        card = s.call("UpsertCandidate", {"firstName": "רחל", "lastName": "גבאי", "gender": "female",
                                          "birthDate": "1999-05-05", "city": "חיפה"})[0]
        partner = s.call("UpsertCandidate", {"firstName": "דוד", "lastName": "לוי", "gender": "male",
                                             "birthDate": "1996-02-02", "city": "חיפה"})[0]
        blobs = [b64encode(open(p, "rb").read()).decode() for p in photos]
        for i in range(PHOTOS):
            s.call("AddCandidatePhotoBase64", card["id"], f"p{i}.jpg", blobs[i % len(blobs)])
        for i in range(6):
            s.call("AddCandidatePhotoBase64", partner["id"], f"q{i}.jpg", blobs[i % len(blobs)])
        del blobs

        # --- the card with 30 phone photos, as the card view opens it
        s.reset_peak()
        got, took, size = s.call("GetCandidate", card["id"])
        ids = [p["id"] for p in got["photos"]]
        first_tiles, tile_bytes = timed_tiles(s, ids)
        peak_first = s.status("VmHWM")
        got, took2, size2 = s.call("GetCandidate", card["id"])
        again_tiles, _ = timed_tiles(s, ids)
        viewer_first, viewer_bytes = timed_tiles(s, ids[:1], "viewer")
        print(f"== card with {PHOTOS} phone photos")
        print(f"GetCandidate: {took * 1000:.1f} ms, answer {size / 1024:.1f} KB   "
              f"[target < 150 ms, <= 2 MB: {verdict(took < 0.15 and size <= 2 << 20)}]")
        print(f"  again: {took2 * 1000:.1f} ms; tiles: first view {first_tiles * 1000:.0f} ms (right after adding), "
              f"later views {again_tiles * 1000:.0f} ms, {tile_bytes / 1024:.0f} KB for {PHOTOS}; "
              f"one viewer copy {viewer_first * 1000:.0f} ms, {viewer_bytes / 1024:.0f} KB")
        print(f"peak memory while opening: {peak_first:.1f} MiB   [target < 200: {verdict(peak_first < 200)}]")

        # --- small calls on one kept-alive connection
        times = [s.call("AppInfo")[1] for _ in range(40)]
        mean = sum(times[5:]) / len(times[5:])
        print(f"== kept-alive call: mean {mean * 1000:.2f} ms   [no 40 ms delay: {verdict(mean < 0.01)}]")

        # --- active matches, meetings, suggestions, comparison
        others = s.call("SearchCandidates", {"query": "משפחה1", "gender": "male",
                                             "page": {"limit": 5}})[0]["rows"]
        women = s.call("SearchCandidates", {"query": "משפחה2", "gender": "female",
                                            "page": {"limit": 5}})[0]["rows"]
        pair = None
        for man, woman in zip(others[:4], women[:4]):
            pair = s.call("StartMeetings", man["id"], woman["id"], 70)[0]
        pair = s.call("StartMeetings", partner["id"], card["id"], 80)[0]
        print("== views (ms, target < 150 each)")
        for name, op, args in [("active matches", "ListActivePairs", []), ("meetings", "ListMeetings", [pair["id"]]),
                               ("comparison with photos", "CompareCandidates", [partner["id"], card["id"]])]:
            best = min(s.call(op, *args)[1] for _ in range(3))
            print(f"  {name}: {best * 1000:.1f} ms   [{verdict(best < 0.15)}]")
        # Suggestions read the pool of active cards again after any commit, and keep it while
        # nothing changes: the first list after a save, and the next card's list.
        scratch = s.call("UpsertCandidate", {"firstName": "טיוטה", "lastName": "לבדיקה", "gender": "male"})[0]

        def after_a_change():
            s.call("UpsertCandidate", dict(scratch, version=0, city=f"עיר{time.monotonic_ns()}"))
            return s.call("SuggestMatches", partner["id"], {})[1]

        first = min(after_a_change() for _ in range(3))
        print(f"  suggestions, first after a change: {first * 1000:.1f} ms   [{verdict(first < 0.15)}]")
        kept = min(s.call("SuggestMatches", who["id"], {})[1] for who in others[:3])
        print(f"  suggestions of the next card: {kept * 1000:.1f} ms   [{verdict(kept < 0.15)}]")

        # --- search at 50,000 cards
        s.call("SearchCandidates", {"query": "חימום", "page": {"limit": 1}})  # folded copies of the seeded cards
        print(f"== search at {CARDS} cards, first page of 100 (target < 200 ms from the key press)")
        for name, flt in [("common word", {"query": "שם1"}), ("everything", {}),
                          ("everything by town", {"page_sort": "city"})]:
            sort = flt.pop("page_sort", "")
            page = {"limit": 100, "offset": 0, "withTotal": True, "sortBy": sort}
            best = min(s.call("SearchCandidates", dict(flt, page=page))[1] for _ in range(3))
            res, _, size = s.call("SearchCandidates", dict(flt, page=page))
            print(f"  {name}: {best * 1000:.0f} ms, {res['total']} cards, answer {size / 1024:.0f} KB   "
                  f"[{verdict(best < 0.2)}]")
        _, took, size = s.call("SearchCandidates", {})
        print(f"  whole list without a page (the old answer): {took * 1000:.0f} ms, {size / 1e6:.1f} MB")

        # --- a card with 14 phone photos exported (the documents draw the viewer copies)
        card14 = s.call("UpsertCandidate", {"firstName": "מרים", "lastName": "כץ", "gender": "female",
                                            "birthDate": "1998-03-03", "city": "חיפה"})[0]
        blobs = [b64encode(open(p, "rb").read()).decode() for p in photos]
        ids14 = [s.call("AddCandidatePhotoBase64", card14["id"], f"m{i}.jpg", blobs[i % len(blobs)])[0]["id"]
                 for i in range(14)]
        del blobs
        first14 = s.call("ExportCandidatePDF", card14["id"])[1]
        best14 = min(s.call("ExportCandidatePDF", card14["id"])[1] for _ in range(3))
        print(f"== card with 14 phone photos exported: first {first14:.2f} s (right after adding), "
              f"then {best14:.2f} s   [target < 0.25: {verdict(best14 < 0.25)}]")
        del ids14

        # --- memory given back after mixed use
        t0 = time.perf_counter()
        for i in range(25):
            s.call("ExportComparePDF", partner["id"], card["id"])
        exports_s = time.perf_counter() - t0
        for i in range(50):
            s.call("GetCandidate", card["id"])
            timed_tiles(s, ids)
            s.photo(ids[i % len(ids)], "viewer")
        for i in range(20):
            if i % 2:
                s.call("SearchCandidates", {"query": f"שם{i}"})
            else:
                s.call("SearchCandidates", {"page": {"limit": 100, "offset": i * 100, "withTotal": True,
                                                     "sortBy": "age"}})
        peak = s.status("VmHWM")
        busy = s.status("VmRSS")
        time.sleep(4)
        idle = s.status("VmRSS")
        print(f"== memory: 25 comparison exports ({exports_s / 25 * 1000:.0f} ms each), 50 card views, 20 searches")
        print(f"  peak {peak:.0f} MiB, right after {busy:.0f} MiB, idle {idle:.0f} MiB   [target < 250: {verdict(idle < 250)}]")
    finally:
        s.stop()


if __name__ == "__main__":
    main()
