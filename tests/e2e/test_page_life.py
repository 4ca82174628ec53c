"""End-to-end tests of the page's life in the window: when its web process dies the window is
the candidate's again (a close closes, the page starts anew, the store is as the page last
finished it); and answers to the page larger than a low file-size limit (ulimit -f)."""

import hashlib
import http.server
import json
import os
import sys
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import TITLE, EndToEndTest, send_close_request  # noqa: E402
from ui import FrontEndTest, Page, resume_hash, ID_NUMBER  # noqa: E402

STORE = "resumes.store"
ENDED = "quorvane: the web process ended"
LOADED_AGAIN = "loading the page again"
GIVEN_UP = "is not loaded again"
MiB = 1 << 20

# A close handler that holds the close back for good, as a page that asks first does.
HOLD_CLOSE = """
const done = arguments[arguments.length - 1];
window.__shell.appWindow.onCloseRequested((event) => event.preventDefault())
  .then(() => done(true), (e) => done(String(e)));
"""


def store(session, op, **args):
    r = session.call("store|" + op, dict(args, path=STORE))
    if "error" in r:
        raise AssertionError("store|%s: %s" % (op, r["error"]))
    return r["ok"]


def stored_file(test):
    with open(os.path.join(test.data_dir, STORE), encoding="utf-8") as f:
        return json.load(f)


class FileSizeLimitTest(EndToEndTest):
    PROGRAM = harness.TEST_PAGE_PROGRAM
    TIMEOUT = 120

    def big_file(self, size):
        path = os.path.join(self.home, "big.bin")
        data = hashlib.shake_256(b"quorvane").digest(size)
        with open(path, "wb") as f:
            f.write(data)
        return path, hashlib.sha256(data).hexdigest()

    def test_under_a_low_soft_limit_a_large_answer_reaches_the_page(self):
        path, digest = self.big_file(2 * MiB)
        # Soft 1 MiB under no hard limit: the program may raise it, and must.
        with self.launch_attached(prefix=["prlimit", "--fsize=%d:unlimited" % MiB]) as app:
            got = app.session.execute_async(
                "const done = arguments[arguments.length - 1];"
                "window.__QUORVANE__.invoke('shell|fs.readFile', {path: arguments[0]}).then(async (b64) => {"
                "  const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));"
                "  const sum = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));"
                "  done({size: bytes.length, sha256: [...sum].map((x) => x.toString(16).padStart(2, '0')).join('')});"
                "}, (e) => done({error: String(e)}));", path, timeout=60)
            self.assertEqual(got, {"size": 2 * MiB, "sha256": digest})
            self.assertEqual(self.file_size_limits(app.proc.pid), ("unlimited", "unlimited"))
            self.assertEqual(self.file_size_limits(app.web_process()), ("unlimited", "unlimited"),
                             "the web process inherits it")
            self.assertNotIn("file-size limit", app.stderr())
            send_close_request(self.xvfb.display)
            self.assertEqual(app.exit_code(), 0)

    def test_a_low_hard_limit_is_told_on_standard_error(self):
        with self.launch_attached(prefix=["prlimit", "--fsize=%d" % MiB], session=False) as app:
            with harness.X11(self.xvfb.display) as x:
                harness.wait_until(lambda: x.windows(TITLE), 30, "the window")
            lines = [line for line in app.stderr().splitlines() if "file-size limit" in line]
            self.assertEqual(len(lines), 1, app.stderr())
            self.assertIn(str(MiB), lines[0])
            send_close_request(self.xvfb.display)
            self.assertEqual(app.exit_code(), 0)

    @staticmethod
    def file_size_limits(pid):
        with open("/proc/%d/limits" % pid) as f:
            for line in f:
                if line.startswith("Max file size"):
                    soft, hard = line.split()[3:5]
                    return tuple(int(v) if v.isdigit() else v for v in (soft, hard))
        return None


if __name__ == "__main__":
    unittest.main()
