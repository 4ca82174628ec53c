"""End-to-end tests of the section pages in the real window: rows added and edited with
the real widgets, their feedback lines and side-menu badge, the saved record, and the
form PDF made from it."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ui import FrontEndTest, SectionForm, fill_primary_school, month_ms  # noqa: E402

# Local midnights differ from UTC+8 here, which the form prints in.
ZONE = "America/New_York"


class CurriculumVitaeTest(FrontEndTest):
    TIMEOUT = 220

    def setUp(self):
        super().setUp()
        self.use_zone(ZONE)

    def test_rows_feedback_badge_store_and_form(self):
        with self.launch(dialog_script={}) as app:
            page = self.enter_section(app, "个人履历", "curriculum_vitae")
            form = SectionForm(page, "curriculum_vitae")
            wait_badge = lambda n: page.wait_badge("个人履历", n)  # noqa: E731
            next_year = app.session.execute("return new Date().getFullYear()") + 1

            # The page opens with one row: dates, place and status still to give.
            self.assertEqual(form.rows(), 1)
            form.wait_feedback("rows[0].status", ["状态为必填项"])
            wait_badge(3)

            fill_primary_school(form)
            form.wait_feedback("rows[0].from_to", ["个人履历的最终年份应填报至%d年" % next_year])
            wait_badge(1)

            # A second period more than 100 days after the first.
            form.add_row()
            form.set_month_range("rows[1].from_to", "2012-10", "%d-06" % next_year)
            form.wait_feedback("rows[1].from_to", ["开始年月与上个履历项的结束年月之间不能超过100天"])
            form.wait_feedback("rows[0].from_to", [])
            form.pick_leaf("rows[1].location", "石家庄市")
            form.choose("rows[1].status", "高等教育")
            form.pick_leaf("rows[1].school", "中国石油大学(华东)")
            form.choose("rows[1].education_period", "大学本科")
            form.pick_leaf("rows[1].major", "软件工程")
            for path, label in (("sino_foreign", "非中外合作办学"), ("full_time", "非全日制"),
                                ("associate_to_bachelor", "非专升本"), ("minority_test", "民考汉")):
                form.choose("rows[1]." + path, label)
            wait_badge(1)
            form.set_month_range("rows[1].from_to", "2012-09", "%d-06" % next_year)
            form.wait_feedback("rows[1].from_to", [])
            wait_badge(0)

            # A cleared choice stores null and fails; chosen again it passes.
            form.clear("rows[0].education_period")
            form.wait_feedback("rows[0].education_period", ["身份为必填项"])
            form.save()
            self.assertIsNone(self.stored_doc()["curriculum_vitae"]["rows"][0]["education_period"])
            form.choose("rows[0].education_period", "小学生")
            wait_badge(0)

            # A third period inside the second: exempt as 三支一扶, overlapping as 工作.
            form.add_row()
            form.set_month_range("rows[2].from_to", "2015-01", "2016-01")
            form.pick_leaf("rows[2].location", "石家庄市")
            form.choose("rows[2].status", "三支一扶")
            form.type_text("rows[2].place_of_work", "某县某镇")
            wait_badge(0)
            form.choose("rows[2].status", "工作")
            form.wait_feedback("rows[2].from_to", ["起止年月与第2项履历的起止年月间存在日期交叉"])
            form.wait_feedback("rows[1].from_to", ["起止年月与第3项履历的起止年月间存在日期交叉"])
            wait_badge(2)

            # Moved up, its gap is measured from the first period; the lines follow the rows.
            form.row_button(2, "move-up")
            form.wait_feedback("rows[1].from_to", ["开始年月与上个履历项的结束年月之间不能超过100天",
                                                   "起止年月与第3项履历的起止年月间存在日期交叉"])
            form.wait_feedback("rows[2].from_to", ["起止年月与第2项履历的起止年月间存在日期交叉"])
            self.assertEqual(len(page.elements(form.field("rows[2].school"))), 1)
            self.assertEqual(page.elements(form.field("rows[1].school")), [])
            form.row_button(0, "move-up")  # the first row stays where it is
            wait_badge(2)
            form.row_button(1, "remove")
            wait_badge(0)
            self.assertEqual(form.rows(), 2)
            app.screenshot("curriculum-vitae")
            form.save()

        rows = self.stored_doc()["curriculum_vitae"]["rows"]
        self.assertEqual([r["from_to"] for r in rows],
                         [[month_ms(2006, 9), month_ms(2012, 6)], [month_ms(2012, 9), month_ms(next_year, 6)]])
        self.assertEqual({k: rows[0][k] for k in ("country", "stub_location", "location", "status",
                                                   "education_period", "school_name")},
                         {"country": "中国", "stub_location": "河北省/石家庄市", "location": "河北省/石家庄市",
                          "status": "基础教育", "education_period": "小学生", "school_name": "石家庄市实验小学"})
        self.assertEqual({k: rows[1].get(k) for k in ("status", "school", "school_name", "school_code", "major",
                                                       "major_name", "education_period", "full_time")},
                         {"status": "高等教育", "school": "中国石油大学(华东)", "school_name": "中国石油大学(华东)",
                          "school_code": "", "major": "工学/计算机类/软件工程", "major_name": "软件工程",
                          "education_period": "大学本科", "full_time": "非全日制"})

        text = "".join(self.stored_pdf_text().split())
        self.assertIn("2006年9月-2012年6月,河北省石家庄市,石家庄市实验小学小学生", text)
        self.assertIn("2012年9月-%d年6月,河北省石家庄市,中国石油大学(华东)软件工程大学本科（非全日制民考汉）"
                      % next_year, text)


class LinedUpFieldsTest(FrontEndTest):
    """Fields that a choice shows line up with the rest of their column, whether they appear
    for the first time or again holding values, on the pages with such fields."""
    TIMEOUT = 220

    def test_curriculum_vitae_higher_education_fields(self):
        with self.launch(dialog_script={}) as app:
            page = self.enter_section(app, "个人履历", "curriculum_vitae")
            form = SectionForm(page, "curriculum_vitae")
            form.choose("rows[0].status", "高等教育")
            self.assert_lined_up(form, ["rows[0].education_period", "rows[0].school"])
            form.choose("rows[0].education_period", "大学本科")
            degree = ["rows[0]." + key for key in ("sino_foreign", "full_time", "associate_to_bachelor",
                                                   "minority_test")]
            self.assert_lined_up(form, degree)

            # Chosen, hidden by another period, and shown again with their values.
            for path, label in zip(degree, ("非中外合作办学", "全日制", "非专升本", "非民考汉")):
                form.choose(path, label)
            form.choose("rows[0].education_period", "大学专科")
            page.wait_script("return !document.querySelector(arguments[0])", "the degree fields to go", 10,
                             form.field(degree[0]))
            self.assert_lined_up(form, [])
            form.choose("rows[0].education_period", "大学本科")
            self.assert_lined_up(form, degree)

            # A row added under it lines up with it.
            form.add_row()
            form.choose("rows[1].status", "工作")
            self.assert_lined_up(form, ["rows[1].place_of_work", "rows[1].work_title"])

    def test_family_member_details_shown_again(self):
        with self.launch(dialog_script={}) as app:
            page = self.enter_section(app, "家庭情况", "family_members")
            form = SectionForm(page, "family_members")
            outside = ["rows[0]." + key for key in ("birthday", "political_outlook", "religious_belief", "job",
                                                    "is_china_citizenship", "is_live_in_china",
                                                    "foreign_situation")]
            self.assert_lined_up(form, outside)
            form.toggle("rows[0].is_internal_personnel")
            page.wait_script("return !document.querySelector(arguments[0])", "the details to go", 10,
                             form.field(outside[0]))
            self.assert_lined_up(form, [])
            form.toggle("rows[0].is_internal_personnel")
            self.assert_lined_up(form, outside)


if __name__ == "__main__":
    unittest.main()
