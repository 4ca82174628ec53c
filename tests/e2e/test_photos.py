"""End-to-end tests of the ID photo and the life photos in the real window, where the
drawing surface, the picture decoder and the face detector are the web view's own.
Files are chosen by sending their paths to the file inputs."""

import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import pictures  # noqa: E402
from ui import FrontEndTest, Page  # noqa: E402

# Console lines of the page, kept for the test (the verdict of the background test).
LOG_HOOK = """
if (!window.__qv_logs) {
  window.__qv_logs = [];
  const log = console.log;
  console.log = (...a) => { window.__qv_logs.push(a.map(String).join(' ')); return log.apply(console, a); };
}
"""

PREVIEW = """
const i = document.getElementById('previewer');
const confirm = document.querySelector('[data-test=photo-confirm]');
return {src: i ? i.getAttribute('src') : '', w: i ? i.naturalWidth : 0, h: i ? i.naturalHeight : 0,
        busy: !!confirm && confirm.disabled, marks: document.querySelectorAll('.rect').length,
        listed: document.querySelectorAll('.photo-dialog .n-upload-file').length};
"""


class PhotoPage(Page):
    """The photo widgets and the widget kit's dialogs and notifications."""

    def state(self):
        return self.s.execute(PREVIEW)

    def logs(self):
        return self.s.execute("return window.__qv_logs || []")

    def notifications(self):
        return self.s.execute(
            "return [...document.querySelectorAll('.n-notification')].map(n => n.textContent)")

    def close_notifications(self):
        self.s.execute("document.querySelectorAll('.n-notification .n-base-close').forEach(c => c.click())")
        harness.wait_until(lambda: not self.notifications(), 10, "the notifications to close")

    def wait_notification(self, title):
        harness.wait_until(lambda: any(title in n for n in self.notifications()), 10, "the notification " + title)

    def dialog_titles(self):
        return self.s.execute(
            "return [...document.querySelectorAll('.n-dialog__title')].map(t => t.textContent.trim())")

    def answer_dialog(self, title, button):
        """Clicks the button of the warning dialog titled `title`, as the user does."""
        harness.wait_until(lambda: title in self.dialog_titles() and self.popups_settled(), 10,
                           "the dialog " + title)
        self.click_text(".n-dialog", button)
        harness.wait_until(lambda: title not in self.dialog_titles(), 10, "the dialog to close")

    def click_found(self, script, *args):
        """Clicks, as the user does, the element that script (given args) answers."""
        marked = self.s.execute(
            "const e = (() => { %s })(); if (!e) return false; e.setAttribute('data-e2e-target', ''); return true;"
            % script, *args)
        if not marked:
            raise harness.HarnessError("nothing to click: %s %r" % (script, args))
        try:
            self.click("[data-e2e-target]")
        finally:
            self.s.execute("document.querySelectorAll('[data-e2e-target]')"
                           ".forEach(e => e.removeAttribute('data-e2e-target'))")

    def click_text(self, container, text):
        self.click_found("return [...document.querySelectorAll(arguments[0] + ' button')]"
                         ".find(b => b.textContent.trim() === arguments[1]);", container, text)

    def press_escape(self):
        self._call("POST", "/actions", {"actions": [{"type": "key", "id": "keyboard", "actions": [
            {"type": "keyDown", "value": "\ue00c"}, {"type": "keyUp", "value": "\ue00c"}]}]})
        self._call("DELETE", "/actions")

    def dialog_open(self):
        return self.s.execute(
            "return !!document.querySelector('.photo-dialog')") and self.popups_settled()

    def open_photo_dialog(self):
        self.s.execute(LOG_HOOK)
        self.click("[data-test=photo-box]")
        harness.wait_until(self.dialog_open, 10, "the photo dialog to open")
        # The dialog sets its candidate when it has finished opening.
        harness.wait_until(lambda: not self.state()["busy"], 5, "the dialog")

    def wait_dialog_closed(self):
        harness.wait_until(lambda: not self.s.execute("return !!document.querySelector('.photo-dialog')"), 10,
                           "the photo dialog to close")

    def choose_photo(self, path):
        """Chooses a file and waits until the work on it is done; answers the preview's state."""
        before = self.state()["src"]
        logs = len(self.logs())
        notices = len(self.notifications())
        self.type("[data-test=photo-input]", path)

        def done():
            st = self.state()
            if st["busy"]:
                return None
            if (st["src"] != before and st["src"].startswith("data:image/jpeg") and st["w"] > 0
                    and len(self.logs()) > logs):
                return st
            if len(self.notifications()) > notices:
                return st
            return None
        return harness.wait_until(done, 30, "the photo " + os.path.basename(path))

    def wait_unlisted(self):
        harness.wait_until(lambda: self.state()["listed"] == 0, 15, "the chooser to empty")

    def stored_photo(self):
        return self.s.execute("return document.querySelector('.photo-shown')?.getAttribute('src') || ''")


class IdPhotoTest(FrontEndTest):
    TIMEOUT = 200

    def setUp(self):
        super().setUp()
        self.files = tempfile.mkdtemp(prefix="qv-photos-", dir=self.home)

    def file(self, name):
        return os.path.join(self.files, name)

    def test_choosing_checking_and_confirming_the_id_photo(self):
        p = pictures
        face = p.face(self.file("face.jpg"))
        face_blue = p.face(self.file("face-blue.jpg"), blue=True)
        # 12 megapixels: its preview loads long after the picture is set.
        face_large = p.face(self.file("face-large.jpg"), scale=10)
        fail = p.ground(self.file("ground-60917.jpg"), 60917)
        passes = p.ground(self.file("ground-60918.jpg"), 60918)
        square = p.square(self.file("square.jpg"))
        clear_png = p.transparent_png(self.file("clear.png"), 295, 413)
        corrupt = p.corrupt_jpeg(self.file("corrupt.jpg"))
        text = p.text_file(self.file("notes.txt"))

        with self.launch(dialog_script={}) as app:
            page = PhotoPage(app.session)
            page.find("[data-test=start]")
            self.enter(page)
            page.open_photo_dialog()
            self.assertEqual(page.state()["src"], "")

            # Not a picture: refused, the chooser emptied, no candidate.
            st = page.choose_photo(text)
            page.wait_notification("禁止上传非法文件")
            self.assertEqual(st["src"], "")
            page.wait_unlisted()
            page.close_notifications()

            # A picture that cannot be decoded leaves no candidate and says so.
            st = page.choose_photo(corrupt)
            page.wait_notification("无法读取照片")
            self.assertEqual((st["src"], st["marks"]), ("", 0))
            page.wait_unlisted()
            page.close_notifications()

            # The background threshold, each of the 121,835 pixels counted once.
            for path, verdict in ((fail, "false"), (passes, "true"), (clear_png, "false")):
                st = page.choose_photo(path)
                self.assertEqual(page.logs()[-1], "Is the acceptable background? " + verdict, path)
                self.assertEqual((st["w"], st["h"]), (295, 413))
                self.assertTrue(st["src"].startswith("data:image/jpeg;base64,"), st["src"][:40])
                self.assertEqual(st["marks"], 0)

            # A square picture is stretched to 295 × 413: its black middle becomes 148 × 207 or so.
            page.choose_photo(square)
            box = app.session.execute_async(
                "const done = arguments[arguments.length - 1];"
                "const img = new Image(); img.onload = () => {"
                " const c = document.createElement('canvas'); c.width = img.width; c.height = img.height;"
                " const x = c.getContext('2d'); x.drawImage(img, 0, 0);"
                " const d = x.getImageData(0, 0, c.width, c.height).data; let w = 0, h = 0;"
                " for (let i = 0; i < c.width; i++) if (d[(206 * c.width + i) * 4] < 128) w++;"
                " for (let j = 0; j < c.height; j++) if (d[(j * c.width + 147) * 4] < 128) h++;"
                " done({w, h, width: img.width, height: img.height}); };"
                "img.src = document.getElementById('previewer').src;")
            self.assertEqual((box["width"], box["height"]), (295, 413))
            self.assertAlmostEqual(box["w"], 147.5, delta=2)
            self.assertAlmostEqual(box["h"], 206.5, delta=2)

            # A face on a ground that is neither white nor blue: marks, then the background question.
            st = page.choose_photo(face)
            harness.wait_until(lambda: page.state()["marks"] > 0, 10, "the face marks")
            self.assertEqual(page.logs()[-1], "Is the acceptable background? false")
            mark = app.session.execute(
                "const m = document.querySelector('#face-rect.rect'); const s = getComputedStyle(m);"
                "return {border: s.borderTopWidth + ' ' + s.borderTopStyle + ' ' + s.borderTopColor, z: s.zIndex,"
                " w: m.offsetWidth, h: m.offsetHeight};")
            self.assertEqual(mark["border"], "2px solid rgb(235, 179, 76)")
            self.assertEqual(mark["z"], "20")
            self.assertGreaterEqual(mark["w"], 80)
            self.assertEqual(mark["w"], mark["h"])

            # Every mark goes with the next picture.
            page.choose_photo(passes)
            self.assertEqual(page.state()["marks"], 0)
            page.choose_photo(face)
            harness.wait_until(lambda: page.state()["marks"] > 0, 10, "the face marks")

            page.click("[data-test=photo-confirm]")
            page.answer_dialog("背景检测", "取消")
            self.assertTrue(page.dialog_open(), "取消 closed the photo dialog")
            self.assertEqual(page.stored_photo(), "")
            candidate = page.state()["src"]
            page.click("[data-test=photo-confirm]")
            page.answer_dialog("背景检测", "确定")
            page.wait_dialog_closed()
            self.assertEqual(page.stored_photo(), candidate)

            # Reopened on the stored photo: the detector runs on it; confirming at once asks
            # about the background, since the last file chosen had the wrong ground.
            page.open_photo_dialog()
            harness.wait_until(lambda: page.state()["marks"] > 0, 10, "the face marks of the stored photo")
            self.assertEqual(page.state()["src"], candidate)
            page.click("[data-test=photo-confirm]")
            page.answer_dialog("背景检测", "取消")

            # A face on a blue ground is taken without a question.
            page.choose_photo(face_large)
            harness.wait_until(lambda: page.state()["marks"] > 0, 20, "the face marks of a large picture")
            self.assertEqual((page.state()["w"], page.state()["h"]), (295, 413))
            page.choose_photo(face_blue)
            harness.wait_until(lambda: page.state()["marks"] > 0, 10, "the face marks")
            blue = page.state()["src"]
            page.click("[data-test=photo-confirm]")
            page.wait_dialog_closed()
            self.assertEqual(page.dialog_titles(), [])
            self.assertEqual(page.stored_photo(), blue)

            # "放弃照片" and Esc after choosing another file keep the photo.
            page.open_photo_dialog()
            page.choose_photo(face)
            page.click("[data-test=photo-give-up]")
            page.wait_dialog_closed()
            self.assertEqual(page.stored_photo(), blue)
            page.open_photo_dialog()
            page.choose_photo(passes)
            page.press_escape()
            page.wait_dialog_closed()
            self.assertEqual(page.stored_photo(), blue)

            # "清除照片" then "确认照片" asks about the face; "确定" empties the photo.
            page.open_photo_dialog()
            page.click("[data-test=photo-clear]")
            self.assertEqual(page.state()["src"], "")
            page.click("[data-test=photo-confirm]")
            page.answer_dialog("人脸检测", "确定")
            page.wait_dialog_closed()
            self.assertEqual(page.stored_photo(), "")
            self.assertIn("点击此区域上传照片", page.text("[data-test=photo-box]"))


# The live record and its errors, read from the page's resume store.
RESUME_HOOK = """
const resume = () => document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('resume');
window.__qv_life_photos = () => JSON.parse(JSON.stringify(resume().resume_item.resume_doc.life_photos));
window.__qv_life_count = () => resume().resume_errors.life_photos.count;
"""

LIFE = """
const cards = [...document.querySelectorAll('[data-test=life-photo-upload] .n-upload-file')];
return {cards: cards.length, finished: cards.filter(c => c.classList.contains('n-upload-file--success-status')).length,
        notice: !!document.querySelector('[data-test=no-life-photo]'),
        dots: document.querySelectorAll('[data-test=life-carousel] .carousel-dots li').length,
        carousel: !!document.querySelector('[data-test=life-carousel]')};
"""


class LifePage(PhotoPage):
    def life(self):
        return self.s.execute(LIFE)

    def photos(self):
        """The live section, as the page holds it (names, ids, the JPEG sizes)."""
        return self.s.execute_async(
            "const done = arguments[arguments.length - 1];"
            "const photos = window.__qv_life_photos();"
            "Promise.all(photos.map(p => new Promise(ok => { const i = new Image();"
            " i.onload = () => ok({id: p.id, name: p.name, jpeg: p.data.startsWith('data:image/jpeg;base64,'),"
            "  w: i.naturalWidth, h: i.naturalHeight, data: p.data.length});"
            " i.onerror = () => ok({id: p.id, name: p.name, error: true}); i.src = p.data; })))"
            ".then(done);")

    def add(self, path, expect_cards):
        self.type("[data-test=life-photo-input]", path)
        harness.wait_until(lambda: self.life()["finished"] == expect_cards and self.life()["cards"] == expect_cards,
                           20, "%d life photo cards" % expect_cards)

    def card_button(self, index, which):
        """which: 0 the preview button, 1 the remove button of card `index`."""
        self.click_found(
            "const c = document.querySelectorAll('[data-test=life-photo-upload] .n-upload-file')[arguments[0]];"
            "return c && c.querySelectorAll('.n-upload-file-info__action button')[arguments[1]];", index, which)

    def transform(self):
        return self.s.execute(
            "const i = document.querySelector('[data-test=preview-image]'); return i ? i.style.transform : null")

    def open_life_photos(self):
        self.click("a.section-link[href='#/resume_info/life_photos']")
        self.wait_route("/resume_info/life_photos")
        self.find("[data-test=life-photo-upload]")

    def wait_preview(self):
        """Until the preview has finished opening: its buttons move while it grows in."""
        harness.wait_until(lambda: self.transform() is not None and self.popups_settled(), 10, "the preview")


class LifePhotosTest(FrontEndTest):
    TIMEOUT = 200

    def test_adding_removing_and_previewing_life_photos(self):
        files = tempfile.mkdtemp(prefix="qv-life-", dir=self.home)
        p = pictures
        wide = p.plain(os.path.join(files, "wide.jpg"), 640, 480)
        clear_png = p.transparent_png(os.path.join(files, "clear.png"), 120, 90)
        exact = p.padded(wide, os.path.join(files, "exact.jpg"), p.MAX_LIFE_PHOTO_BYTES)
        over = p.padded(wide, os.path.join(files, "over.jpg"), p.MAX_LIFE_PHOTO_BYTES + 1)
        corrupt = p.corrupt_jpeg(os.path.join(files, "corrupt.jpg"))
        text = p.text_file(os.path.join(files, "notes.txt"))

        with self.launch(dialog_script={}) as app:
            page = LifePage(app.session)
            page.find("[data-test=start]")
            self.enter(page)
            page.open_life_photos()
            app.session.execute(RESUME_HOOK)
            errors = "return window.__qv_life_count()"
            self.assertEqual(page.life()["notice"], True)
            harness.wait_until(lambda: app.session.execute(errors) == 1, 5, "the count 1")

            page.add(wide, 1)
            self.assertEqual(page.photos(), [{"id": page.photos()[0]["id"], "name": "wide.jpg", "jpeg": True,
                                              "w": 640, "h": 480, "data": page.photos()[0]["data"]}])
            harness.wait_until(lambda: app.session.execute(errors) == 0, 5, "the count 0")
            self.assertEqual(page.life()["notice"], False)
            self.assertEqual((page.life()["carousel"], page.life()["dots"]), (True, 0))

            # Over 5 MiB is refused; a file of exactly 5 MiB is taken.
            page.type("[data-test=life-photo-input]", over)
            page.wait_notification("上传文件大小超标")
            self.assertIn("请不要上传超过了5MB大小的照片", " ".join(page.notifications()))
            self.assertEqual(page.life()["cards"], 1)
            page.close_notifications()

            # Not a picture, and a picture that cannot be decoded: refused, no card left.
            page.type("[data-test=life-photo-input]", text)
            page.wait_notification("禁止上传非法文件")
            harness.wait_until(lambda: page.life()["cards"] == 1, 5, "the card to go")
            page.close_notifications()
            page.type("[data-test=life-photo-input]", corrupt)
            page.wait_notification("无法读取照片")
            harness.wait_until(lambda: page.life()["cards"] == 1, 5, "the card to go")
            page.close_notifications()
            self.assertEqual(len(page.photos()), 1)

            page.add(clear_png, 2)
            page.add(exact, 3)
            photos = page.photos()
            self.assertEqual([(x["name"], x["jpeg"], x["w"], x["h"]) for x in photos],
                             [("wide.jpg", True, 640, 480), ("clear.png", True, 120, 90), ("exact.jpg", True, 640, 480)])
            self.assertEqual(page.life()["dots"], 3)

            # A fourth is not taken.
            page.type("[data-test=life-photo-input]", wide)
            self.assertEqual(page.life()["cards"], 3)
            self.assertEqual(len(page.photos()), 3)

            # Two equal photos (wide and exact decode alike and re-encode alike): removing the
            # later card removes the first of them.
            self.assertEqual(photos[0]["data"], photos[2]["data"])
            page.card_button(2, 1)
            harness.wait_until(lambda: page.life()["cards"] == 2, 5, "two cards")
            self.assertEqual([x["name"] for x in page.photos()], ["clear.png", "exact.jpg"])

            # Preview: right twice is upside down, 重置 restores it; the angle carries over.
            page.card_button(0, 0)
            page.wait_preview()
            self.assertEqual(page.transform(), "")
            page.click("[data-test=preview-right]")
            page.click("[data-test=preview-right]")
            self.assertTrue(page.transform().startswith("rotate(180deg) scale(1"), page.transform())
            page.click("[data-test=preview-reset]")
            self.assertEqual(page.transform(), "rotate(0deg) scale(1, 1)")
            page.click("[data-test=preview-right]")
            page.click("[data-test=preview-flip_horizontal]")
            self.assertTrue(page.transform().startswith("rotate(90deg) scale(-"), page.transform())
            page.press_escape()
            harness.wait_until(lambda: page.transform() is None, 10, "the preview to close")
            page.card_button(1, 0)
            page.wait_preview()
            self.assertEqual(page.transform(), "")
            page.click("[data-test=preview-right]")
            self.assertTrue(page.transform().startswith("rotate(180deg) scale(-1"), page.transform())
            page.press_escape()
            harness.wait_until(lambda: page.transform() is None, 10, "the preview to close")

            # Removing every photo brings the notice and the count back.
            page.card_button(1, 1)
            harness.wait_until(lambda: page.life()["cards"] == 1, 5, "one card")
            page.card_button(0, 1)
            harness.wait_until(lambda: page.life()["cards"] == 0, 5, "no card")
            self.assertEqual((page.life()["notice"], page.life()["carousel"]), (True, False))
            harness.wait_until(lambda: app.session.execute(errors) == 1, 5, "the count 1")


# Holds the decoding of every picture 641 pixels wide until the test lets it go, so that
# its card stays in the middle of decoding for as long as the test needs.
HOLD_DECODING = """
if (!window.__qv_held) {
  window.__qv_held = [];
  const decode = HTMLImageElement.prototype.decode;
  HTMLImageElement.prototype.decode = function () {
    const done = decode.call(this);
    if (this.naturalWidth !== 641) return done;
    return new Promise((ok, fail) => window.__qv_held.push(() => done.then(ok, fail)));
  };
  window.__qv_release = () => window.__qv_held.splice(0).map((go) => go()).length;
}
"""


class LifePhotoLimitTest(FrontEndTest):
    """At most three life photos, whatever is chosen while earlier ones still decode."""
    TIMEOUT = 200

    def test_cards_still_decoding_count_and_a_removed_one_stays_removed(self):
        files = tempfile.mkdtemp(prefix="qv-limit-", dir=self.home)
        p = pictures
        fast = p.plain(os.path.join(files, "fast.jpg"), 640, 480)
        slow = [p.plain(os.path.join(files, "slow%d.jpg" % i), 641, 480, colour=(40 * i, 90, 160)) for i in (1, 2)]
        more = [p.plain(os.path.join(files, "more%d.jpg" % i), 640, 480, colour=(200, 40 * i, 60)) for i in (1, 2)]

        with self.launch(dialog_script={}) as app:
            s = app.session
            page = LifePage(s)
            page.find("[data-test=start]")
            self.enter(page)
            page.open_life_photos()
            s.execute(RESUME_HOOK + HOLD_DECODING)
            held = lambda: s.execute("return window.__qv_held.length")  # noqa: E731
            stored = lambda: sorted(x["name"] for x in s.execute("return window.__qv_life_photos()"))  # noqa: E731

            # Three at once; the first is stored while the other two still decode.
            page.type("[data-test=life-photo-input]", "\n".join([fast] + slow))
            harness.wait_until(lambda: page.life()["cards"] == 3 and page.life()["finished"] == 1 and held() == 2,
                               20, "one card finished and two decoding (now %r)" % (page.life(),))
            self.assertEqual(stored(), ["fast.jpg"])
            # The two still decoding count: no room shows, and two more chosen now are not taken.
            self.assertEqual(page.elements("[data-test=life-photo-upload] .n-upload-trigger"), [])
            page.type("[data-test=life-photo-input]", "\n".join(more))
            time.sleep(1.5)
            self.assertEqual((page.life()["cards"], stored()), (3, ["fast.jpg"]))

            self.assertEqual(s.execute("return window.__qv_release()"), 2)
            harness.wait_until(lambda: page.life()["finished"] == 3, 20, "three finished cards")
            time.sleep(1)
            self.assertEqual(stored(), ["fast.jpg", "slow1.jpg", "slow2.jpg"])
            self.assertEqual(page.life()["cards"], 3)

            # Removing every card empties the section.
            for left in (2, 1, 0):
                page.card_button(0, 1)
                harness.wait_until(lambda: page.life()["cards"] == left, 5, "%d cards" % left)
            self.assertEqual(stored(), [])

            # A card removed while it decodes does not come back when its decoding ends.
            page.type("[data-test=life-photo-input]", slow[0])
            harness.wait_until(lambda: page.life()["cards"] == 1 and held() == 1, 20, "the card decoding")
            self.assertEqual(page.life()["finished"], 0)
            page.card_button(0, 0)  # a card still decoding has only its remove button
            harness.wait_until(lambda: page.life()["cards"] == 0, 5, "the card to go")
            self.assertEqual(s.execute("return window.__qv_release()"), 1)
            time.sleep(1.5)
            self.assertEqual((page.life()["cards"], stored()), (0, []))
            self.assertTrue(page.life()["notice"])
            harness.wait_until(lambda: s.execute("return window.__qv_life_count()") == 1, 5, "the count 1")
