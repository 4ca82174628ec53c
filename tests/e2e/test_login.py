"""End-to-end test of the front end's way in: login, agreement, commitment, and the
record that a second run of the program finds again."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import EndToEndTest  # noqa: E402
from ui import COMMITMENT, ID_NUMBER, PROMISER, FrontEndTest, Page, SectionForm, resume_hash  # noqa: E402

MISMATCH = "必须准确地录入“%s”，包括标点符号" % COMMITMENT


class LoginTest(FrontEndTest):
    TIMEOUT = 150

    def test_background_video_plays_behind_the_login_screen(self):
        with self.launch(dialog_script={}, name="video") as app:
            Page(app.session).find("[data-test=start]")
            state = "const v = document.querySelector('video.login-video');" \
                    "return v && {t: v.currentTime, error: v.error && v.error.code, paused: v.paused};"
            harness.wait_until(lambda: (app.session.execute(state) or {}).get("t", 0) > 0.2, 30,
                               "the video to play")
            played = app.session.execute(state)
            self.assertIsNone(played["error"])
            self.assertFalse(played["paused"])

            # Leaving the screen and coming back: the same source plays again, so that going
            # never has to stop or empty a media pipeline (one still starting can lock up the page).
            source = "return document.querySelector('video.login-video')?.src"
            first = app.session.execute(source)
            page = Page(app.session)
            page.click("[data-test=start]")
            page.click("[data-test=license]")
            harness.wait_until(lambda: app.session.execute(source) is None, 10, "the login screen to go")
            page.click("[data-test=back]")
            harness.wait_until(lambda: (app.session.execute(state) or {}).get("t", 0) > 0.2, 30,
                               "the video to play again")
            self.assertEqual(app.session.execute(source), first)

    def test_login_commitment_and_the_record_after_a_restart(self):
        key = resume_hash(ID_NUMBER)
        with self.launch(dialog_script={}, name="first") as app:
            page = Page(app.session)
            page.find("[data-test=start]")
            # Without config.json beside the program the page says so, and runs on.
            config = os.path.join(os.path.dirname(harness.PROGRAM), "config.json")
            if not os.path.exists(config):
                harness.wait_until(lambda: any(d["kind"] == "message" for d in app.dialogs()), 10, "the dialog")
                messages = [d["request"]["message"] for d in app.dialogs() if d["kind"] == "message"]
                self.assertIn("配置文件%s丢失。" % config, messages)

            # The agreement can be read and left; the box stays ticked.
            page.click("[data-test=start]")
            page.click("[data-test=license]")
            self.assertIn("软件许可使用协议", page.text(".license-title"))
            self.assert_drawn_bold(page, ".license-title", "700")
            page.click("[data-test=back]")

            self.log_in(page)
            self.assertEqual(app.session.execute("return localStorage.getItem('last_user_idcard')"), ID_NUMBER)
            self.assertEqual(app.session.execute("return localStorage.getItem('resume_hash')"), key)
            # The new record is in the store file before any page is used.
            records = self.stored_records()
            self.assertEqual(list(records), [key])
            self.assertEqual(records[key]["resume_hash"], key)
            self.assertEqual(records[key]["resume_doc"]["basic_info"]["job_provinces"], [None] * 5)

            page.type("[data-test=commitment-text] textarea", COMMITMENT)
            page.type("[data-test=promiser] input", PROMISER)
            page.click("[data-test=confirm]")
            page.wait_route("/resume_info/basic_info")
            harness.wait_until(
                lambda: self.stored_records()[key]["resume_doc"]["basic_info"].get("name") == PROMISER, 10,
                "the saved record")
            doc = self.stored_records()[key]["resume_doc"]
            self.assertEqual(doc["personal_commitment"], {"commitment_text": COMMITMENT, "promiser": PROMISER})
            # The layout: header, content area of the window height less 160 px, footer; the section
            # menu 240 px from the top.
            layout = app.session.execute(
                "const r = (s) => document.querySelector(s).getBoundingClientRect();"
                "return {h: innerHeight, content: r('#main-content').height, footer: r('.home-footer').bottom,"
                " menu: r('.section-menu').top, wide: document.getElementById('main-content').scrollWidth > innerWidth,"
                " current: document.querySelector('.section-link.current').textContent.trim()}")
            self.assertEqual(layout["content"], layout["h"] - 160, layout)
            self.assertEqual(layout["footer"], layout["h"], layout)
            self.assertEqual(layout["menu"], 240, layout)
            self.assertEqual(layout["current"], "基本信息")
            self.assertFalse(layout["wide"], "the content area scrolls sideways")
            app.screenshot("login-basic-info")

        with self.launch(dialog_script={}, name="second") as app:
            page = Page(app.session)
            # The last number is offered again, and the same login finds the record.
            self.log_in(page, expect_id=ID_NUMBER)
            self.assertEqual(page.value("[data-test=commitment-text] textarea"), COMMITMENT)
            self.assertEqual(page.value("[data-test=promiser] input"), PROMISER)
            self.assertEqual(list(self.stored_records()), [key])
            # The complete commitment lets the header link through.
            harness.wait_until(lambda: app.session.execute(
                "return !document.querySelector('.n-form-item-feedback__line')"), 10, "the commitment check")
            app.session.execute("document.querySelectorAll('.step-link')[1].click()")
            page.wait_route("/resume_info/basic_info")

            # "退出" reloads at the root: an edit that no save has stored is gone.
            app.session.execute("document.querySelectorAll('.step-link')[0].click()")
            page.wait_route("/commitment")
            page.type("[data-test=promiser] input", "改")
            app.session.execute(
                "[...document.querySelectorAll('.app-header button')].find(b => b.textContent.trim() === '退出').click()")
            page.find("[data-test=start]")
            self.assertIn(app.session.execute("return location.hash"), ("", "#/"))
            self.log_in(page, expect_id=ID_NUMBER)
            self.assertEqual(page.value("[data-test=promiser] input"), PROMISER)


class CommitmentTest(FrontEndTest):
    TIMEOUT = 120

    def test_an_incomplete_commitment_is_refused_yet_its_name_is_taken_and_saved(self):
        with self.launch(dialog_script={}) as app:
            page = Page(app.session)
            page.find("[data-test=start]")
            self.log_in(page)
            form = SectionForm(page, "personal_commitment")
            # Opening checks both fields; their labels are large and bold, the sentence's marked required.
            form.wait_feedback("commitment_text", [MISMATCH])
            form.wait_feedback("promiser", ["承诺人姓名为必填项"])
            labels = app.session.execute(
                "return [...document.querySelectorAll('.commitment-form .n-form-item-label')].map((l) => {"
                "  const t = l.querySelector('.n-form-item-label__text'), s = getComputedStyle(t);"
                "  return {text: t.textContent, weight: s.fontWeight,"
                "          ratio: parseFloat(s.fontSize) / parseFloat(getComputedStyle(l).fontSize),"
                "          mark: !!l.querySelector('.n-form-item-label__asterisk')}; })")
            self.assertEqual([(l["text"], l["weight"], l["mark"]) for l in labels],
                             [("请录入承诺内容", "800", True), ("请录入本人姓名", "800", True)])
            for label in labels:
                self.assertAlmostEqual(label["ratio"], 1.2, places=2)
            # And the window draws them bold: heavier than the same words at the regular weight.
            for path in ("commitment_text", "promiser"):
                self.assert_drawn_bold(page, form.field(path) + " .n-form-item-label__text", "800")

            # ASCII commas are not the sentence.
            typed = COMMITMENT.replace("，", ",")
            form.type_text("commitment_text", typed)
            form.type_text("promiser", PROMISER)
            form.wait_feedback("promiser", [])
            form.wait_feedback("commitment_text", [MISMATCH])
            page.click("[data-test=confirm]")
            notice = page.wait_script(
                "return [...document.querySelectorAll('.n-notification')].map((n) => n.textContent).join('')",
                "the notification")
            self.assertIn("注意", notice)
            self.assertIn("请先按要求填写本人承诺，现有错误:", notice)
            self.assertIn("1、" + MISMATCH, notice)
            self.assertNotIn("2、", notice)
            self.assertEqual(app.session.execute("return location.hash"), "#/commitment")
            harness.wait_until(lambda: self.stored_doc()["basic_info"].get("name") == PROMISER, 10,
                               "the saved name")
            self.assertEqual(self.stored_doc()["personal_commitment"], {"commitment_text": typed, "promiser": PROMISER})


class QuitFromThePageTest(EndToEndTest):
    def test_the_page_asks_before_the_window_closes(self):
        with self.launch(dialog_script={"confirm": [False, True]}) as app:
            Page(app.session).find("[data-test=start]")
            harness.send_close_request(self.xvfb.display)
            harness.wait_until(lambda: any(d["kind"] == "confirm" for d in app.dialogs()), 10, "the question")
            asked = [d for d in app.dialogs() if d["kind"] == "confirm"][0]["request"]
            self.assertEqual(asked["message"], "确定要退出程序？")
            self.assertEqual(asked["title"], harness.TITLE)
            self.assertEqual((asked["kind"], asked["okLabel"], asked["cancelLabel"]), ("warning", "确定", "取消"))
            self.assertTrue(app.running())
            harness.send_close_request(self.xvfb.display)
            self.assertEqual(app.exit_code(), 0)


if __name__ == "__main__":
    unittest.main()
