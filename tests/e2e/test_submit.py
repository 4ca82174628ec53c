"""End-to-end test of the candidate's main road in the real window, against loopback
registration and receiving services: the registration number with its QR code, sealing,
uploading with the progress bar, the failures on the way, and no configuration at all."""

import base64
import glob
import json
import os
import random
import struct
import sys
import time
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import services  # noqa: E402
from ui import ID_NUMBER, FrontEndTest, Page, resume_hash  # noqa: E402

# Module grid of the canvas, one character per module ("1" black), sampled at module centres.
CANVAS_MODULES = """
const c = document.getElementById('qrcode');
if (!c) return null;
const px = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
const black = (x, y) => px[(y * c.width + x) * 4] < 128;
let n = 0;
while (n < c.width && black(n, 0)) n++;          // the finder pattern is 7 modules wide
const count = Math.round(7 * c.width / n);
const rows = [];
for (let r = 0; r < count; r++) {
  let row = '';
  for (let m = 0; m < count; m++) {
    row += black(Math.floor((m + 0.5) * c.width / count), Math.floor((r + 0.5) * c.width / count)) ? '1' : '0';
  }
  rows.push(row);
}
const w = c.width - 1;
const corners = [black(0, 0), black(w, 0), black(0, w), black(w - 7 * c.width / count, 0)];
return {width: c.width, height: c.height, css: [c.clientWidth, c.clientHeight], rows, corners};
"""

# Records the progress bar and the state of both buttons while an upload runs.
WATCH_UPLOAD = """
window.__upload_seen = [];
window.__upload_watch = setInterval(() => {
  const bar = document.querySelector('[data-test=upload-progress]');
  if (!bar) return;
  window.__upload_seen.push({percent: Number(bar.getAttribute('aria-valuenow')),
    seal_disabled: document.querySelector('[data-test=seal]').disabled,
    upload_disabled: document.querySelector('[data-test=upload]').disabled});
}, 5);
"""

# Keeps the percentage that the bar shows when it appears, before any poll was answered.
FIRST_BAR = """
window.__first_bar = null;
const watch = new MutationObserver(() => {
  const bar = document.querySelector('[data-test=upload-progress]');
  if (!bar) return;
  window.__first_bar = Number(bar.getAttribute('aria-valuenow'));
  watch.disconnect();
});
watch.observe(document.body, {childList: true, subtree: true});
"""

FINDER = ["1111111", "1000001", "1011101", "1011101", "1011101", "1000001", "1111111"]
FORMAT_MASK = 0b101010000010010


def error_correction_level(rows):
    """The level named by the format information beside the top-left finder pattern."""
    bits = [rows[8][c] for c in (0, 1, 2, 3, 4, 5, 7, 8)] + [rows[r][8] for r in (7, 5, 4, 3, 2, 1, 0)]
    value = int("".join(bits), 2) ^ FORMAT_MASK
    return {0b01: "L", 0b00: "M", 0b11: "Q", 0b10: "H"}[value >> 13]


PNG_END = b"IEND\xaeB`\x82"


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", data[16:24])


class SubmitTest(FrontEndTest):
    TIMEOUT = 220

    def setUp(self):
        super().setUp()
        # A slow reader: the upload of a large record takes long enough to watch.
        self.registrar, self.receiver = services.start_services(
            self, read_size=16 * 1024, read_pause=0.004, receive_buffer=32 * 1024)
        self.keys = services.Sm2KeyPair.generate()
        # The receiver's base URL has a path: it needs its "/".
        self.program = self.private_program(
            services.program_files(self.registrar.url(), self.receiver.url("/api/"), self.keys))
        self.hash = resume_hash(ID_NUMBER)
        os.makedirs(os.path.join(self.home, "Documents"))
        self.sealed_path = os.path.join(self.home, "Documents", self.hash)

    def wait_saved(self, predicate, what):
        def check():
            try:
                return predicate(self.stored_records()[self.hash])
            except (OSError, ValueError, KeyError):
                return False
        harness.wait_until(check, 15, what)

    def cursor(self, s):
        return s.execute("return document.body.style.cursor")

    def give_a_large_photo(self, page, s):
        """Puts a photo of a few megabytes of noise into the stored record, then logs in again."""
        noise = random.Random(17).randbytes(5 * 1024 * 1024)
        photo = "data:image/jpeg;base64," + base64.b64encode(noise).decode("ascii")
        record = s.call("store|get", {"path": "resumes.store", "key": self.hash})["ok"]["value"]
        record["resume_doc"]["basic_info"]["photo"] = photo
        self.assertEqual(s.call("store|set", {"path": "resumes.store", "key": self.hash, "value": record}),
                         {"ok": None})
        s.call("store|save", {"path": "resumes.store"})
        self.quit_to_login(s)
        self.log_in(page, expect_id=ID_NUMBER)
        return photo

    def quit_to_login(self, s):
        s.execute("[...document.querySelectorAll('.app-header button')]"
                  ".find(b => b.textContent.trim() === '退出').click()")
        Page(s).find("[data-test=start]")

    def test_number_seal_upload_and_their_failures(self):
        with self.launch(dialog_script={}, program=self.program) as app:
            s = app.session
            page = Page(s)
            self.enter(page)
            photo = self.give_a_large_photo(page, s)
            machine_id = json.loads(s.call("get_hardware_info")["ok"])["id"]

            page.go("/request_number")
            self.assertEqual(page.text("#btn_request_registration_id"), "申请国考报名序号")
            self.assertIsNone(s.execute("return document.getElementById('qrcode')"))

            # No answer: the 10 s limit ends the request with the failure dialog.
            self.registrar.mode = "silent"
            started = time.monotonic()
            page.click("#btn_request_registration_id")
            harness.wait_until(lambda: self.registrar.seen(), 5, "the request")
            self.assertEqual(self.cursor(s), "wait")
            shown = page.dialog(timeout=20)
            waited = time.monotonic() - started
            self.assertGreater(waited, 9.5)
            self.assertLess(waited, 16)
            self.assertEqual((shown["title"], shown["content"], shown["button"]),
                             ("获取国考报名序号失败", "获取国考报名序号失败，请查看网络是否正常。", "知道了"))
            self.assertEqual(self.cursor(s), "default")
            page.close_dialog()

            # An empty 200 answer is a failure too.
            self.registrar.mode = "empty"
            page.click("#btn_request_registration_id")
            self.assertEqual(page.close_dialog()["title"], "获取国考报名序号失败")
            self.assertEqual(self.cursor(s), "default")
            time.sleep(3.1)

            # The number: stored, shown, drawn.
            self.registrar.mode = "ok"
            self.registrar.next_number = "202417000042"
            # Two clicks at once: the second, within 3000 ms, sends nothing.
            s.execute("const b = document.getElementById('btn_request_registration_id'); b.click(); b.click();")
            harness.wait_until(lambda: page.value("[data-test=registration-id] input") == "202417000042", 10,
                               "the number in the field")
            harness.wait_until(lambda: "不要频繁点击申请按钮" in page.messages(), 5, "the throttle message")
            self.assertEqual(len(self.registrar.seen()), 3)
            harness.wait_until(lambda: "成功获取国考报名序号202417000042。" in page.messages(), 5, "the message")
            # The save that follows the number shows the wait cursor while it runs, then lets it go.
            harness.wait_until(lambda: self.cursor(s) == "default", 10, "the wait cursor to end")
            asked = self.registrar.seen()[-1]
            self.assertEqual((asked.method, asked.path), ("GET", "/registrar"))
            self.assertEqual((asked.header("client-id"), asked.header("hid")), (self.hash, machine_id))
            self.wait_saved(lambda r: r["registration_id"] == "202417000042"
                            and r["resume_doc"]["basic_info"]["registration_id"] == "202417000042",
                            "the number in the store file")


            qr = harness.wait_until(lambda: s.execute(CANVAS_MODULES), 10, "the QR code")
            self.assertEqual((qr["width"], qr["height"], qr["css"]), (172, 172, [172, 172]))
            rows = qr["rows"]
            self.assertEqual(len(rows), 21)  # twelve digits at level H fit version 1
            for top, left in ((0, 0), (0, 14), (14, 0)):
                self.assertEqual([row[left:left + 7] for row in rows[top:top + 7]], FINDER, (top, left))
            # No quiet zone: the finder patterns reach the edges; the separator beside one is white.
            self.assertEqual(qr["corners"], [True, True, True, False])
            self.assertEqual(error_correction_level(rows), "H")

            # Its download, through the web view.
            page.click("[data-test=download-qr]")
            name = "国考报名序号(202417000042).png"

            def downloaded():
                for path in glob.glob(os.path.join(glob.escape(self.home), "**", name), recursive=True):
                    with open(path, "rb") as f:
                        data = f.read()
                    if data.endswith(PNG_END):  # written to its end
                        return data
                return None
            self.assertEqual(png_size(harness.wait_until(downloaded, 15, "the downloaded " + name)), (172, 172))

            page.go("/resume_submit")
            self.assertEqual(page.text("[data-test=seal]"), "加密简历")

            # Upload before any seal: the dialog names the full path and nothing is sent.
            page.click("[data-test=upload]")
            shown = page.close_dialog()
            self.assertEqual(shown["title"], "简历加密文件不存在")
            self.assertEqual(shown["content"],
                             "简历加密文件 %s 不存在，请先点击“加密简历”按钮完成对简历的加密处理" % self.sealed_path)
            self.assertEqual(self.receiver.seen(), [])

            # Seal: the test opens the file with its private key and the build's seal key.
            page.click("[data-test=seal]")
            shown = page.dialog(timeout=60)
            self.assertEqual((shown["title"], shown["content"], shown["button"]),
                             ("已生成简历加密文件", "成功生成简历加密文件，文件位于：" + self.sealed_path, "知道了"))
            page.close_dialog()
            content = services.open_sealed(self.sealed_path, self.keys).decode("utf-8")
            record = json.loads(content)
            self.assertEqual(list(record), ["resume_hash", "deliver_id", "registration_id", "created_time",
                                            "updated_time", "public_key_name", "deliver_status", "deliver_time",
                                            "hardware_info", "resume_doc"])
            self.assertEqual(record["hardware_info"], json.loads(s.call("get_hardware_info")["ok"]))
            self.assertEqual(record["registration_id"], "202417000042")
            self.assertEqual(record["resume_hash"], self.hash)
            self.assertEqual(record["resume_doc"]["basic_info"]["photo"], photo)

            # Upload: the bar rises while the receiver reads, the receiver holds the same bytes.
            s.execute(WATCH_UPLOAD)
            page.click("[data-test=upload]")
            shown = page.dialog(timeout=60)
            seen = s.execute("clearInterval(window.__upload_watch); return window.__upload_seen")
            size = os.path.getsize(self.sealed_path)
            self.assertEqual((shown["title"], shown["content"], shown["button"]),
                             ("文件上传成功", "简历加密文件已上传，接收端共收到%d字节的数据" % size, "我知道了"))
            page.close_dialog()
            upload = self.receiver.seen()[-1]
            self.assertEqual((upload.method, upload.path), ("POST", "/api/receiver/%s/upload" % self.hash))
            self.assertEqual((upload.header("client-id"), upload.header("hid")), (self.hash, machine_id))
            part = self.receiver.file_part()
            self.assertEqual(part.filename, self.sealed_path)
            with open(self.sealed_path, "rb") as f:
                self.assertEqual(zlib.crc32(part.content), zlib.crc32(f.read()))
                f.seek(0)
                self.assertEqual(part.content, f.read())
            percents = [x["percent"] for x in seen]
            rising = sorted({p for p in percents if 0 < p < 100})
            self.assertGreaterEqual(len(rising), 3, "the bar was seen at %s" % sorted(set(percents)))
            self.assertTrue(all(x["seal_disabled"] and x["upload_disabled"] for x in seen), seen[:3])
            self.assertFalse(s.execute("return document.querySelector('[data-test=seal]').disabled"))
            self.assertIsNone(s.execute("return document.querySelector('[data-test=upload-progress]')"))
            print("upload of %d bytes: the bar showed %d distinct values in %d samples"
                  % (size, len(set(percents)), len(seen)))

            # A failing receiver: its message and raw text, shown as text.
            self.receiver.set_reply(500, json.dumps({"ret": "err", "message": "磁盘已满",
                                                     "data": {"raw": "<b>disk full</b>"}}))
            s.execute(FIRST_BAR)
            page.click("[data-test=upload]")
            shown = page.close_dialog()
            # The bar of this second upload opened empty, not where the first one ended.
            self.assertEqual(s.execute("return window.__first_bar"), 0)
            self.assertEqual(shown["title"], "文件上传失败")
            self.assertEqual(shown["lines"], ["简历加密文件上传失败，错误信息如下：磁盘已满", "返回为：<b>disk full</b>"])
            self.assertEqual(shown["elements"], 0, "a service's text became markup")
            # No receiver at all: the connection error stands where raw would be.
            self.receiver.stop()
            page.click("[data-test=upload]")
            shown = page.close_dialog()
            self.assertEqual(shown["lines"][0], "简历加密文件上传失败，错误信息如下：上传过程中出现连接错误。")
            self.assertTrue(shown["lines"][1].startswith("返回为："), shown)
            self.assertGreater(len(shown["lines"][1]), len("返回为："), shown)

            # The staff key works on every page once the submit page was shown.
            page.go("/request_number")
            page.press("r", "Control", "Alt")
            page.wait_route("/recruiter")

            # Without a configuration: both services' flows fail with their dialogs, and the
            # page is idle again.
            os.remove(os.path.join(os.path.dirname(self.program), "config.json"))
            self.quit_to_login(s)
            self.log_in(page, expect_id=ID_NUMBER)
            page.go("/request_number")
            self.assertEqual(page.value("[data-test=registration-id] input"), "202417000042")
            asked_before = len(self.registrar.seen())
            page.click("#btn_request_registration_id")
            self.assertEqual(page.close_dialog()["title"], "获取国考报名序号失败")
            self.assertEqual(self.cursor(s), "default")
            self.assertEqual(len(self.registrar.seen()), asked_before)
            page.go("/resume_submit")
            page.click("[data-test=upload]")
            shown = page.close_dialog()
            self.assertEqual(shown["title"], "文件上传失败")
            self.assertEqual(shown["content"], "简历加密文件上传失败，错误信息如下：没有读取到配置文件，服务地址未知")
            self.assertFalse(s.execute("return document.querySelector('[data-test=upload]').disabled"))
            missing = [d for d in app.dialogs() if d["kind"] == "message" and "丢失" in d["request"]["message"]]
            self.assertEqual(len(missing), 1)


class OpenRequestTest(FrontEndTest):
    """One registration request at a time for the program, not for one visit of the page."""
    TIMEOUT = 150

    def test_a_request_open_on_an_earlier_visit_blocks_a_second(self):
        registrar, receiver = services.start_services(self)
        keys = services.Sm2KeyPair.generate()
        program = self.private_program(services.program_files(registrar.url(), receiver.url("/api/"), keys))
        with self.launch(dialog_script={}, program=program) as app:
            s = app.session
            page = Page(s)
            self.enter(page)
            page.go("/request_number")
            registrar.delay = 8
            registrar.next_number = "111111111111"
            page.click("#btn_request_registration_id")
            registrar.wait_for_requests(1)

            # Away and back while the request is open: the new page's first click sends nothing.
            page.click("[data-test=back-to-resume]")
            page.wait_route("/resume_info/basic_info")
            page.go("/request_number")
            registrar.next_number = "222222222222"
            page.click("#btn_request_registration_id")
            harness.wait_until(lambda: page.value("[data-test=registration-id] input") == "111111111111", 20,
                               "the number of the open request")
            self.assertEqual(len(registrar.seen()), 1)
            # The save that follows the answer sets the wait cursor for a moment too.
            harness.wait_until(lambda: s.execute("return document.body.style.cursor") == "default", 10,
                               "the default cursor")

            # Once it has answered, the next click asks again and its number replaces the first.
            registrar.delay = 0
            page.click("#btn_request_registration_id")
            harness.wait_until(lambda: page.value("[data-test=registration-id] input") == "222222222222", 10,
                               "the second number")
            self.assertEqual(len(registrar.seen()), 2)
            page.message_shown("成功获取国考报名序号222222222222。")


if __name__ == "__main__":
    unittest.main()
