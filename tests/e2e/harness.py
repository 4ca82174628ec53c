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


class Xvfb:
    """A private X display on the first free number."""

    def __init__(self, width=1920, height=1080):
        self.size = (width, height)
        self.proc = None
        self.display = None

    def start(self):
        if not shutil.which("Xvfb"):
            raise HarnessError("Xvfb is not installed (scripts/install-deps installs it)")
        for n in range(90, 190):
            if os.path.exists("/tmp/.X%d-lock" % n) or os.path.exists("/tmp/.X11-unix/X%d" % n):
                continue
            proc = subprocess.Popen(
                ["Xvfb", ":%d" % n, "-screen", "0", "%dx%dx24" % self.size, "-nolisten", "tcp", "-noreset"],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
            sock = "/tmp/.X11-unix/X%d" % n
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline and proc.poll() is None and not os.path.exists(sock):
                time.sleep(0.05)
            if proc.poll() is None and os.path.exists(sock):
                self.proc, self.display = proc, ":%d" % n
                return self
            end_group(proc)  # lost a race for that number: try the next one
        raise HarnessError("no free X display number")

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

    def start(self):
        port = free_port()
        env = dict(self.env)
        env["DISPLAY"] = self.xvfb.display
        env["QV_E2E_EXIT_FILE"] = self.exit_file
        env["QV_E2E_PROGRAM"] = self.program
        if self.dialog_script is not None:
            path = os.path.join(env["HOME"], "dialog-script-%s.json" % self.name)
            with open(path, "w", encoding="utf-8") as f:
                json.dump(self.dialog_script, f, ensure_ascii=False)
            env["QV_DIALOG_SCRIPT"] = path
            env["QV_DIALOG_LOG"] = self.dialog_log
        self._stderr = open(self.stderr_path, "ab")
        self.driver = subprocess.Popen(["WebKitWebDriver", "--port=%d" % port], env=env,
                                       stdout=self._stderr, stderr=subprocess.STDOUT, start_new_session=True)
        base = "http://127.0.0.1:%d" % port

        def ready():
            if self.driver.poll() is not None:
                raise HarnessError("WebKitWebDriver ended: see " + self.stderr_path)
            try:
                return request("GET", base + "/status", None, 2).get("ready")
            except (OSError, WebDriverError, HarnessError):
                return False

        wait_until(ready, 15, "WebKitWebDriver")
        caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {
            "binary": os.path.join(HERE, "run-program.sh"), "args": ["--automation"]}}}}
        value = request("POST", base + "/session", caps, self.timeout)
        self.session = Session(base, value["sessionId"], self.timeout)
        return self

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
        if getattr(self, "_stderr", None):
            self._stderr.close()
            self._stderr = None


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

    @contextlib.contextmanager
    def launch(self, dialog_script=None, name=None, wait_loaded=True, program=None):
        """program: another build of the program, such as private_program()'s."""
        label = "%s-%s" % (self.id().split(".")[-1], name or len(self._programs) + 1)
        prog = Program(self.xvfb, self.env, dialog_script=dialog_script, name=label,
                       program=program or self.PROGRAM)
        self._programs.append(prog)
        try:
            prog.start()
            if wait_loaded:
                prog.wait_loaded()
            yield prog
        except BaseException:
            prog.screenshot(label)
            self._dump_log(prog)
            raise
        finally:
            prog.stop()

    def _dump_log(self, prog):
        try:
            with open(prog.stderr_path, encoding="utf-8", errors="replace") as f:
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
