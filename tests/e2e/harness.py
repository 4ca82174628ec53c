"""End-to-end harness: the real program under Xvfb, driven by WebKitWebDriver.

Standard library only. Each test gets its own Xvfb display, driver port and
private HOME / XDG folders; everything it starts lives in process groups of its
own and is ended by group, never by name.
"""

import base64
import contextlib
import ctypes
import ctypes.util
import json
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import unittest
import urllib.error
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.environ.get("QV_SOURCE_DIR") or os.path.normpath(os.path.join(HERE, "..", ".."))
BINARY_DIR = os.environ.get("QV_BINARY_DIR") or os.path.join(SOURCE_DIR, "build")
PROGRAM = os.environ.get("QV_PROGRAM") or os.path.join(BINARY_DIR, "bin", "quorvane")
# The same program serving a tiny page with no handlers of its own.
TEST_PAGE_PROGRAM = os.environ.get("QV_TEST_PAGE_PROGRAM") or os.path.join(BINARY_DIR, "bin", "quorvane-shell-test-page")
# Whether PROGRAM embeds the real front end (which holds a close back to ask first).
REAL_UI = os.environ.get("QV_E2E_REAL_UI", "1") == "1"
# Stops or fails the program's durable writes at a known point (FsyncControl).
FSYNC_SHIM = os.environ.get("QV_FSYNC_SHIM") or os.path.join(BINARY_DIR, "bin", "libqv_fsync_shim.so")
ARTIFACTS = os.environ.get("QV_E2E_ARTIFACTS") or os.path.join(BINARY_DIR, "e2e-artifacts")
TITLE = "Quorvane客户端 2024"
IDENTIFIER = "velmora-2024"


class HarnessError(Exception):
    pass


class TestTimeout(Exception):
    pass


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_until(predicate, timeout, what, interval=0.05):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise HarnessError("timed out waiting for " + what)
        time.sleep(interval)


def end_group(proc, grace=3.0):
    """Ends the process group that proc leads (it was started in a session of its own)."""
    if proc is None or proc.poll() is not None and not _group_alive(proc.pid):
        return
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(proc.pid, sig)
        except ProcessLookupError:
            return
        deadline = time.monotonic() + grace
        while time.monotonic() < deadline:
            if proc.poll() is not None and not _group_alive(proc.pid):
                return
            time.sleep(0.05)


def _group_alive(pgid):
    try:
        os.killpg(pgid, 0)
        return True
    except (ProcessLookupError, PermissionError):
        return False


def memory_kb(pid, field):
    """A memory figure of /proc/PID/status in kB: VmRSS, VmHWM (the peak, which writing 5 to
    /proc/PID/clear_refs starts again from the present size)."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise HarnessError(field + " not found")


def program_pid(program, data_home):
    """The process of `program` whose XDG_DATA_HOME is data_home."""
    real = os.path.realpath(program)
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            if os.path.realpath("/proc/%s/exe" % name) != real:
                continue
            with open("/proc/%s/environ" % name, "rb") as f:
                env = f.read().split(b"\0")
        except OSError:
            continue
        if ("XDG_DATA_HOME=" + data_home).encode() in env:
            return int(name)
    return None


class FsyncControl:
    """The program's flush of a temporary file (its durable writer's, before the rename) in a
    chosen folder, stopped or failed by the fsync shim (fsync_shim.c) loaded into the programs
    that the test launches after this is made:

        control = harness.FsyncControl(self)
        control.stall(folder)        # the next such flush there waits until the process is killed
        temporary = control.wait_stalled(60)
        control.fail(folder)         # such flushes there fail with EIO
        control.release()            # flushes as usual
    """

    def __init__(self, test):
        if not os.path.exists(FSYNC_SHIM):
            test.fail("the fsync shim is not built: " + FSYNC_SHIM)
        self.folder = os.path.join(test.home, "fsync-control")
        os.makedirs(self.folder, exist_ok=True)
        test.env["QV_E2E_PRELOAD"] = FSYNC_SHIM
        test.env["QV_FSYNC_CONTROL"] = self.folder

    def _set(self, what, folder):
        part = os.path.join(self.folder, what + ".part")
        with open(part, "w", encoding="utf-8") as f:
            f.write(os.path.realpath(folder))
        os.replace(part, os.path.join(self.folder, what))

    def stall(self, folder):
        self._set("stall", folder)

    def fail(self, folder):
        self._set("fail", folder)

    def release(self):
        for name in ("stall", "fail", "stalled"):
            try:
                os.remove(os.path.join(self.folder, name))
            except FileNotFoundError:
                pass

    def wait_stalled(self, timeout):
        """The path of the temporary file whose flush is held, once one is."""
        def stalled():
            try:
                with open(os.path.join(self.folder, "stalled"), encoding="utf-8") as f:
                    return f.read()
            except FileNotFoundError:
                return None
        return wait_until(stalled, timeout, "the durable writer's flush of a temporary file")


class Xvfb:
    """A private X display on the first free number."""

    def __init__(self, width=1920, height=1080):
        self.size = (width, height)
        self.proc = None
        self.display = None

    def start(self):
        if not shutil.which("Xvfb"):
            raise HarnessError("Xvfb is not installed (scripts/install-deps installs it)")
        # The server takes the first free number itself and says which once it listens: two
        # tests starting at once can never both take one display, as a look for a free number
        # beforehand could.
        read, write = os.pipe()
        try:
            proc = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write), "-screen", "0", "%dx%dx24" % self.size, "-nolisten", "tcp",
                 "-noreset"],
                pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        finally:
            os.close(write)
        number = b""
        try:
            deadline = time.monotonic() + 10
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([read], [], [], left)[0]:
                    break
                chunk = os.read(read, 16)
                if not chunk:
                    break
                number += chunk
        finally:
            os.close(read)
        if not number.strip().isdigit():
            end_group(proc)
            raise HarnessError("Xvfb did not start")
        self.proc, self.display = proc, ":" + number.strip().decode()
        return self

    def stop(self):
        end_group(self.proc)
        self.proc = None


class WebDriverError(Exception):
    def __init__(self, status, error, message):
        super().__init__("%s %s: %s" % (status, error, message))
        self.error = error
        self.message = message


class Session:
    """A W3C WebDriver session over plain HTTP."""

    def __init__(self, base, session_id, timeout):
        self.base = base
        self.id = session_id
        self.timeout = timeout

    def _call(self, method, path, body=None, timeout=None):
        return request(method, self.base + "/session/" + self.id + path, body, timeout or self.timeout)

    def title(self):
        return self._call("GET", "/title")

    def url(self):
        return self._call("GET", "/url")

    def window_rect(self):
        return self._call("GET", "/window/rect")

    def execute(self, script, *args):
        return self._call("POST", "/execute/sync", {"script": script, "args": list(args)})

    def execute_async(self, script, *args, timeout=None):
        """script gets its arguments and a done callback last, as 'arguments'."""
        return self._call("POST", "/execute/async", {"script": script, "args": list(args)}, timeout)

    def call(self, name, args=None):
        """Invokes a bridge name from the page; returns {'ok': value} or {'error': text}."""
        return self.execute_async(
            "const done = arguments[arguments.length - 1];"
            "window.__QUORVANE__.invoke(arguments[0], arguments[1])"
            ".then(v => done({ok: v === undefined ? null : v}),"
            "      e => done({error: typeof e === 'string' ? e : (e && e.message) || String(e)}));",
            name, {} if args is None else args)

    def _module_url(self, name):
        """A blob URL of shell/js/<name> in the page; its own relative imports become blob URLs too."""
        with open(os.path.join(SOURCE_DIR, "shell", "js", name), encoding="utf-8") as f:
            source = f.read()
        for dep in sorted(set(re.findall(r"from '\./([\w.-]+\.js)'", source))):
            source = source.replace("'./%s'" % dep, "'%s'" % self._module_url(dep))
        return self.execute(
            "return URL.createObjectURL(new Blob([arguments[0]], {type: 'text/javascript'}));", source)

    def load_shell_module(self):
        """Imports shell/js/index.js into the page as window.__shell (through blob URLs)."""
        r = self.execute_async(
            "const done = arguments[arguments.length - 1];"
            "import(arguments[0]).then(m => { window.__shell = m; done(true); }, e => done(String(e)));",
            self._module_url("index.js"))
        if r is not True:
            raise HarnessError("the shell module did not load: %r" % (r,))

    def find(self, css):
        """The element matching a CSS selector (a WebDriver element reference)."""
        return self._call("POST", "/element", {"using": "css selector", "value": css})

    def click(self, element):
        """A real pointer click on the element, as the user makes it."""
        ref = next(iter(element.values()))
        return self._call("POST", "/element/%s/click" % ref, {})

    def screenshot(self):
        return base64.b64decode(self._call("GET", "/screenshot", timeout=30))

    def wait_for(self, script, timeout=10, what=None):
        return wait_until(lambda: self.execute(script), timeout, what or script)

    def delete(self):
        try:
            request("DELETE", self.base + "/session/" + self.id, None, 10)
        except (WebDriverError, OSError, HarnessError):
            pass


def request(method, url, body, timeout):
    data = json.dumps(body).encode() if body is not None else None
    if method == "POST" and data is None:
        data = b"{}"
    req = urllib.request.Request(url, data=data, method=method,
                                 headers={"Content-Type": "application/json; charset=utf-8"})
    try:
        with urllib.request.urlopen(req, timeout=timeout) as resp:
            payload = json.loads(resp.read().decode("utf-8") or "{}")
    except urllib.error.HTTPError as e:
        try:
            v = json.loads(e.read().decode("utf-8")).get("value", {})
        except ValueError:
            v = {}
        raise WebDriverError(e.code, v.get("error"), v.get("message")) from None
    except (socket.timeout, TimeoutError) as e:
        raise HarnessError("WebDriver %s %s timed out" % (method, url)) from e
    return payload.get("value")


class Program:
    """One run of the program through WebKitWebDriver."""

    def __init__(self, xvfb, env, dialog_script=None, name="app", timeout=60, program=PROGRAM):
        self.program = program
        self.xvfb = xvfb
        self.env = env
        self.name = name
        self.timeout = timeout
        self.dialog_script = dialog_script
        self.driver = None
        self.session = None
        self.exit_file = os.path.join(env["HOME"], "exit-%s-%d" % (name, time.monotonic_ns()))
        self.dialog_log = os.path.join(env["HOME"], "dialogs-%s.jsonl" % name)
        self.stderr_path = os.path.join(env["HOME"], "driver-%s.log" % name)

    def _environment(self):
        """The program's environment: the test's, its display and its dialog script."""
        env = dict(self.env)
        env["DISPLAY"] = self.xvfb.display
        if self.dialog_script is not None:
            path = os.path.join(env["HOME"], "dialog-script-%s.json" % self.name)
            with open(path, "w", encoding="utf-8") as f:
                json.dump(self.dialog_script, f, ensure_ascii=False)
            env["QV_DIALOG_SCRIPT"] = path
            env["QV_DIALOG_LOG"] = self.dialog_log
        return env

    def _start_driver(self, env, log_path, *args):
        """WebKitWebDriver on a free port, once it is ready; answers its base URL."""
        port = free_port()
        with open(log_path, "ab") as log:
            self.driver = subprocess.Popen(["WebKitWebDriver", "--port=%d" % port] + list(args), env=env,
                                           stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        base = "http://127.0.0.1:%d" % port

        def ready():
            if self.driver.poll() is not None:
                raise HarnessError("WebKitWebDriver ended: see " + log_path)
            try:
                return request("GET", base + "/status", None, 2).get("ready")
            except (OSError, WebDriverError, HarnessError):
                return False

        wait_until(ready, 15, "WebKitWebDriver")
        return base

    def start(self):
        env = self._environment()
        env["QV_E2E_EXIT_FILE"] = self.exit_file
        env["QV_E2E_PROGRAM"] = self.program
        base = self._start_driver(env, self.stderr_path)
        caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {
            "binary": os.path.join(HERE, "run-program.sh"), "args": ["--automation"]}}}}
        value = request("POST", base + "/session", caps, self.timeout)
        self.session = Session(base, value["sessionId"], self.timeout)
        return self

    def ready(self):
        self.wait_loaded()

    def logs(self):
        return [self.stderr_path]

    def wait_loaded(self, timeout=20):
        self.session.wait_for("return document.readyState === 'complete' && !!window.__QUORVANE__",
                              timeout, "the page to load")

    def exit_code(self, timeout=15):
        """The program's exit status, once it has ended."""
        def read():
            try:
                with open(self.exit_file) as f:
                    text = f.read().strip()
                    return text or None
            except FileNotFoundError:
                return None
        return int(wait_until(read, timeout, "the program to exit"))

    def running(self):
        return not os.path.exists(self.exit_file)

    def dialogs(self):
        try:
            with open(self.dialog_log, encoding="utf-8") as f:
                return [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def screenshot(self, label):
        if not self.session:
            return None
        os.makedirs(ARTIFACTS, exist_ok=True)
        path = os.path.join(ARTIFACTS, "%s.png" % label)
        try:
            png = self.session.screenshot()
        except Exception as e:  # a dead program has no screen to show
            print("e2e: no screenshot for %s: %s" % (label, e))
            return None
        with open(path, "wb") as f:
            f.write(png)
        print("e2e: screenshot saved to " + path)
        return path

    def stop(self):
        if self.session:
            self.session.delete()
            self.session = None
        end_group(self.driver)
        self.driver = None


def child_processes(pid, name_prefix=""):
    """The processes whose parent is pid (and whose name starts so), from /proc."""
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                stat = f.read()
        except OSError:
            continue
        comm = stat[stat.index("(") + 1:stat.rindex(")")]
        parent = int(stat[stat.rindex(")") + 2:].split()[1])
        if parent == pid and comm.startswith(name_prefix):
            found.append(int(name))
    return sorted(found)


class AttachedProgram(Program):
    """The program started by the test itself, as a double click starts it (with automation
    allowed and the web view's inspector on a port), with WebKitWebDriver attached to it there.
    The driver ends a session whose page died while the program lives on; here a new session
    can be attached to the same program (new_session). `prefix` runs the program under
    another command, such as ["prlimit", "--fsize=1048576"]."""

    def __init__(self, xvfb, env, prefix=(), **kwargs):
        super().__init__(xvfb, env, **kwargs)
        self.prefix = list(prefix)
        self.proc = None
        self.driver_log = self.stderr_path
        self.stderr_path = os.path.join(env["HOME"], "program-%s.log" % self.name)

    def start(self):
        env = self._environment()
        self.inspector = free_port()
        env["WEBKIT_INSPECTOR_SERVER"] = "127.0.0.1:%d" % self.inspector
        with open(self.stderr_path, "ab") as err:
            self.proc = subprocess.Popen(self.prefix + [self.program, "--automation"], env=env,
                                         stdout=subprocess.DEVNULL, stderr=err, start_new_session=True)
        self.base = self._start_driver(env, self.driver_log, "--target=127.0.0.1:%d" % self.inspector)
        return self

    def new_session(self, timeout=30):
        """A session on the program's window, once its page has loaded; the earlier one,
        if any, is let go first (the driver holds one at a time)."""
        if self.session:
            try:
                self.session.url()  # the driver lets a session whose page died go when it is next used
            except (WebDriverError, HarnessError):
                pass
            self.session.delete()
            self.session = None
        caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {
            "targetAddress": "127.0.0.1", "targetPort": self.inspector}}}}

        def attach():
            if self.proc.poll() is not None:
                raise HarnessError("the program ended with status %d: see %s" % (self.proc.returncode, self.stderr_path))
            try:
                return request("POST", self.base + "/session", caps, self.timeout)["sessionId"]
            except (OSError, WebDriverError, HarnessError):
                return None  # its inspector is not listening yet

        self.session = Session(self.base, wait_until(attach, timeout, "a session on the program"), self.timeout)
        self.wait_loaded(timeout)
        return self.session

    def ready(self):
        self.new_session()

    def logs(self):
        return [self.stderr_path, self.driver_log]

    def web_process(self, timeout=20, besides=()):
        """The program's web process (WebKitWebProcess), waiting for one that is not in `besides`."""
        def find():
            found = [p for p in child_processes(self.proc.pid, "WebKitWebProces") if p not in besides]
            return found[0] if found else None
        return wait_until(find, timeout, "a web process of the program")

    def kill_page(self, besides=()):
        """Kills the web process of the page, as the kernel's out-of-memory killer would; returns its id.
        (Only one that is up: WebKit aborts the program when one dies before it has greeted it.)"""
        pid = self.web_process(besides=besides)
        os.kill(pid, signal.SIGKILL)
        return pid

    def stderr(self):
        with open(self.stderr_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def wait_stderr(self, text, timeout=20, count=1):
        """Waits until the program has written `text` on standard error `count` times."""
        return wait_until(lambda: self.stderr().count(text) >= count, timeout, "%r on standard error" % text)

    def exit_code(self, timeout=15):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise HarnessError("timed out waiting for the program to exit") from None

    def running(self):
        return self.proc.poll() is None

    def stop(self):
        super().stop()
        end_group(self.proc)


# A window that went away between listing it and reading it is no window; Xlib's own handler
# would end the whole test run.
_X_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
_ignore_x_error = _X_ERROR_HANDLER(lambda display, event: 0)


class X11:
    """Just enough of libX11 (through ctypes) to find the window and talk to it as a window manager does."""

    def __init__(self, display):
        libname = ctypes.util.find_library("X11")
        if not libname:
            raise unittest.SkipTest("libX11 is not available")
        x = self.x = ctypes.cdll.LoadLibrary(libname)
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                 ctypes.POINTER(ctypes.c_uint)]
        x.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long,
                                         ctypes.c_long, ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                         ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
                                         ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        x.XFlush.argtypes = [ctypes.c_void_p]
        x.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XUnmapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x.XSetErrorHandler.argtypes = [_X_ERROR_HANDLER]
        x.XSetErrorHandler.restype = ctypes.c_void_p
        x.XSetErrorHandler(_ignore_x_error)
        self.dpy = x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise HarnessError("cannot open display " + display)

    def close(self):
        if self.dpy:
            self.x.XCloseDisplay(self.dpy)
            self.dpy = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def atom(self, name):
        return self.x.XInternAtom(self.dpy, name.encode(), 0)

    def property(self, window, name, type_name=None):
        """(format, bytes) of a window property, or None. Format-32 items are C longs."""
        at, fmt, count, after, data = (ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong(),
                                       ctypes.c_void_p())
        want = self.atom(type_name) if type_name else 0  # 0: AnyPropertyType
        if self.x.XGetWindowProperty(self.dpy, window, self.atom(name), 0, 1 << 20, 0, want, ctypes.byref(at),
                                     ctypes.byref(fmt), ctypes.byref(count), ctypes.byref(after),
                                     ctypes.byref(data)) != 0 or not data.value:
            return None
        size = {8: 1, 16: ctypes.sizeof(ctypes.c_short), 32: ctypes.sizeof(ctypes.c_long)}[fmt.value]
        raw = ctypes.string_at(data.value, count.value * size)
        self.x.XFree(data)
        return fmt.value, raw

    def longs(self, window, name):
        p = self.property(window, name)
        if not p or p[0] != 32:
            return None
        n = len(p[1]) // ctypes.sizeof(ctypes.c_long)
        return list((ctypes.c_long * n).from_buffer_copy(p[1]))

    def windows(self, title=TITLE, dialogs=False):
        """Top-level windows whose _NET_WM_NAME is title; dialogs (transient windows) only when asked."""
        r, p, children, n = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        self.x.XQueryTree(self.dpy, self.x.XDefaultRootWindow(self.dpy), ctypes.byref(r), ctypes.byref(p),
                          ctypes.byref(children), ctypes.byref(n))
        found = []
        for i in range(n.value):
            name = self.property(children[i], "_NET_WM_NAME", "UTF8_STRING")
            if name and name[1].decode("utf-8", "replace") == title:
                if dialogs or not self.property(children[i], "WM_TRANSIENT_FOR"):
                    found.append(children[i])
        if children:
            self.x.XFree(children)
        return found

    # The display has no window manager: these do what an ICCCM one does to minimise a window
    # and bring it back. Without a manager that announces _NET_WM_STATE_HIDDEN, GTK takes an
    # unmap that it did not ask for as the window being iconified.
    def iconify(self, window):
        self.x.XUnmapWindow(self.dpy, window)
        self.x.XFlush(self.dpy)

    def deiconify(self, window):
        self.x.XMapWindow(self.dpy, window)
        self.x.XFlush(self.dpy)

    def send_delete(self, window):
        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                        ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                        ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]

        class XEvent(ctypes.Union):
            _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

        ev = XEvent()
        ev.xclient.type = 33  # ClientMessage
        ev.xclient.window = window
        ev.xclient.message_type = self.atom("WM_PROTOCOLS")
        ev.xclient.format = 32
        ev.xclient.l[0] = self.atom("WM_DELETE_WINDOW")
        ev.xclient.l[1] = 0  # CurrentTime
        self.x.XSendEvent(self.dpy, window, 0, 0, ctypes.byref(ev))
        self.x.XFlush(self.dpy)


def send_close_request(display, title=TITLE):
    """Asks the window titled `title` to close, as a window manager's close button does."""
    with X11(display) as x:
        targets = x.windows(title)
        if not targets:
            raise HarnessError("no window titled %r on %s" % (title, display))
        for w in targets:
            x.send_delete(w)
        return len(targets)


_PR_SET_PDEATHSIG = 1


def _die_with_the_test():
    # A daemon left stopped would hold every later look into its folder; killed with the
    # test instead, its folder only fails ("Transport endpoint is not connected").
    ctypes.CDLL(None, use_errno=True).prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)


class StoppableFolder:
    """A FUSE folder (bindfs mirroring a folder of its own) whose daemon can be stopped:
    while it is, every call that reaches the folder waits in the kernel, as on a stalled
    network share (the kernel keeps no answers of its own: every look goes to the daemon).
    Leaving the `with` block lets the daemon go on and unmounts it.

        with StoppableFolder(self.home) as share:   # share.path is the mounted folder
            share.stop(); ...; share.resume()
            share.held_threads(pid)                 # threads of pid waiting on a FUSE answer
    """

    def __init__(self, base, name="share"):
        self.path = os.path.join(base, name)
        self.source = os.path.join(base, name + "-source")
        self.daemon = None

    def __enter__(self):
        for tool in ("bindfs", "fusermount3"):
            if not shutil.which(tool):
                raise HarnessError(tool + " is not installed (scripts/install-deps --tests installs it)")
        os.makedirs(self.path, exist_ok=True)
        os.makedirs(self.source, exist_ok=True)
        self.daemon = subprocess.Popen(["bindfs", "-f", "--no-allow-other", "-o", "attr_timeout=0,entry_timeout=0",
                                        self.source, self.path],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                       preexec_fn=_die_with_the_test)
        try:
            def mounted():
                if self.daemon.poll() is not None:
                    raise HarnessError("bindfs ended: " + self.daemon.stderr.read().decode(errors="replace"))
                return os.path.ismount(self.path)
            wait_until(mounted, 15, "the FUSE folder " + self.path)
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def stop(self):
        self.daemon.send_signal(signal.SIGSTOP)

    def resume(self):
        if self.daemon.poll() is None:
            self.daemon.send_signal(signal.SIGCONT)

    @staticmethod
    def held_threads(pid):
        """How many threads of process pid wait in the kernel's FUSE code: for the daemon's
        answer, or for another call on the same folder that waits for it."""
        count = 0
        for tid in os.listdir("/proc/%d/task" % pid):
            try:
                with open("/proc/%d/task/%s/wchan" % (pid, tid)) as f:
                    where = f.read().strip()
            except OSError:
                continue
            count += where == "request_wait_answer" or where.startswith("fuse_")
        return count

    def __exit__(self, *exc):
        if self.daemon is None:
            return
        self.resume()
        if subprocess.run(["fusermount3", "-u", self.path], stderr=subprocess.DEVNULL).returncode != 0:
            subprocess.run(["fusermount3", "-u", "-z", self.path], stderr=subprocess.DEVNULL)
        try:
            self.daemon.wait(15)
        except subprocess.TimeoutExpired:
            self.daemon.kill()
            self.daemon.wait()
        self.daemon.stderr.close()
        self.daemon = None


class EndToEndTest(unittest.TestCase):
    """Base class: one Xvfb per test, a private home, a time-out, screenshots on failure.

        with self.launch() as app:          # app.session is the WebDriver session
            self.assertEqual(app.session.title(), ...)
    """

    TIMEOUT = 90  # seconds for one test, start-up included
    PROGRAM = PROGRAM  # TEST_PAGE_PROGRAM for tests of the shell without the front end

    def setUp(self):
        if not os.path.exists(self.PROGRAM):
            self.fail("the program is not built: " + self.PROGRAM)
        for tool in ("Xvfb", "WebKitWebDriver"):
            if not shutil.which(tool):
                self.fail(tool + " is not installed (scripts/install-deps installs it)")
        self.home = tempfile.mkdtemp(prefix="qv-e2e-")
        self.addCleanup(shutil.rmtree, self.home, True)
        self.env = private_env(self.home)
        self.xvfb = Xvfb().start()
        self.addCleanup(self.xvfb.stop)
        self._programs = []
        self.addCleanup(self._stop_programs)

        def on_alarm(signum, frame):
            raise TestTimeout("the test took longer than %d s" % self.TIMEOUT)

        signal.signal(signal.SIGALRM, on_alarm)
        signal.alarm(self.TIMEOUT)
        self.addCleanup(signal.alarm, 0)

    def _stop_programs(self):
        for prog in self._programs:
            prog.stop()

    def record_system_handler(self):
        """Makes a recorder the system's handler for web URLs and PDF files of this
        test's private home; returns a function giving the list of what it opened."""
        record = os.path.join(self.home, "opened.txt")
        script = os.path.join(self.home, "record-open.sh")
        with open(script, "w") as f:
            f.write('#!/bin/sh\nfor a in "$@"; do printf \'%%s\\n\' "$a" >> "%s"; done\n' % record)
        os.chmod(script, 0o755)
        apps = os.path.join(self.env["XDG_DATA_HOME"], "applications")
        os.makedirs(apps, exist_ok=True)
        types = ["x-scheme-handler/http", "x-scheme-handler/https", "application/pdf"]
        with open(os.path.join(apps, "qv-e2e-recorder.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Recorder\nExec=%s %%u\nMimeType=%s;\n"
                    % (script, ";".join(types)))
        with open(os.path.join(self.env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n" + "".join("%s=qv-e2e-recorder.desktop\n" % t for t in types))

        def opened():
            try:
                with open(record, encoding="utf-8") as f:
                    return [line.rstrip("\n") for line in f if line.strip()]
            except FileNotFoundError:
                return []
        return opened

    @property
    def data_dir(self):
        return os.path.join(self.env["XDG_DATA_HOME"], IDENTIFIER)

    def private_program(self, files=None):
        """The program in a resource folder of this test's own (see program_folder), so tests
        that put files beside the program do not share build/bin. Returns its path."""
        return program_folder(os.path.join(self.home, "program"), self.PROGRAM, files)

    def launch(self, dialog_script=None, name=None, wait_loaded=True, program=None):
        """program: another build of the program, such as private_program()'s."""
        return self._running(Program, wait_loaded, dialog_script=dialog_script, name=name, program=program)

    def launch_attached(self, dialog_script=None, name=None, program=None, prefix=(), session=True):
        """The program started by the test, with a driver attached (see AttachedProgram)."""
        return self._running(AttachedProgram, session, dialog_script=dialog_script, name=name, program=program,
                             prefix=prefix)

    @contextlib.contextmanager
    def _running(self, kind, until_ready, name=None, program=None, **options):
        label = "%s-%s" % (self.id().split(".")[-1], name or len(self._programs) + 1)
        prog = kind(self.xvfb, self.env, name=label, program=program or self.PROGRAM, **options)
        self._programs.append(prog)
        try:
            prog.start()
            if until_ready:
                prog.ready()
            yield prog
        except BaseException:
            prog.screenshot(label)
            for path in prog.logs():
                self._dump_log(prog, path)
            raise
        finally:
            prog.stop()

    def _dump_log(self, prog, path):
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                tail = f.read()[-4000:]
            if tail:
                print("---- driver and program output (%s) ----\n%s" % (prog.name, tail))
        except OSError:
            pass


def program_folder(folder, program=PROGRAM, files=None):
    """The program in a resource folder of its own, beside the shipped assets and the given
    files ({name: text or bytes}, such as config.json and public_key.pem), as an installation
    has them. Returns the program's path there."""
    target = os.path.join(folder, os.path.basename(program))
    if not os.path.exists(target):
        os.makedirs(folder, exist_ok=True)
        try:
            os.link(program, target)  # the resource folder is the folder of the path run
        except OSError:
            shutil.copy2(program, target)
        assets = os.path.join(os.path.dirname(program), "assets")
        if os.path.isdir(assets):
            os.symlink(assets, os.path.join(folder, "assets"))
    for name, content in (files or {}).items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(content.encode("utf-8") if isinstance(content, str) else content)
    return target


def private_env(home):
    env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "QV_DIALOG", "WAYLAND", "DBUS_SESSION"))}
    env["HOME"] = home
    for var, sub in (("XDG_DATA_HOME", "data"), ("XDG_CONFIG_HOME", "config"), ("XDG_CACHE_HOME", "cache"),
                     ("XDG_RUNTIME_DIR", "runtime")):
        path = os.path.join(home, sub)
        os.makedirs(path, mode=0o700, exist_ok=True)
        env[var] = path
    env["GDK_BACKEND"] = "x11"
    env["NO_AT_BRIDGE"] = "1"
    env.pop("DISPLAY", None)
    return env
