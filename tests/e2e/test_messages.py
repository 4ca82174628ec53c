"""End-to-end test of the transient messages in the real window: however many come at
once (every page change announces its save), they stay in the band under the content
area and the pages' buttons stay visible and clickable."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from pictures import crop  # noqa: E402
from ui import ELEMENT, FrontEndTest, Page  # noqa: E402

# The messages shown now (not those on their way out) and the content area's bottom edge.
MESSAGES = """
const shown = [...document.querySelectorAll('.n-message-wrapper')]
  .filter((w) => !w.className.includes('leave'));
return {texts: shown.map((w) => w.textContent.trim()),
        tops: shown.map((w) => w.getBoundingClientRect().top),
        settled: shown.filter((w) => !w.className.includes('enter')).length,
        content_bottom: document.getElementById('main-content').getBoundingClientRect().bottom};
"""

# Whether a real click at the middle of the element would land on it, and its rectangle.
HIT = """
const e = arguments[0], r = e.getBoundingClientRect();
const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
return {hit: !!hit && (hit === e || e.contains(hit)), rect: [r.left, r.top, r.width, r.height]};
"""

# Follows the side-menu links named, each once its route is there, then the header link to
# the route given (none when empty).
CHANGES = """
const [links, to, done] = arguments;
const route = (href) => new Promise((ok) => { const wait = () => location.hash === href ? ok() : setTimeout(wait, 5); wait(); });
(async () => {
  for (const text of links) {
    const link = [...document.querySelectorAll('.section-link')].find((a) => a.textContent.trim() === text);
    link.click();
    await route(link.getAttribute('href'));
  }
  if (to) {
    [...document.querySelectorAll('.step-link')].find((a) => a.getAttribute('href').endsWith(to)).click();
    await route('#' + to);
  }
})().then(() => done(true));
"""

# The most messages shown at once, and more of them than that, each up for 6 s.
MOST = 3
PILE_UP = """
const app = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('app');
for (let i = 0; i <= arguments[0]; i++) app.message.info('开始保存简历信息', {duration: 6000});
"""

SECTIONS = (("个人履历", "curriculum_vitae"), ("学生工作", "student_works"), ("实习实践", "internship_experience"),
            ("奖惩情况", "good_bad"), ("家庭情况", "family_members"))


class MessagesTest(FrontEndTest):
    TIMEOUT = 200

    def messages(self, s):
        return s.execute(MESSAGES)

    def assert_in_band(self, s, at_least):
        """At least `at_least` messages are shown, at most three, all under the content area."""
        shown = self.messages(s)
        self.assertGreaterEqual(len(shown["texts"]), at_least, shown)
        self.assertLessEqual(len(shown["texts"]), MOST, shown)
        for top in shown["tops"]:
            self.assertGreaterEqual(top, shown["content_bottom"], shown)
        return shown

    def wait_idle(self, s):
        """Until the saves have ended and the busy cover has faded out of the layout."""
        harness.wait_until(lambda: s.execute(
            "const app = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('app');"
            "const content = document.querySelector('.home-busy-content');"
            "return !app.app_busy && !document.querySelector('.home-busy .n-spin-body')"
            "  && getComputedStyle(content).opacity === '1';"), 10, "the save to end")

    def assert_free(self, page, css):
        """Nothing covers the middle of the element: a real click there lands on it."""
        where = page.s.execute(HIT, {ELEMENT: page.find(css)})
        self.assertTrue(where["hit"], "%s is covered at %r" % (css, where["rect"]))
        return where["rect"]

    def click_uncovered(self, page, css):
        """A real pointer click on the button, which nothing may cover: no second try."""
        self.assert_free(page, css)
        page._call("POST", "/element/%s/click" % page.find(css), {})

    def fast_changes(self, page, to=None):
        """Quick changes between section pages through the side menu, each announcing its
        save, then through the header link to `to`; the messages stay under the content
        area. Once the saves have ended, the page's message service is given as many more
        as it shows at once: how many of the announcements are still up depends on the
        machine's speed, the most the band holds does not."""
        page.s.execute_async(CHANGES, [link for link, _ in SECTIONS], to or "")
        page.wait_route(to or "/resume_info/" + SECTIONS[-1][1])
        self.assert_in_band(page.s, 0)
        self.wait_idle(page.s)
        page.s.execute(PILE_UP, MOST)
        harness.wait_until(lambda: self.messages(page.s)["settled"] == MOST, 10,
                           "%d messages in place (now %r)" % (MOST, page.s.execute(
                               "return [...document.querySelectorAll('.n-message-wrapper')].map((w) => w.className)")))
        self.assert_in_band(page.s, MOST)

    def test_messages_stay_under_the_content_and_leave_the_buttons_free(self):
        with self.launch(dialog_script={}) as app:
            s = app.session
            page = Page(s)
            page.find("[data-test=start]")
            self.log_in(page)
            self.commit(page)

            # The last section page's buttons, scrolled to the end of the content area, stay free.
            self.fast_changes(page)
            s.execute("const m = document.getElementById('main-content'); m.scrollTop = m.scrollHeight;")
            for button in ("check", "previous-page"):
                self.assert_free(page, "[data-test=%s]" % button)
            self.click_uncovered(page, "[data-test=next-page]")
            page.wait_route("/resume_info/other_statements")

            # The registration page: the screenshot taken with the messages up shows its two
            # buttons as they are once every message has gone.
            self.fast_changes(page, "/request_number")
            buttons = {css: self.assert_free(page, css) for css in
                       ("[data-test=back-to-resume]", "[data-test=to-check]")}
            with_messages = s.screenshot()
            self.assertTrue(self.messages(s)["texts"], "the messages went before the screenshot")
            app.screenshot("messages-after-page-changes")
            harness.wait_until(lambda: not self.messages(s)["texts"], 15, "the messages to go")
            without = s.screenshot()
            for css, rect in buttons.items():
                self.assertEqual(crop(with_messages, rect), crop(without, rect), css)

            # And they work with messages up.
            self.click_uncovered(page, "[data-test=back-to-resume]")
            page.wait_route("/resume_info/basic_info")
            self.fast_changes(page, "/request_number")
            self.click_uncovered(page, "[data-test=to-check]")
            page.wait_route("/resume_check")

            # Many at once: those the limit closes are still leaving while the newest come
            # in, and the newest keep to one line under the content area all the same.
            self.wait_idle(s)
            s.execute(PILE_UP, 3 * MOST)
            for _ in range(6):
                self.assert_in_band(s, MOST)
                time.sleep(0.05)


if __name__ == "__main__":
    unittest.main()
