"""End-to-end test of the family, statements and avoidance pages in the real window:
two brothers and a father inside our system in the family table, a declaration, the
relative the avoidance page takes from the family, the saved record and its form PDF."""

import datetime
import os
import sys
import unittest
import zoneinfo

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from ui import FrontEndTest, Page, SectionForm, fill_family_member  # noqa: E402

CONFIRM = "必须准确地录入“不存在回避情况”"


ZONE = "Asia/Shanghai"


def month_ms(year, month):
    """00:00 local time on the first of the month, as the month picker stores it (the zone
    kept summer time from 1986 to 1991, so this is not always UTC+8)."""
    return int(datetime.datetime(year, month, 1, tzinfo=zoneinfo.ZoneInfo(ZONE)).timestamp()) * 1000


class FamilyAndAvoidanceTest(FrontEndTest):
    TIMEOUT = 220

    def setUp(self):
        super().setUp()
        self.env["TZ"] = ZONE

    def test_family_statements_avoidance_store_and_form(self):
        with self.launch(dialog_script={}) as app:
            page = Page(app.session)
            page.find("[data-test=start]")
            self.enter(page)

            def wait_badge(link, n):
                harness.wait_until(lambda: page.side_badge(link) == n, 10,
                                   "badge %s %d (now %r)" % (link, n, page.side_badge(link)))

            def tick(form, path):
                page.click(form.field(path) + " .n-checkbox")

            def ticked(i):
                return page.s.execute(
                    "return [...document.querySelectorAll(arguments[0])].map((b) => b.getAttribute('aria-checked'))",
                    '[data-section="family_members"] [data-row="%d"] .n-checkbox' % i)

            page.click_ref(page.visible_text_element(".section-link", "家庭情况"))
            page.wait_route("/resume_info/family_members")
            family = SectionForm(page, "family_members")

            # The record's own first row is empty: its boxes are unticked.
            self.assertEqual(family.rows(), 1)
            self.assertEqual(ticked(0), ["false", "false"])
            family.wait_feedback("rows[0].appellation", ["称谓为必填项"])
            wait_badge("家庭情况", 6)
            fill_family_member(family, 0, "哥哥", "王大明", "1988-03", "中共党员", "北京市某局科员")
            tick(family, "rows[0].is_china_citizenship")
            wait_badge("家庭情况", 0)

            # A second brother: the same appellation passes.
            family.add_row()
            harness.wait_until(lambda: ticked(1) == ["true", "true"], 5, "the added row's boxes ticked")
            fill_family_member(family, 1, "哥哥", "王二明", "1992-07", "群众", "上海市某公司职员")
            family.wait_feedback("rows[1].appellation", [])
            family.wait_feedback("rows[0].appellation", [])

            # A father inside the system keeps relation and name only.
            family.add_row()
            family.choose("rows[2].appellation", "父亲")
            family.type_text("rows[2].name", "王父")
            family.toggle("rows[2].is_internal_personnel")
            harness.wait_until(lambda: not page.elements(family.field("rows[2].job")), 5, "the job field to go")
            wait_badge("家庭情况", 0)

            # A second father is refused, in both rows.
            family.add_row()
            family.choose("rows[3].appellation", "父亲")
            family.wait_feedback("rows[3].appellation", ["父亲称谓只能有一条记录"])
            family.wait_feedback("rows[2].appellation", ["父亲称谓只能有一条记录"])
            family.row_button(3, "remove")
            family.wait_feedback("rows[2].appellation", [])
            wait_badge("家庭情况", 0)

            page.click("[data-test=next-page]")
            page.wait_route("/resume_info/other_statements")
            statements = SectionForm(page, "other_statements")
            statements.toggle("dismissed")
            harness.wait_until(lambda: statements.switch_on("dismissed"), 5, "the switch to turn on")

            page.click("[data-test=next-page]")
            page.wait_route("/resume_info/avoidance_situation")
            avoidance = SectionForm(page, "avoidance_situation")
            avoidance.wait_feedback("confirm_text", [CONFIRM])
            wait_badge("回避情况", 1)
            avoidance.type_text("confirm_text", "不存在回避情况 ")
            avoidance.wait_feedback("confirm_text", [CONFIRM])
            avoidance.type_text("confirm_text", "不存在回避情况")
            avoidance.wait_feedback("confirm_text", [])
            wait_badge("回避情况", 0)
            # The typed sentence itself is bold at 1.2 times the kit's normal size.
            typed = app.session.execute(
                "const t = document.querySelector(arguments[0]), s = getComputedStyle(t);"
                "const normal = getComputedStyle(t.closest('.n-input')).getPropertyValue('--n-font-size');"
                "return {value: t.value, weight: s.fontWeight, size: parseFloat(s.fontSize), normal: parseFloat(normal)};",
                avoidance.field("confirm_text") + " textarea")
            self.assertEqual((typed["value"], typed["weight"]), ("不存在回避情况", "700"))
            self.assertAlmostEqual(typed["size"], 1.2 * typed["normal"], places=2)
            self.assert_drawn_bold(page, avoidance.field("confirm_text") + " textarea", "700")

            # Turned on, the rows start from the family members inside the system.
            avoidance.toggle("should_avoidance")
            avoidance.wait_feedback("rows[0].relative", ["亲属关系为必填项"])
            self.assertEqual(avoidance.rows(), 1)
            self.assertEqual(page.value(avoidance.field("rows[0].name") + " input"), "王父")
            avoidance.choose("rows[0].relative", "父母")
            avoidance.wait_feedback("rows[0].relative", [])
            wait_badge("回避情况", 0)
            app.screenshot("avoidance-situation")
            avoidance.save()

        doc = self.stored_doc()
        rows = doc["family_members"]["rows"]
        self.assertEqual(len(rows), 3)
        self.assertEqual(rows[0], {
            "appellation": "哥哥", "name": "王大明", "birthday": month_ms(1988, 3),
            "political_outlook": "中共党员", "religious_belief": "无", "job": "北京市某局科员",
            "is_china_citizenship": True})
        self.assertEqual(rows[1], {
            "appellation": "哥哥", "name": "王二明", "birthday": month_ms(1992, 7),
            "is_internal_personnel": False, "is_china_citizenship": True, "is_live_in_china": True,
            "political_outlook": "群众", "religious_belief": "无", "job": "上海市某公司职员"})
        self.assertEqual(rows[2], {
            "appellation": "父亲", "name": "王父", "is_internal_personnel": True, "birthday": 0,
            "political_outlook": "", "religious_belief": "", "job": "", "foreign_situation": "",
            "is_china_citizenship": True, "is_live_in_china": True})
        self.assertEqual(doc["other_statements"],
                         {"another_job": False, "dismissed": True, "criminal_history": False})
        self.assertEqual(doc["avoidance_situation"], {
            "should_avoidance": True, "rows": [{"name": "王父", "stub_relative": "父母", "relative": "父母"}],
            "confirm_text": "不存在回避情况"})

        text = "".join(self.stored_pdf_text().split())
        self.assertIn("哥哥王大明1988年3月中共党员无北京市某局科员常居境外/", text)
        self.assertIn("哥哥王二明1992年7月群众无上海市某公司职员", text)
        self.assertIn("父亲王父本系统工作人员", text)
        self.assertIn("曾被其他单位惩诫、开除、辞退", text)
        self.assertIn("王父（父母）", text)


if __name__ == "__main__":
    unittest.main()
