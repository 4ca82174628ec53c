"""Backup and restore of a large store from the header, in the real window: a store of
CANDIDATES records, each with a photo of PHOTO_BYTES bytes (41 MB of backup by default;
QV_BENCH_CANDIDATES chooses another count, about 41 kB of backup each).

For each program given (the build's own by default; several build folders compare old
and new in one run, taking turns), and each run:
- "备份" until the notification "数据已备份", beside the baseline: `openssl enc -sm4-ecb`
  on the same pair-list text into a file, plus the store's own save of the same store;
- "恢复" of that file until the dialog "成功", beside `openssl enc -d -sm4-ecb` of the file
  plus the store's save;
- the longest wait of a trivial script sent through WebDriver while each one runs;
- the web process's and the program's peak resident memory during each one, against the
  file's size.

    QV_BINARY_DIR=build python3 tests/e2e/bench_backup.py [runs] [build-folder ...]
"""

import base64
import hashlib
import json
import os
import random
import statistics
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from test_backup import click_header_button, pair_list_text  # noqa: E402
from ui import ID_NUMBER, FrontEndTest, Page, resume_hash, ui_settings  # noqa: E402

CANDIDATES = int(os.environ.get("QV_BENCH_CANDIDATES", "1000"))
PHOTO_BYTES = 27_000
FULL_DOC = os.path.join(harness.SOURCE_DIR, "bench", "pdf", "full_resume.json")

# Clicks a header button; window.__qv_bench is set once `selector` shows `text`.
WHEN_SHOWN = """
window.__qv_bench = null;
const [button, selector, text] = arguments;
const t0 = performance.now();
const seen = new MutationObserver(() => {
  const hit = [...document.querySelectorAll(selector)].find((e) => e.textContent.includes(text));
  if (!hit) return;
  seen.disconnect();
  window.__qv_bench = {ms: performance.now() - t0};
});
seen.observe(document.body, {childList: true, subtree: true, characterData: true});
[...document.querySelectorAll('.app-header button')].find((b) => b.textContent.trim() === button).click();
"""

STORE_SAVE = """
const done = arguments[arguments.length - 1];
const t0 = performance.now();
window.__QUORVANE__.invoke('store|save', {path: 'resumes.store'})
  .then(() => done({ms: performance.now() - t0}), (e) => done({error: String(e)}));
"""


def large_store(template):
    """CANDIDATES records shaped as the program stores them, the first one the logged-in
    candidate's; each holds the full document with a photo of its own."""
    rng = random.Random(7)
    with open(FULL_DOC, encoding="utf-8") as f:
        doc = json.load(f)
    records = {}
    for i in range(CANDIDATES):
        key = resume_hash(ID_NUMBER) if i == 0 else hashlib.md5(b"candidate %d" % i).hexdigest()
        photo = base64.b64encode(rng.randbytes(PHOTO_BYTES)).decode("ascii")
        record = dict(template, resume_hash=key)
        record["resume_doc"] = dict(doc, basic_info=dict(doc["basic_info"], photo="data:image/jpeg;base64," + photo))
        records[key] = record
    return records


def write_large_store(test, program=None):
    """Puts the large store into the store file of a front-end test's home, its first record
    the one the page makes for the logged-in candidate."""
    with test.launch(program=program) as app:
        page = Page(app.session)
        page.find("[data-test=start]")
        test.enter(page)
        template = test.stored_records()[resume_hash(ID_NUMBER)]
    with open(test.store_file(), "w", encoding="utf-8") as f:
        json.dump(large_store(template), f, ensure_ascii=False, indent=2)


def web_process(home):
    """The pid of the web process of the program whose HOME is `home`."""
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                if b"WebKitWebProcess" not in f.read():
                    continue
            with open("/proc/%s/environ" % pid, "rb") as f:
                if ("HOME=" + home).encode() in f.read().split(b"\0"):
                    return int(pid)
        except OSError:
            continue
    raise harness.HarnessError("no web process found")


def timed(command):
    started = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return (time.perf_counter() - started) * 1000


class Bench(FrontEndTest):
    TIMEOUT = 3600
    RUNS = 3
    PROGRAMS = []

    def operation(self, app, pid, main_pid, button, selector, text):
        """Runs one header operation; answers (ms, longest trivial-script wait in ms, web
        process peak kB, program peak kB)."""
        for p in (pid, main_pid):
            with open("/proc/%d/clear_refs" % p, "w") as f:
                f.write("5")  # the peak resident size starts again from now
        s = app.session
        s.execute(WHEN_SHOWN, button, selector, text)
        longest = 0.0
        deadline = time.monotonic() + 900
        while time.monotonic() < deadline:
            started = time.perf_counter()
            seen = s.execute("return window.__qv_bench")
            longest = max(longest, (time.perf_counter() - started) * 1000)
            if seen:
                return seen["ms"], longest, harness.memory_kb(pid, "VmHWM"), harness.memory_kb(main_pid, "VmHWM")
            time.sleep(0.05)
        raise harness.HarnessError(button + " did not end")

    def store_save_ms(self, app):
        answer = app.session.execute_async(STORE_SAVE, timeout=300)
        if "error" in answer:
            raise harness.HarnessError("store|save: " + answer["error"])
        return answer["ms"]

    def bench_program(self, program, figures):
        bak = os.path.join(self.home, "bench.bak")
        plain = os.path.join(self.home, "bench.json")
        key = hashlib.new("sm3", ui_settings()["config_passphrase"].encode("utf-8")).hexdigest()[:32]
        answers = [bak] * self.RUNS
        with self.launch(program=program, dialog_script={"save": answers, "open": answers}) as app:
            page = Page(app.session)
            pid = web_process(self.home)
            main_pid = harness.program_pid(app.program, self.env["XDG_DATA_HOME"])
            for run in range(self.RUNS):
                if run > 0:
                    page.click(".n-dialog__action button")  # back to the login screen
                page.find("[data-test=start]")
                self.log_in(page, expect_id=ID_NUMBER)
                rss = harness.memory_kb(pid, "VmRSS")
                ms, wait, peak, main_peak = self.operation(app, pid, main_pid, "备份", ".n-notification",
                                                           "数据已备份")
                size = os.path.getsize(bak)
                with open(plain, "w", encoding="utf-8") as f:
                    f.write(pair_list_text(self.stored_records()))
                save = self.store_save_ms(app)
                encrypt = timed(["openssl", "enc", "-sm4-ecb", "-K", key, "-in", plain, "-out", plain + ".enc"])
                figures["backup"].append((ms, encrypt + save, wait, peak, rss, size, main_peak))
                ms, wait, peak, main_peak = self.operation(app, pid, main_pid, "恢复", ".n-dialog", "数据已恢复")
                save = self.store_save_ms(app)
                decrypt = timed(["openssl", "enc", "-d", "-sm4-ecb", "-K", key, "-in", bak, "-out", plain + ".dec"])
                figures["restore"].append((ms, decrypt + save, wait, peak, rss, size, main_peak))

    def test_bench(self):
        programs = self.PROGRAMS or [self.PROGRAM]
        write_large_store(self, programs[0])

        figures = {p: {"backup": [], "restore": []} for p in programs}
        for _ in range(self.RUNS):  # the programs take turns, one run each
            for program in programs:
                runs, self.RUNS = self.RUNS, 1
                try:
                    self.bench_program(program, figures[program])
                finally:
                    self.RUNS = runs

        print()
        print("%d candidates, photos of %d bytes; min / median / max of %d runs" % (CANDIDATES, PHOTO_BYTES, self.RUNS))
        for program in programs:
            print(program)
            for what, rows in figures[program].items():
                size = rows[0][5]
                ratio = [ms / base for ms, base, *_ in rows]
                column = lambda i: [row[i] for row in rows]  # noqa: E731
                print("  %-7s %s ms   baseline %s ms   ratio %s" % (
                    what, spread(column(0), "%.0f"), spread(column(1), "%.0f"), spread(ratio, "%.2f")))
                print("          longest wait of a trivial script %s ms; web process peak %s MB "
                      "(%s x the %d-byte file; %.0f MB before)" % (
                          spread(column(2), "%.0f"), spread([kb / 1024 for kb in column(3)], "%.0f"),
                          spread([kb * 1024 / size for kb in column(3)], "%.1f"), size,
                          statistics.median(column(4)) / 1024))
                print("          program peak %s MB" % spread([kb / 1024 for kb in column(6)], "%.0f"))


def spread(values, fmt):
    return " / ".join(fmt % v for v in (min(values), statistics.median(values), max(values)))


if __name__ == "__main__":
    if len(sys.argv) > 1:
        Bench.RUNS = int(sys.argv.pop(1))
    Bench.PROGRAMS = [os.path.join(os.path.abspath(d), "bin", "quorvane") for d in sys.argv[1:]]
    del sys.argv[1:]
    unittest.main(argv=[sys.argv[0], "Bench"])
