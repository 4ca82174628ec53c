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


class HeldServer:
    """A local HTTP service that answers only once the test lets it."""

    def __init__(self):
        self.release = threading.Event()
        self.asked = threading.Event()
        self.answered = threading.Event()
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                outer.asked.set()
                outer.release.wait(60)
                body = b'{"late":true}'
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
                self.wfile.flush()
                outer.answered.set()

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.url = "http://127.0.0.1:%d/held" % self.server.server_address[1]

    def close(self):
        self.release.set()
        self.server.shutdown()
        self.server.server_close()


class DeadPageTest(EndToEndTest):
    """The shell with its tiny page: no handlers of its own, so what a close does is the shell's."""

    PROGRAM = harness.TEST_PAGE_PROGRAM
    TIMEOUT = 150

    def test_after_the_page_died_a_close_closes_with_0_and_the_store_is_saved_at_exit(self):
        with self.launch_attached() as app:
            s = app.session
            s.load_shell_module()
            self.assertIs(s.execute_async(HOLD_CLOSE), True)
            store(s, "set", key="k", value={"n": 1})
            app.kill_page()
            app.wait_stderr(ENDED)
            # The dead page's handler no longer holds the close: the window manager's button closes.
            send_close_request(self.xvfb.display)
            self.assertEqual(app.exit_code(), 0)
        self.assertEqual(stored_file(self), {"k": {"n": 1}})

    def test_a_restore_cut_off_between_its_clear_and_its_save_leaves_the_store_as_it_was(self):
        with self.launch_attached() as app:
            s = app.session
            store(s, "set", key="a", value={"n": 1})
            store(s, "save")
            store(s, "set", key="b", value=[1, 2])  # set before the restore, not saved yet
            before = store(s, "entries")
            # The restore as the page makes it, cut off after the clear and some of the sets.
            store(s, "clear")
            store(s, "set", key="x", value={"restored": True})
            app.kill_page()
            s = app.new_session()
            self.assertEqual(store(s, "entries"), before)
            send_close_request(self.xvfb.display)
            self.assertEqual(app.exit_code(), 0)
        self.assertEqual(stored_file(self), {"a": {"n": 1}, "b": [1, 2]})

    def test_what_the_dead_page_sent_and_is_still_on_its_way_is_not_carried_out(self):
        with self.launch_attached() as app:
            s = app.session
            store(s, "set", key="a", value=1)
            store(s, "save")
            # A large message keeps the shell reading while the clear behind it waits its turn;
            # the script's own answer comes after both, so both reached the shell before the kill.
            sent = s.execute(
                "const q = window.__QUORVANE__; const path = arguments[0];"
                "q.invoke('store|has', {path, key: 'k'.repeat(arguments[1])}).catch(() => {});"
                "q.invoke('store|clear', {path}).catch(() => {});"
                "return true;", STORE, 60 * MiB)
            self.assertIs(sent, True)
            app.kill_page()
            s = app.new_session()
            self.assertEqual(store(s, "entries"), [["a", 1]])
            send_close_request(self.xvfb.display)
            self.assertEqual(app.exit_code(), 0)
        self.assertEqual(stored_file(self), {"a": 1})

    def test_an_answer_for_the_dead_page_arrives_without_harm(self):
        held = HeldServer()
        self.addCleanup(held.close)
        with self.launch_attached() as app:
            s = app.session
            s.execute("window.__QUORVANE__.invoke('shell|http.fetch', {url: arguments[0], method: 'GET',"
                      " timeout: 60, responseType: 'json'}).catch(() => {}); return true;", held.url)
            harness.wait_until(held.asked.is_set, 20, "the page's request")
            app.kill_page()
            s = app.new_session()
            held.release.set()  # the answer now goes to a page that is gone
            harness.wait_until(held.answered.is_set, 20, "the answer to be sent")
            r = s.call("shell|http.fetch", {"url": held.url, "method": "GET", "timeout": 20, "responseType": "json"})
            self.assertEqual(r["ok"]["status"], 200, r)
            self.assertEqual(r["ok"]["data"], {"late": True}, r)
            self.assertEqual(s.call("shell|os.platform"), {"ok": "linux"})
            send_close_request(self.xvfb.display)
            self.assertEqual(app.exit_code(), 0)

    def test_a_page_that_keeps_dying_is_given_up_and_the_window_still_closes(self):
        with self.launch_attached() as app:
            store(app.session, "set", key="k", value=3)
            killed = [app.kill_page()]
            for again in (1, 2):
                app.wait_stderr(LOADED_AGAIN, count=again)
                app.new_session()  # it is up again: end it once more
                killed.append(app.kill_page(besides=killed))
            app.wait_stderr(GIVEN_UP)
            self.assertEqual(app.stderr().count(ENDED), 3)
            self.assertEqual(app.stderr().count(LOADED_AGAIN), 2, "the third end within a minute is the last")
            self.assertEqual([p for p in harness.child_processes(app.proc.pid, "WebKitWebProces") if p not in killed],
                             [], "no page started after it")
            send_close_request(self.xvfb.display)
            self.assertEqual(app.exit_code(), 0)
        self.assertEqual(stored_file(self), {"k": 3})

    def test_the_web_process_killed_as_the_window_closes(self):
        with self.launch_attached() as app:
            store(app.session, "set", key="k", value=4)
            send_close_request(self.xvfb.display)
            try:
                app.kill_page()
            except (ProcessLookupError, harness.HarnessError):
                pass  # it was gone already
            self.assertEqual(app.exit_code(), 0)
        self.assertEqual(stored_file(self), {"k": 4})
        self.assertNotIn(LOADED_AGAIN, app.stderr())


class DeadFrontEndTest(FrontEndTest):
    """The real front end: after its web process died the candidate starts again at the login screen."""

    TIMEOUT = 150

    def test_the_login_screen_comes_back_at_the_start_and_the_bridge_answers(self):
        with self.launch_attached(dialog_script={"confirm": [True]}) as app:
            page = Page(app.session)
            self.log_in(page)
            start = app.session.execute("return location.pathname")
            # An address that holds a state: the page must not come back to it.
            app.session.execute("history.replaceState(null, '', '?state=held#/resume_info/life_photos')")
            app.kill_page()
            s = app.new_session()
            page = Page(s)
            page.find("#app [data-test=start]", timeout=30)
            self.assertEqual(s.execute("return location.pathname + location.search"), start)
            self.assertNotIn("/resume_info", s.execute("return location.hash"))
            self.assertEqual(s.call("store|has", {"path": STORE, "key": resume_hash(ID_NUMBER)}), {"ok": True})
            self.log_in(page, expect_id=ID_NUMBER)

            # The page that came back holds the close again, once: one question, then the exit.
            send_close_request(self.xvfb.display)
            self.assertEqual(app.exit_code(), 0)
            self.assertEqual([d["request"]["message"] for d in app.dialogs() if d["kind"] == "confirm"],
                             ["确定要退出程序？"])


class FileSizeLimitTest(EndToEndTest):
    PROGRAM = harness.TEST_PAGE_PROGRAM
    TIMEOUT = 120

    def big_file(self, size):
        os.makedirs(os.path.join(self.home, "Documents"), exist_ok=True)
        path = os.path.join(self.home, "Documents", "big.bin")  # where the page may read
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
