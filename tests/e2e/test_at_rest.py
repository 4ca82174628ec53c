"""End-to-end tests of pages at rest: nothing on them animates for ever (with CPU rendering
a running animation repaints the page at a core's worth of work and more), and the login
screen's background video stops while the window is minimised."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from ui import FrontEndTest, Page  # noqa: E402

# Every animation of the page, iterations as text (Infinity does not survive JSON).
ANIMATIONS = """
return document.getAnimations().map((a) => ({
  name: a.animationName || a.transitionProperty || a.constructor.name,
  state: a.playState,
  iterations: String(a.effect.getComputedTiming().iterations),
  target: a.effect.target ? a.effect.target.className : null,
}));
"""

# Resolves once no animation of the page runs: each has finished or been cancelled (a
# transition cut short), also those that started while the others ran.
AT_REST = """
const done = arguments[arguments.length - 1];
(async () => {
  for (;;) {
    const running = document.getAnimations().filter((a) => a.playState === 'running' || a.pending);
    if (!running.length) return true;
    const endless = running.filter((a) => a.effect.getComputedTiming().iterations === Infinity);
    if (endless.length) return 'endless: ' + endless.map((a) => a.animationName || a.constructor.name).join(', ');
    await Promise.all(running.map((a) => a.finished.catch(() => null)));
  }
})().then(done, (e) => done(String(e)));
"""

EMPHASIS = """
const e = document.querySelector('.section-help .blink_text'), s = getComputedStyle(e);
return {text: e.textContent, color: s.color, weight: s.fontWeight, opacity: s.opacity, animation: s.animationName,
        animations: e.getAnimations().length};
"""

# The pages whose help box carries an emphasised warning line: side-menu link, route, the line.
PAGES = [
    ("个人履历", "curriculum_vitae", "两个履历信息间的时间间隔不能超过100天"),
    ("家庭情况", "family_members", "家庭成员为我系统内部人员的，不要填写在何处任何职等信息，填写将影响录用"),
    ("回避情况", "avoidance_situation", "如故意瞒报、漏报、错报的，将影响录用。"),
]

RED = "rgb(200, 26, 26)"


class HelpEmphasisAtRestTest(FrontEndTest):
    TIMEOUT = 200

    def test_the_emphasis_ends_and_leaves_nothing_running(self):
        with self.launch() as app:
            s = app.session
            page = Page(s)
            page.find("[data-test=start]")
            self.enter(page)
            for link, route, line in PAGES:
                with self.subTest(page=route):
                    page.open_section(link, route)
                    page.find(".section-help .blink_text")
                    # The save that leaving the last page started turns its busy indicator
                    # until the store answers.
                    s.wait_for("return !document.querySelector('.n-spin-body')", 30, "the save to end")
                    running = s.execute(ANIMATIONS)
                    self.assertEqual([a for a in running if a["iterations"] == "Infinity"], [], route)
                    self.assertEqual(s.execute_async(AT_REST, timeout=60), True, route)
                    # At rest the line stays emphasised: red, bold, wholly opaque.
                    emphasis = s.execute(EMPHASIS)
                    self.assertEqual((emphasis["text"], emphasis["color"], emphasis["weight"], emphasis["opacity"]),
                                     (line, RED, "700", "1"))

    def test_with_reduced_motion_the_emphasis_stands_still_from_the_start(self):
        # GTK's animation setting is what WebKitGTK reports as prefers-reduced-motion.
        settings = os.path.join(self.env["XDG_CONFIG_HOME"], "gtk-3.0")
        os.makedirs(settings)
        with open(os.path.join(settings, "settings.ini"), "w") as f:
            f.write("[Settings]\ngtk-enable-animations=false\n")
        with self.launch() as app:
            s = app.session
            page = Page(s)
            page.find("[data-test=start]")
            self.assertTrue(s.execute("return matchMedia('(prefers-reduced-motion: reduce)').matches"))
            self.enter(page)
            link, route, line = PAGES[0]
            page.open_section(link, route)
            page.find(".section-help .blink_text")
            emphasis = s.execute(EMPHASIS)
            self.assertEqual((emphasis["animation"], emphasis["animations"]), ("none", 0))
            self.assertEqual((emphasis["text"], emphasis["color"], emphasis["weight"], emphasis["opacity"]),
                             (line, RED, "700", "1"))


VIDEO = """
const v = document.querySelector('video.login-video');
return v && {visibility: document.visibilityState, paused: v.paused, time: v.currentTime, error: v.error && v.error.code};
"""


class LoginVideoWhileMinimisedTest(FrontEndTest):
    TIMEOUT = 150

    def test_the_background_video_stops_while_the_window_is_minimised_and_plays_again(self):
        with self.launch() as app:
            s = app.session
            Page(s).find("[data-test=start]")
            harness.wait_until(lambda: (s.execute(VIDEO) or {}).get("time", 0) > 0.2, 30, "the video to play")
            with harness.X11(self.xvfb.display) as x:
                [window] = x.windows()
                x.iconify(window)
                hidden = harness.wait_until(
                    lambda: (lambda v: v["visibility"] == "hidden" and v["paused"] and v)(s.execute(VIDEO)), 15,
                    "the page hidden and the video paused")
                x.deiconify(window)
                shown = harness.wait_until(
                    lambda: (lambda v: v["visibility"] == "visible" and not v["paused"] and v["time"] > hidden["time"]
                             and v)(s.execute(VIDEO)), 15, "the video to play on")
            self.assertIsNone(shown["error"])


if __name__ == "__main__":
    unittest.main()
