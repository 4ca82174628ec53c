"""Tests of the page-font check: how it reads the UI's sources, and that it fails when a
package that provides a family the page needs leaves the install list."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_fonts  # noqa: E402

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "page_fonts.py")


def run_check(*args):
    return subprocess.run([sys.executable, CHECK, *args], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True)


class FamilyValues(unittest.TestCase):
    def test_a_value_gives_its_families_without_quotes_and_keywords(self):
        cases = [
            ("'Open Sans', Arial, sans-serif", ["Open Sans", "Arial", "sans-serif"]),
            ('"Noto Sans CJK SC",serif', ["Noto Sans CJK SC", "serif"]),
            ("华文中宋, STZhongsong, 'Times New Roman', serif", ["华文中宋", "STZhongsong", "Times New Roman", "serif"]),
            ("inherit", []),
            ("var(--n-font-family)", []),
            ("'Comma, Inside', x !important", ["Comma, Inside", "x"]),
            ("\n    'WenQuanYi Micro Hei',\n    Arial", ["WenQuanYi Micro Hei", "Arial"]),
        ]
        for value, families in cases:
            with self.subTest(value=value):
                self.assertEqual(page_fonts.families_of(value), families)


class Sources(unittest.TestCase):
    def setUp(self):
        self.top = tempfile.mkdtemp(prefix="qv-page-fonts-")
        self.addCleanup(shutil.rmtree, self.top)
        self.ui = os.path.join(self.top, "ui")
        os.makedirs(os.path.join(self.ui, "src", "pages"))

    def write(self, name, text):
        path = os.path.join(self.ui, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)

    def test_style_sheets_components_and_theme_objects_are_read(self):
        self.write("index.html", "<style>h1 { font-family: 'From Html' }</style>")
        self.write("src/a.css", "body{font-family:Alpha,'Beta Face';color:red}")
        self.write("src/pages/b.vue", "<style>\n.x {\n  font-family: Gamma, serif;\n}\n</style>")
        self.write("src/theme.js", "export const t = { common: { fontFamily: \"'Delta', sans-serif\" } }")
        self.write("src/pages/b.test.js", "const s = 'font-family: NotMe'")
        found = page_fonts.named_families(self.ui)
        self.assertEqual(sorted(found), ["Alpha", "Beta Face", "Delta", "From Html", "Gamma", "sans-serif", "serif"])
        self.assertEqual(found["Gamma"], ["ui/src/pages/b.vue"])

    def test_an_unclassified_family_is_reported(self):
        self.write("src/a.css", "p { font-family: 'Some New Face', sans-serif }")
        wrong = page_fonts.problems(self.ui, [], on_linux={})
        self.assertEqual(len(wrong), 1, wrong)
        self.assertIn("'Some New Face' (ui/src/a.css) is not classified", wrong[0])

    def test_a_linux_family_must_come_from_a_listed_package(self):
        self.write("src/a.css", "p { font-family: 'WenQuanYi Micro Hei', sans-serif }")
        if "fonts-wqy-microhei" not in page_fonts.installed(["fonts-wqy-microhei"]):
            self.skipTest("fonts-wqy-microhei is not installed (scripts/install-deps installs it)")
        on_linux = {"WenQuanYi Micro Hei": {"regular"}}
        self.assertEqual(page_fonts.problems(self.ui, ["fonts-wqy-microhei"], on_linux), [])
        [wrong] = page_fonts.problems(self.ui, ["zlib1g-dev"], on_linux)
        self.assertIn("'WenQuanYi Micro Hei', named by ui/src/a.css, comes from no package", wrong)
        # A face with no bold does not serve a family the page draws bold text in.
        [wrong] = page_fonts.problems(self.ui, ["fonts-wqy-microhei"], {"WenQuanYi Micro Hei": {"regular", "bold"}})
        self.assertIn("has no bold face", wrong)

    def test_a_linux_family_no_style_sheet_names_is_reported(self):
        self.write("src/a.css", "p { font-family: sans-serif }")
        [wrong] = page_fonts.problems(self.ui, [], on_linux={"Gone Face": {"regular"}})
        self.assertIn("'Gone Face' is classified as found on Linux, but no style sheet names it", wrong)


class InstallList(unittest.TestCase):
    """The check itself runs as a test of its own; these take a package off the list."""

    def test_without_noto_cjk_the_check_fails(self):
        result = run_check("--without", "fonts-noto-cjk")
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertIn("'Noto Sans CJK SC', named by ui/src/styles/global.css, comes from no package", result.stdout)
        self.assertIn("'Noto Serif CJK SC', named by ui/src/pages/license/index.vue", result.stdout)

    def test_without_wenquanyi_the_check_fails(self):
        result = run_check("--without", "fonts-wqy-microhei")
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertIn("'WenQuanYi Micro Hei'", result.stdout)


if __name__ == "__main__":
    unittest.main()
