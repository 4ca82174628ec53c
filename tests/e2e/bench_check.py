"""What the candidate waits for at the end, for the journey's record (every section page
filled through its widgets, as test_journey does it): from "生成PDF简历" to the success
dialog, beside the command generate_resume_pdf alone on the same document, invoked
from the page (the baseline); and from "上传简历" to the success dialog, beside a plain HTTP POST of the
same sealed file to the same loopback receiver from this script (the baseline).

    QV_BINARY_DIR=build python3 tests/e2e/bench_check.py [runs]
"""

import json
import os
import statistics
import sys
import time
import unittest
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from test_journey import Candidate, WithServices  # noqa: E402
from test_photos import PhotoPage  # noqa: E402
from ui import ID_NUMBER, resume_hash  # noqa: E402

# Clicks the button from the script and times, in the page, until a dialog shows.
UNTIL_DIALOG = """
window.__qv_bench = null;
const t0 = performance.now();
const seen = new MutationObserver(() => {
  if (!document.querySelector('.n-dialog')) return;
  seen.disconnect();
  window.__qv_bench = {ms: performance.now() - t0, title: document.querySelector('.n-dialog__title').textContent.trim()};
});
seen.observe(document.body, {childList: true, subtree: true});
document.querySelector(arguments[0]).click();
"""


class Bench(WithServices):
    TIMEOUT = 1800
    RUNS = 5

    def until_dialog(self, page, button, title):
        page.s.execute(UNTIL_DIALOG, button)
        seen = harness.wait_until(lambda: page.s.execute("return window.__qv_bench"), 300, "the dialog " + title)
        if seen["title"] != title:
            raise harness.HarnessError("the dialog %r, not %r" % (seen["title"], title))
        page.close_dialog()
        return seen["ms"]

    def command_pdf(self, page, doc):
        """generate_resume_pdf alone, invoked from the page: ms until its answer."""
        answer = page.s.execute_async(
            "const done = arguments[arguments.length - 1];"
            "const t0 = performance.now();"
            "window.__QUORVANE__.invoke('generate_resume_pdf', {filename: arguments[0], content: arguments[1]})"
            ".then((r) => done({ms: performance.now() - t0, result: JSON.parse(r).result}),"
            "      (e) => done({error: String(e)}));",
            os.path.join(self.files, "baseline.pdf"), json.dumps(doc, ensure_ascii=False), timeout=300)
        if answer.get("result") != "ok":
            raise harness.HarnessError("generate_resume_pdf answered %r" % (answer,))
        return answer["ms"]

    def plain_post(self, path):
        """The sealed file as one multipart POST from here: ms until the receiver's answer."""
        with open(path, "rb") as f:
            data = f.read()
        boundary = "qvbenchboundary"
        body = (("--%s\r\nContent-Disposition: form-data; name=\"file\"; filename=\"%s\"\r\n"
                 "Content-Type: application/octet-stream\r\n\r\n" % (boundary, path)).encode()
                + data + ("\r\n--%s--\r\n" % boundary).encode())
        request = urllib.request.Request(self.receiver.url() + "receiver/%s/upload" % resume_hash(ID_NUMBER),
                                         data=body, method="POST",
                                         headers={"Content-Type": "multipart/form-data; boundary=" + boundary})
        started = time.perf_counter()
        with urllib.request.urlopen(request, timeout=120) as answer:
            answer.read()
        return (time.perf_counter() - started) * 1000

    def test_bench(self):
        figures = {"window_pdf": [], "command_pdf": [], "window_upload": [], "plain_post": []}
        with self.launch(dialog_script={}, program=self.program) as app:
            page = PhotoPage(app.session)
            page.find("[data-test=start]")
            self.enter(page)
            Candidate(page, self.files).every_page()
            page.go("/request_number")
            self.get_number(page)
            doc = self.stored_doc()

            page.go("/resume_check")
            for run in range(self.RUNS + 1):  # the first run warms up and is not counted
                window = self.until_dialog(page, "[data-test=generate-pdf]", "成功")
                baseline = self.command_pdf(page, doc)
                if run > 0:
                    figures["window_pdf"].append(window)
                    figures["command_pdf"].append(baseline)

            page.click(".step-link[href$='/resume_submit']")
            page.wait_route("/resume_submit")
            page.click("[data-test=seal]")
            page.close_dialog(timeout=120)
            sealed = os.path.join(self.home, "Documents", resume_hash(ID_NUMBER))
            for run in range(self.RUNS + 1):
                window = self.until_dialog(page, "[data-test=upload]", "文件上传成功")
                baseline = self.plain_post(sealed)
                if run > 0:
                    figures["window_upload"].append(window)
                    figures["plain_post"].append(baseline)

        pdf = os.path.join(self.home, "Documents", ID_NUMBER + ".pdf")
        median = {k: statistics.median(v) for k, v in figures.items()}
        print()
        print("the journey's record, median of %d runs" % self.RUNS)
        print("  生成PDF简历 to the success dialog   %7.0f ms  (the command alone, baseline: %7.0f ms; ratio %.2f; "
              "%d bytes)" % (median["window_pdf"], median["command_pdf"], median["window_pdf"] / median["command_pdf"],
                            os.path.getsize(pdf)))
        print("  上传简历 to the success dialog      %7.0f ms  (plain POST, baseline:      %7.0f ms; ratio %.2f; "
              "%d bytes)" % (median["window_upload"], median["plain_post"],
                            median["window_upload"] / median["plain_post"], os.path.getsize(sealed)))


if __name__ == "__main__":
    if len(sys.argv) > 1:
        Bench.RUNS = int(sys.argv.pop(1))
    unittest.main(argv=[sys.argv[0], "Bench"])
