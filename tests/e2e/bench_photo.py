"""ID photo figure: from choosing a 4000 × 3000 JPEG (12 megapixels) in the photo dialog
to the re-encoded 295 × 413 candidate being shown, and the longest stall of the page's
script thread meanwhile; beside the same for a 295 × 413 JPEG (the baseline), in one run.

    QV_BINARY_DIR=build python3 tests/e2e/bench_photo.py [runs]
"""

import os
import statistics
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import pictures  # noqa: E402
from test_photos import PhotoPage  # noqa: E402
from ui import FrontEndTest  # noqa: E402

# Times one choice in the page: from the input's change event to the load of the
# re-encoded preview (after the background verdict is logged), and the longest gap
# between ticks of a 5 ms timer over that time.
TIMER = """
window.__qv_bench = null;
const done = (r) => { window.__qv_bench = r; };
const input = document.querySelector('[data-test=photo-input]');
let t0 = 0, encoded = false, last = 0, stall = 0;
const tick = setInterval(() => { const t = performance.now(); if (t0 && last) stall = Math.max(stall, t - last); last = t; }, 5);
const log = console.log;
console.log = (...a) => { if (String(a[0]).startsWith('Is the acceptable background?')) encoded = true; return log.apply(console, a); };
input.addEventListener('change', () => { t0 = performance.now(); last = t0; }, {capture: true, once: true});
const loaded = (e) => {
  if (!encoded || e.target.id !== 'previewer') return;
  document.removeEventListener('load', loaded, true);
  const t = performance.now();
  clearInterval(tick); console.log = log;
  done({shown: t - t0, stall: Math.max(stall, t - last)});
};
document.addEventListener('load', loaded, true);
"""


class Bench(FrontEndTest):
    TIMEOUT = 900
    RUNS = 5

    def test_bench(self):
        files = tempfile.mkdtemp(prefix="qv-bench-photo-", dir=self.home)
        big = os.path.join(files, "big.jpg")
        pictures.convert([pictures.FACES, "-resize", "4000x3000!", "-attenuate", "0.3", "+noise", "Gaussian",
                          "-quality", "90", big])
        small = os.path.join(files, "small.jpg")
        pictures.convert([big, "-resize", "295x413!", "-quality", "90", small])
        figures = {small: [], big: []}
        with self.launch(dialog_script={}) as app:
            page = PhotoPage(app.session)
            page.find("[data-test=start]")
            self.enter(page)
            page.open_photo_dialog()
            for run in range(self.RUNS + 1):  # the first run warms the page up and is not counted
                for path in (small, big):  # interleaved, so both see the same machine load
                    app.session.execute(TIMER)
                    page.type("[data-test=photo-input]", path)
                    result = harness.wait_until(lambda: app.session.execute("return window.__qv_bench"), 120,
                                                "the candidate")
                    if run > 0:
                        figures[path].append(result)
        print()
        print("choosing a photo until the 295 x 413 candidate is shown, median of %d runs" % self.RUNS)
        for label, path in (("295 x 413 JPEG (baseline)", small), ("4000 x 3000 JPEG", big)):
            shown = statistics.median(r["shown"] for r in figures[path])
            stall = statistics.median(r["stall"] for r in figures[path])
            print("  %-26s %7.0f ms, longest stall of the page %5.0f ms (%d bytes)"
                  % (label, shown, stall, os.path.getsize(path)))
        ratio = statistics.median(r["shown"] for r in figures[big]) / statistics.median(r["shown"] for r in figures[small])
        print("  ratio: %.1f" % ratio)


if __name__ == "__main__":
    if len(sys.argv) > 1:
        Bench.RUNS = int(sys.argv.pop(1))
    unittest.main(argv=[sys.argv[0], "Bench"])
