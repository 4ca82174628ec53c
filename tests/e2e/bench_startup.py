"""Start-up figure: launch until the login screen is usable, beside the same
launch of the shell with a tiny page (the baseline), measured in one run.

    QV_BINARY_DIR=build python3 tests/e2e/bench_startup.py [runs] [other-build ...]

Each run is a fresh program with an empty private home, installed as a candidate has
it (config.json beside it), driven by WebKitWebDriver under Xvfb; the time is from asking the driver for a session to the page being
ready: the document loaded, the login screen's start link (or the tiny page's
marker) in place, a frame painted and a bridge call answered. The two programs
run in turn; every figure is min / median / max, the ratio taken run by run.
"""

import os
import shutil
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import services  # noqa: E402

READY = ("const done = arguments[0];"
         "const ready = () => document.readyState === 'complete' && window.__QUORVANE__ &&"
         " (document.body.dataset.ready === '1' || !!document.querySelector('#app [data-test=start]'));"
         "const painted = () => requestAnimationFrame(() => requestAnimationFrame(() =>"
         " window.__QUORVANE__.invoke('shell|os.platform').then(() => done(true))));"
         "const wait = () => ready() ? painted() : setTimeout(wait, 5); wait();")


def one_run(xvfb, program, files=None):
    home = tempfile.mkdtemp(prefix="qv-bench-")
    try:
        if files is not None:
            program = harness.program_folder(os.path.join(home, "program"), program, files)
        # Dialogs are answered by script: a start-up that had to show one is not a clean start.
        prog = harness.Program(xvfb, harness.private_env(home), dialog_script={}, name="bench", program=program)
        start = time.monotonic()
        prog.start()
        try:
            prog.session.execute_async(READY, timeout=60)
            took = time.monotonic() - start
        finally:
            prog.stop()
        if prog.dialogs():
            raise harness.HarnessError("start-up showed dialogs: %r" % prog.dialogs())
        return took
    finally:
        shutil.rmtree(home, True)


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    # Further build folders: their programs take their turn in every run too (old beside new).
    others = [os.path.join(os.path.abspath(d), "bin", "quorvane") for d in sys.argv[2:]]
    # Services it is never asked to reach during the start-up.
    files = {"config.json": services.encrypted_config("http://127.0.0.1:9/", "http://127.0.0.1:9/api/")}
    xvfb = harness.Xvfb().start()
    try:
        one_run(xvfb, harness.TEST_PAGE_PROGRAM)  # warm the file cache
        base, real = [], {p: [] for p in [harness.PROGRAM] + others}
        for _ in range(runs):  # interleaved, so all see the same machine load
            base.append(one_run(xvfb, harness.TEST_PAGE_PROGRAM))
            for program, times in real.items():
                times.append(one_run(xvfb, program, files))
    finally:
        xvfb.stop()
    def row(label, values, unit, scale):
        print("  %-36s %8.2f / %8.2f / %8.2f %s" % (
            label, min(values) * scale, statistics.median(values) * scale, max(values) * scale, unit))

    print("start-up until usable, %d runs each: min / median / max" % runs)
    row("shell with a tiny page (baseline)", base, "ms", 1000)
    for program, times in real.items():
        if others:
            print(program)
        row("quorvane, login screen", times, "ms", 1000)
        row("ratio", [r / b for r, b in zip(times, base)], "x", 1)


if __name__ == "__main__":
    main()
