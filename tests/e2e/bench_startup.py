"""Start-up figure: launch until the login screen is usable, beside the same
launch of the shell with a tiny page (the baseline), measured in one run.

    QV_BINARY_DIR=build python3 tests/e2e/bench_startup.py [runs]

Each run is a fresh program with an empty private home, driven by WebKitWebDriver
under Xvfb; the time is from asking the driver for a session to the page being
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

READY = ("const done = arguments[0];"
         "const ready = () => document.readyState === 'complete' && window.__QUORVANE__ &&"
         " (document.body.dataset.ready === '1' || !!document.querySelector('#app [data-test=start]'));"
         "const painted = () => requestAnimationFrame(() => requestAnimationFrame(() =>"
         " window.__QUORVANE__.invoke('shell|os.platform').then(() => done(true))));"
         "const wait = () => ready() ? painted() : setTimeout(wait, 5); wait();")


def one_run(xvfb, program):
    home = tempfile.mkdtemp(prefix="qv-bench-")
    try:
        prog = harness.Program(xvfb, harness.private_env(home), name="bench", program=program)
        start = time.monotonic()
        prog.start()
        try:
            prog.session.execute_async(READY, timeout=60)
            return time.monotonic() - start
        finally:
            prog.stop()
    finally:
        shutil.rmtree(home, True)


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    xvfb = harness.Xvfb().start()
    try:
        one_run(xvfb, harness.TEST_PAGE_PROGRAM)  # warm the file cache
        base, real = [], []
        for _ in range(runs):  # interleaved, so both see the same machine load
            base.append(one_run(xvfb, harness.TEST_PAGE_PROGRAM))
            real.append(one_run(xvfb, harness.PROGRAM))
    finally:
        xvfb.stop()
    def row(label, values, unit, scale):
        print("  %-36s %8.2f / %8.2f / %8.2f %s" % (
            label, min(values) * scale, statistics.median(values) * scale, max(values) * scale, unit))

    print("start-up until usable, %d runs each: min / median / max" % runs)
    row("shell with a tiny page (baseline)", base, "ms", 1000)
    row("quorvane, login screen", real, "ms", 1000)
    row("ratio", [r / b for r, b in zip(real, base)], "x", 1)


if __name__ == "__main__":
    main()
