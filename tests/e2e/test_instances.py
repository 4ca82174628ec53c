"""End-to-end tests of what the program does once per user: a second start finds the first
and never becomes a second writer of the store; and of replies too large for a dialog."""

import ctypes
import errno
import fcntl
import glob
import json
import os
import shlex
import shutil
import signal
import socket
import stat
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import accessibility  # noqa: E402
import harness  # noqa: E402
import services  # noqa: E402
from harness import IDENTIFIER, TITLE, program_pid, send_close_request  # noqa: E402
from ui import ID_NUMBER, PROMISER, FrontEndTest, Page, resume_hash  # noqa: E402

ALREADY_RUNNING = "程序已在运行。"
SIGXFSZ = 25
MOVED = ": the data folder was moved or removed while the program ran; nothing was written there"


def ignored_signals(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("SigIgn:"):
                return int(line.split()[1], 16)
    return 0


class Focus:
    """The X input focus, as a window manager would see it."""

    def __init__(self, display):
        self.x11 = harness.X11(display)
        x = self.x11.x
        x.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int)]
        x.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]

    def close(self):
        self.x11.close()

    def move_to_the_root(self):
        x = self.x11.x
        x.XSetInputFocus(self.x11.dpy, x.XDefaultRootWindow(self.x11.dpy), 1, 0)  # RevertToPointerRoot
        x.XSync(self.x11.dpy, 0)

    def window(self):
        focus, revert = ctypes.c_ulong(), ctypes.c_int()
        self.x11.x.XGetInputFocus(self.x11.dpy, ctypes.byref(focus), ctypes.byref(revert))
        return focus.value


class EarlierBuild:
    """A running start of an earlier build: it locks instance.lock, not the folder, and answers
    later starts at <folder>/instance.sock, until stopped."""

    def __init__(self, folder):
        os.makedirs(folder, exist_ok=True)
        self.lock = os.open(os.path.join(folder, "instance.lock"), os.O_RDWR | os.O_CREAT | os.O_CLOEXEC, 0o600)
        fcntl.flock(self.lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        self.path = os.path.join(folder, "instance.sock")
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(self.path)
        self.listener.listen(8)
        self.listener.settimeout(0.05)
        self.asked = 0
        self.stopped = False
        self.thread = threading.Thread(target=self._answer, daemon=True)
        self.thread.start()

    def _answer(self):
        while not self.stopped:
            try:
                conn, _ = self.listener.accept()
            except socket.timeout:
                continue
            with conn:
                conn.sendall(b"presented\n")
            self.asked += 1

    def stop(self):
        self.stopped = True
        self.thread.join()
        self.listener.close()
        os.close(self.lock)


class SecondStartTest(FrontEndTest):
    TIMEOUT = 200

    def start_directly(self, name, dialog_script=None, program=harness.PROGRAM, env=None, **environment):
        """The program started as a double click starts it (no driver), in this test's home."""
        env = dict(env or self.env, **environment)
        env["DISPLAY"] = self.xvfb.display
        log = os.path.join(self.home, "dialogs-%s.jsonl" % name)
        if dialog_script is not None:
            script = os.path.join(self.home, "dialog-script-%s.json" % name)
            with open(script, "w", encoding="utf-8") as f:
                json.dump(dialog_script, f)
            env["QV_DIALOG_SCRIPT"], env["QV_DIALOG_LOG"] = script, log
        proc = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                start_new_session=True)
        self.addCleanup(harness.end_group, proc)
        proc.dialog_log = log
        return proc

    @staticmethod
    def dialogs(proc):
        try:
            with open(proc.dialog_log, encoding="utf-8") as f:
                return [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def until_it_ends_or_opens_a_window(self, proc, windows):
        """Waits for `proc` to end; fails at once should it open a window beside `windows`."""
        with harness.X11(self.xvfb.display) as x:
            harness.wait_until(lambda: proc.poll() is not None or len(x.windows(TITLE)) > windows, 60,
                               "the start to end")
            shown = x.windows(TITLE)
            owners = [(x.longs(w, "_NET_WM_PID") or [None])[0] for w in shown]
        self.assertEqual(len(shown), windows, "a window of its own: windows of %r, this start %d" % (owners, proc.pid))
        return proc.communicate(timeout=10)[1]

    def top_level(self):
        """Names in the data folder (the web view's own folder holds what it holds)."""
        return sorted(os.listdir(self.data_dir))

    def runtime_sockets(self):
        return glob.glob(os.path.join(self.env["XDG_RUNTIME_DIR"], "quorvane-*.sock"))

    def assert_brought_forward(self, name, windows=1, **start):
        """A later start ends at once with status 0 and no dialog: the running one answered
        that it presented its window."""
        second = self.start_directly(name, dialog_script={}, **start)
        err = self.until_it_ends_or_opens_a_window(second, windows)
        self.assertEqual(second.returncode, 0, err)
        self.assertEqual(self.dialogs(second), [], "the running window came forward: no dialog")

    def test_a_second_start_brings_the_first_forward_and_writes_nothing(self):
        with self.launch(dialog_script={}) as app:
            page = Page(app.session)
            self.log_in(page)  # candidate 1: the store file holds the record
            first_pid = program_pid(harness.PROGRAM, self.env["XDG_DATA_HOME"])
            self.assertIsNotNone(first_pid)
            self.assertTrue(ignored_signals(first_pid) & (1 << (SIGXFSZ - 1)), "SIGXFSZ is not ignored")
            with open(self.store_file(), "rb") as f:
                stored = f.read()
            stat = os.stat(self.store_file())
            names = self.top_level()

            focus = Focus(self.xvfb.display)
            self.addCleanup(focus.close)
            with harness.X11(self.xvfb.display) as x:
                windows = x.windows(TITLE)
            self.assertEqual(len(windows), 1)
            focus.move_to_the_root()
            self.assertNotEqual(focus.window(), windows[0])

            second = self.start_directly("second", dialog_script={})
            _, err = second.communicate(timeout=60)
            self.assertEqual(second.returncode, 0, err)
            self.assertEqual(self.dialogs(second), [], "the running window came forward: no dialog")
            harness.wait_until(lambda: focus.window() == windows[0], 5, "the first window to take the focus")
            with harness.X11(self.xvfb.display) as x:
                self.assertEqual(x.windows(TITLE), windows)

            # The second start left the store and the data folder as they were.
            with open(self.store_file(), "rb") as f:
                self.assertEqual(f.read(), stored)
            self.assertEqual(os.stat(self.store_file()).st_mtime_ns, stat.st_mtime_ns)
            self.assertEqual(self.top_level(), names)

            # The first one goes on: its commitment reaches the store beside the login's record.
            self.commit(page)
            records = self.stored_records()
            self.assertEqual(list(records), [resume_hash(ID_NUMBER)])
            self.assertEqual(records[resume_hash(ID_NUMBER)]["resume_doc"]["personal_commitment"]["promiser"],
                             PROMISER)

    def test_a_second_start_says_so_when_the_first_does_not_answer(self):
        with self.launch(dialog_script={}) as app:
            app.session.call("store|set", {"path": "resumes.store", "key": "k", "value": 1})
            app.session.call("store|save", {"path": "resumes.store"})
            with open(self.store_file(), "rb") as f:
                stored = f.read()
            first_pid = program_pid(harness.PROGRAM, self.env["XDG_DATA_HOME"])
            os.kill(first_pid, signal.SIGSTOP)  # hung: it cannot answer
            try:
                started = time.monotonic()
                second = self.start_directly("second", dialog_script={})
                _, err = second.communicate(timeout=60)
                waited = time.monotonic() - started
            finally:
                os.kill(first_pid, signal.SIGCONT)
            self.assertEqual(second.returncode, 1, err)
            self.assertIn(b"already running", err)
            shown = self.dialogs(second)
            self.assertEqual([(d["kind"], d["request"]["message"], d["request"]["title"]) for d in shown],
                             [("message", ALREADY_RUNNING, TITLE)])
            print("the second start gave up after %.1f s" % waited)
            with open(self.store_file(), "rb") as f:
                self.assertEqual(f.read(), stored)
            # The first one answers again, the late question included.
            self.assertEqual(app.session.call("store|get", {"path": "resumes.store", "key": "k"}),
                             {"ok": {"found": True, "value": 1}})

    def test_whatever_lies_in_the_data_folder_a_second_start_opens_no_window(self):
        lock = os.path.join(self.data_dir, "instance.lock")
        elsewhere = os.path.join(self.home, "elsewhere")
        os.makedirs(self.data_dir)
        for n, (what, place, remove) in enumerate((("a directory", os.mkdir, os.rmdir),
                                                   ("a link", lambda at: os.symlink(elsewhere, at), os.unlink))):
            place(lock)
            try:
                with self.subTest(what), self.launch(dialog_script={}) as app:
                    app.session.call("store|set", {"path": "resumes.store", "key": "first", "value": what})
                    app.session.call("store|save", {"path": "resumes.store"})
                    with open(self.store_file(), "rb") as f:
                        stored = f.read()

                    second = self.start_directly("second-%d" % n, dialog_script={})
                    err = self.until_it_ends_or_opens_a_window(second, 1)
                    self.assertEqual(second.returncode, 0, err)
                    self.assertEqual(self.dialogs(second), [], "the running window came forward: no dialog")
                    with open(self.store_file(), "rb") as f:
                        self.assertEqual(f.read(), stored)

                    # The only writer goes on: the store holds what it wrote before and after.
                    app.session.call("store|set", {"path": "resumes.store", "key": "later", "value": n})
                    app.session.call("store|save", {"path": "resumes.store"})
                    records = self.stored_records()
                    self.assertEqual((records.get("first"), records.get("later")), (what, n))
                    self.assertTrue(os.path.lexists(lock) and not os.path.lexists(elsewhere), "left as it was")
            finally:
                remove(lock)

    def test_without_a_lock_on_the_data_folder_it_says_so_and_ends(self):
        # Where the data folder would be lies a regular file: the folder cannot be made.
        data_home = os.path.join(self.home, "data-file")
        with open(data_home, "w") as f:
            f.write("not a folder")
        folder = os.path.join(data_home, IDENTIFIER)
        proc = self.start_directly("unlocked", dialog_script={}, XDG_DATA_HOME=data_home)
        err = self.until_it_ends_or_opens_a_window(proc, 0)
        self.assertEqual(proc.returncode, 1, err)
        self.assertIn(("cannot lock the data folder " + folder).encode(), err)
        shown = self.dialogs(proc)
        self.assertEqual([(d["kind"], d["request"]["title"], d["request"]["kind"]) for d in shown],
                         [("message", TITLE, "error")])
        message = shown[0]["request"]["message"]
        named = "无法锁定数据文件夹“%s”：" % folder
        self.assertTrue(message.startswith(named) and len(message) > len(named), message)  # and the reason

    def test_two_starts_at_once_leave_one_program(self):
        first = self.start_directly("a", dialog_script={"confirm": [True]})
        second = self.start_directly("b", dialog_script={"confirm": [True]})

        def one_ended():
            return next((p for p in (first, second) if p.poll() is not None), None)
        ended = harness.wait_until(one_ended, 60, "one of the two to end")
        running = second if ended is first else first
        _, err = ended.communicate()
        self.assertIn(ended.returncode, (0, 1), err)
        if ended.returncode == 1:  # the other was still starting: it says so instead
            self.assertEqual([d["request"]["message"] for d in self.dialogs(ended)], [ALREADY_RUNNING])
        time.sleep(1)
        self.assertIsNone(running.poll(), "the one that runs must go on")
        with harness.X11(self.xvfb.display) as x:
            harness.wait_until(lambda: len(x.windows(TITLE)) == 1, 20, "its window")
        harness.send_close_request(self.xvfb.display)
        self.assertEqual(running.wait(timeout=30), 0)


    def test_a_new_account_without_a_data_home_starts_and_its_folders_are_private(self):
        # Not even the data home exists yet, as on a new account's first start.
        self.addCleanup(os.umask, os.umask(0o022))
        account = os.path.join(self.home, "new-account")
        self.env["XDG_DATA_HOME"] = os.path.join(account, ".local", "share")
        with self.launch(dialog_script={}) as app:
            page = Page(app.session)
            self.log_in(page)
            self.assertEqual(list(self.stored_records()), [resume_hash(ID_NUMBER)])
            made = [account, os.path.join(account, ".local"), self.env["XDG_DATA_HOME"], self.data_dir,
                    os.path.join(self.data_dir, "webview"), os.path.join(self.data_dir, "webview", "cache")]
            self.assertEqual({p: oct(stat.S_IMODE(os.stat(p).st_mode)) for p in made}, {p: "0o700" for p in made})
            self.assertEqual(oct(stat.S_IMODE(os.stat(self.home).st_mode)), "0o700")
            self.assert_brought_forward("second", XDG_DATA_HOME=self.env["XDG_DATA_HOME"])

    def test_the_dialog_drawn_when_the_data_folder_cannot_be_locked_says_why(self):
        # The real dialog, read as a screen reader does: no dialog script answers it.
        data_home = os.path.join(self.home, "data-file")
        with open(data_home, "w") as f:
            f.write("not a folder")
        folder = os.path.join(data_home, IDENTIFIER)
        bus = accessibility.SessionBus(self.home)
        self.addCleanup(bus.stop)
        env = dict(bus.environment(self.env), XDG_DATA_HOME=data_home, DISPLAY=self.xvfb.display)
        proc = self.start_directly("drawn", env=env)
        shown = accessibility.read_dialog(env, proc.pid)
        self.assertEqual(shown["labels"], ["无法锁定数据文件夹“%s”：%s" % (folder, os.strerror(errno.ENOTDIR))])
        self.assertEqual(len(shown["buttons"]), 1, shown)  # OK, in the session's language
        with harness.X11(self.xvfb.display) as x:
            self.assertEqual(len(x.windows(TITLE, dialogs=True)), 1, "titled as the window would be")
        self.assertIsNone(proc.poll(), "it waits for the button")
        accessibility.read_dialog(env, proc.pid, press=shown["buttons"][0])
        self.assertEqual(proc.wait(timeout=30), 1)
        self.assertIn(("cannot lock the data folder " + folder).encode(), proc.communicate(timeout=10)[1])

    def test_an_earlier_build_that_holds_the_lock_file_keeps_a_start_out_and_comes_forward(self):
        # An upgrade while the earlier build still runs: it holds instance.lock, not the folder.
        earlier = EarlierBuild(self.data_dir)
        self.addCleanup(earlier.stop)
        listening = os.stat(earlier.path).st_ino
        self.assert_brought_forward("upgraded", windows=0)
        self.assertEqual(earlier.asked, 1)
        self.assertEqual(os.stat(earlier.path).st_ino, listening, "its socket is where it was")
        self.assertEqual(self.top_level(), ["instance.lock", "instance.sock"], "nothing written beside it")
        self.assertEqual(self.runtime_sockets(), [])

    def test_a_data_folder_moved_or_removed_while_running_gets_no_writes_from_the_first(self):
        moved = self.data_dir + ".moved"
        for how in ("moved", "removed"):
            with self.subTest(how), self.launch(dialog_script={}, name=how) as app:
                page = Page(app.session)
                self.enter(page)
                with open(self.store_file(), "rb") as f:
                    stored = f.read()
                if how == "moved":
                    os.rename(self.data_dir, moved)
                else:
                    shutil.rmtree(self.data_dir)

                # A later start makes the folder anew, holds it and opens its own window.
                later = self.start_directly("later-" + how, dialog_script={})
                try:
                    with harness.X11(self.xvfb.display) as x:
                        harness.wait_until(lambda: len(x.windows(TITLE)) == 2, 60, "the later start's window")
                    theirs = b'{"theirs": 1}'
                    with open(self.store_file(), "wb") as f:
                        f.write(theirs)

                    page.click('[data-test="save"]')
                    page.message_shown("简历保存失败：%s%s" % (self.data_dir, MOVED))
                    with open(self.store_file(), "rb") as f:
                        self.assertEqual(f.read(), theirs, "the later start's store is its own")
                    if how == "moved":
                        with open(os.path.join(moved, "resumes.store"), "rb") as f:
                            self.assertEqual(f.read(), stored, "the moved store as it was")
                    # The first one ends, and leaves the later one's socket where it is.
                    app.session.delete()
                    app.session = None
                    self.assertEqual(app.exit_code(), 0)
                    self.assert_brought_forward("third-" + how)
                finally:
                    harness.end_group(later)
                    later.communicate()
            shutil.rmtree(self.data_dir, ignore_errors=True)
            shutil.rmtree(moved, ignore_errors=True)

    def test_wherever_the_data_folder_lies_a_later_start_brings_the_window_forward(self):
        # Longer than a socket address can be.
        self.env["XDG_DATA_HOME"] = os.path.join(self.home, "d" * 110)
        with self.launch(dialog_script={}):
            self.assert_brought_forward("long", XDG_DATA_HOME=self.env["XDG_DATA_HOME"])
            self.assertEqual(len(self.runtime_sockets()), 1, "its socket in the runtime folder")

    def test_a_socket_deleted_or_replaced_while_running_is_made_again(self):
        with self.launch(dialog_script={}):
            sockets = self.runtime_sockets()
            self.assertEqual(len(sockets), 1)
            for n, replace in enumerate((os.unlink, lambda path: (os.unlink(path), open(path, "w").close()))):
                replace(sockets[0])
                self.assert_brought_forward("after-%d" % n)
                self.assertTrue(stat.S_ISSOCK(os.lstat(sockets[0]).st_mode))

    def test_a_read_only_data_folder_brings_the_window_forward(self):
        # Root cannot be kept out of a folder by its mode: a read-only mount it is.
        os.makedirs(self.data_dir)
        program = self.namespaced_program("read-only", "mount --bind -o ro %s %s && ! touch %s/x" % (
            (shlex.quote(self.data_dir),) * 3))
        with self.launch(dialog_script={}, program=program):
            self.assert_brought_forward("read-only", program=program)
            self.assertEqual(len(self.runtime_sockets()), 1, "its socket in the runtime folder")
        self.assertEqual(self.top_level(), [])

    def test_the_same_folder_by_another_path_brings_the_window_forward(self):
        # Another path shares the folder's lock, and so must it share the way to the window.
        link = os.path.join(self.home, "linked-data")
        os.symlink(self.env["XDG_DATA_HOME"], link)
        bound = os.path.join(self.home, "bound-data")
        os.makedirs(os.path.join(bound, IDENTIFIER))
        with self.launch(dialog_script={}):
            self.assert_brought_forward("linked", XDG_DATA_HOME=link)
            program = self.namespaced_program("bound", "mount --bind %s %s" % (
                shlex.quote(self.data_dir), shlex.quote(os.path.join(bound, IDENTIFIER))))
            self.assert_brought_forward("bound", program=program, XDG_DATA_HOME=bound)

    def namespaced_program(self, name, mount):
        """The program, started after the shell commands `mount` in a mount namespace of its
        own (the mounts are its alone and go with it); skips the test where this machine allows
        no such namespace."""
        namespace = ["unshare", "--mount", "--propagation", "private", "sh", "-c"]
        if subprocess.run(namespace + [mount], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode:
            self.skipTest("no bind mounts in a mount namespace here")
        wrapper = os.path.join(self.home, name + ".sh")
        with open(wrapper, "w") as f:
            f.write("#!/bin/sh\nexec %s %s %s \"$@\"\n" % (" ".join(namespace), shlex.quote(mount + ' && exec "$0" "$@"'),
                                                        shlex.quote(harness.PROGRAM)))
        os.chmod(wrapper, 0o755)
        return wrapper


class ExitSaveTest(harness.EndToEndTest):
    PROGRAM = harness.TEST_PAGE_PROGRAM

    def test_nothing_is_written_at_the_exit_into_a_folder_put_in_the_data_folders_place(self):
        store = os.path.join(self.data_dir, "resumes.store")
        moved = self.data_dir + ".moved"
        with self.launch() as app:
            app.session.call("store|set", {"path": "resumes.store", "key": "k", "value": 1})
            self.assertEqual(app.session.call("store|save", {"path": "resumes.store"}), {"ok": None})
            os.rename(self.data_dir, moved)
            os.makedirs(self.data_dir)
            with open(store, "w") as f:
                f.write('{"theirs": 1}')
            app.session.call("store|set", {"path": "resumes.store", "key": "k", "value": 2})
            self.assertEqual(app.session.call("store|save", {"path": "resumes.store"}),
                             {"error": self.data_dir + MOVED})
            send_close_request(self.xvfb.display)
            self.assertEqual(app.exit_code(), 0)
        with open(app.stderr_path, encoding="utf-8", errors="replace") as f:
            self.assertIn("was not saved: %s%s" % (self.data_dir, MOVED), f.read())
        with open(store) as f:
            self.assertEqual(json.load(f), {"theirs": 1})
        with open(os.path.join(moved, "resumes.store")) as f:
            self.assertEqual(json.load(f), {"k": 1})


class HugeReplyTest(FrontEndTest):
    TIMEOUT = 150

    def test_a_huge_upload_reply_shows_its_start_and_a_larger_one_is_refused(self):
        registrar, receiver = services.start_services(self)
        keys = services.Sm2KeyPair.generate()
        program = self.private_program(services.program_files(registrar.url(), receiver.url("/api/"), keys))
        documents = os.path.join(self.home, "Documents")
        os.makedirs(documents)
        with open(os.path.join(documents, resume_hash(ID_NUMBER)), "wb") as f:
            f.write(b"sealed")  # what the upload sends does not matter here
        with self.launch(dialog_script={}, program=program) as app:
            page = Page(app.session)
            self.enter(page)
            # Logged in anew, no section has been checked: the guard lets the submit page open.
            app.session.execute("[...document.querySelectorAll('.app-header button')]"
                                ".find(b => b.textContent.trim() === '退出').click()")
            page.find("[data-test=start]")
            self.log_in(page, expect_id=ID_NUMBER)
            page.go("/resume_submit")

            # 12 MB of message and raw text: under the reply limit, over what a dialog shows.
            message, raw = "满" * 3_000_000, "r" * 3_000_000
            receiver.set_reply(500, json.dumps({"ret": "err", "message": message, "data": {"raw": raw}},
                                               ensure_ascii=False))
            page.click("[data-test=upload]")
            shown = page.close_dialog(timeout=30)
            self.assertEqual(shown["title"], "文件上传失败")
            first, second = shown["lines"]
            self.assertTrue(first.startswith("简历加密文件上传失败，错误信息如下：满满"), first[:40])
            self.assertTrue(first.endswith("…") and second.endswith("…"), (first[-5:], second[-5:]))
            self.assertLessEqual(max(len(first), len(second)), 10001)
            self.assertTrue(second.startswith("返回为：rrr"), second[:20])

            # Beyond the limit the answer is not read: the connection error names why.
            receiver.set_reply(500, json.dumps({"ret": "err", "message": "m" * (17 << 20)}))
            page.click("[data-test=upload]")
            shown = page.close_dialog(timeout=60)
            self.assertEqual(shown["lines"], ["简历加密文件上传失败，错误信息如下：上传过程中出现连接错误。",
                                              "返回为：the answer is larger than 16 MiB"])


if __name__ == "__main__":
    unittest.main()
