"""What a screen reader sees of the program's windows, through AT-SPI on a session bus of the
test's own: for a window the program draws itself with GTK (a dialog before the web view
exists), which the dialog seam does not see.

    bus = SessionBus(self.home); self.addCleanup(bus.stop)
    env = bus.environment(self.env)            # for the program and for the reader
    shown = read_dialog(env, proc.pid, press="OK")

The reader needs PyGObject with the Atspi typelib (Debian's python3-gi and gir1.2-atspi-2.0,
with at-spi2-core for the bus): it runs this file under the first Python that has them, which
need not be the one running the tests. Run as a script it is that reader.
"""

import json
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import harness  # noqa: E402
_CHECK = "import gi; gi.require_version('Atspi', '2.0'); from gi.repository import Atspi"


class AccessibilityError(Exception):
    pass


def reader_python():
    """A Python that can talk AT-SPI, or None."""
    for python in (sys.executable, "/usr/bin/python3"):
        if python and os.path.exists(python) and subprocess.run(
                [python, "-c", _CHECK], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
            return python
    return None


class SessionBus:
    """A private D-Bus session bus; the accessibility bus and its registry start on it when asked for."""

    def __init__(self, home):
        self.proc = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile",
             "--address=unix:path=" + os.path.join(home, "session-bus"), "--print-address=1"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)
        self.address = self.proc.stdout.readline().decode().strip()
        if not self.address:
            self.stop()
            raise AccessibilityError("dbus-daemon did not start")

    def environment(self, env):
        """env with this bus and the toolkit's accessibility bridge switched on."""
        out = dict(env, DBUS_SESSION_BUS_ADDRESS=self.address)
        out.pop("NO_AT_BRIDGE", None)
        return out

    def stop(self):
        harness.end_group(self.proc)
        self.proc.stdout.close()


def read_dialog(env, pid, press=None, timeout=30):
    """The texts of the first dialog (role alert or dialog) of process `pid`, once it shows:
    {"labels": [...], "buttons": [...], "pressed": name or None}; with `press`, that button is
    then pressed as a screen reader's user does."""
    python = reader_python()
    if not python:
        raise AccessibilityError("no Python with AT-SPI (python3-gi, gir1.2-atspi-2.0): scripts/install-deps --tests")
    done = subprocess.run([python, os.path.abspath(__file__), str(pid), str(timeout), press or ""], env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout + 30)
    if done.returncode != 0:
        raise AccessibilityError("the AT-SPI reader failed: " + done.stderr.decode(errors="replace")[-2000:])
    return json.loads(done.stdout)


def _main(pid, timeout, press):
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi

    def nodes(node):
        yield node
        for i in range(node.get_child_count()):
            child = node.get_child_at_index(i)
            if child is not None:
                yield from nodes(child)

    def dialog_of(pid):
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            try:
                if app is None or app.get_process_id() != pid:
                    continue
                for node in nodes(app):
                    if node.get_role_name() in ("alert", "dialog"):
                        return node
            except gi.repository.GLib.Error:  # an application that went away meanwhile
                continue
        return None

    deadline = time.monotonic() + timeout
    while True:
        dialog = dialog_of(pid)
        buttons = [n for n in nodes(dialog) if n.get_role_name() == "push button"] if dialog else []
        if buttons:  # drawn whole
            break
        if time.monotonic() > deadline:
            sys.exit("no dialog of process %d within %d s" % (pid, timeout))
        time.sleep(0.1)
    shown = {"labels": [n.get_name() for n in nodes(dialog) if n.get_role_name() == "label" and n.get_name()],
             "buttons": [b.get_name() for b in buttons], "pressed": None}
    if press:
        button = next((b for b in buttons if b.get_name() == press), None)
        if button is None:
            sys.exit("no button %r among %r" % (press, shown["buttons"]))
        action = button.get_action_iface()
        names = [action.get_action_name(i) for i in range(action.get_n_actions())]
        if not action.do_action(names.index("click") if "click" in names else 0):
            sys.exit("the button %r did not take the press" % press)
        shown["pressed"] = press
    json.dump(shown, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    _main(int(sys.argv[1]), float(sys.argv[2]), sys.argv[3])
