"""End-to-end walk through the pages of student posts, internships, awards and
punishments, qualifications, papers, hobbies and outbound documents and stays: rows
added with the real widgets, the side-menu badges while fields fail, the saved record,
and the lines the form PDF prints from it."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from ui import (HOBBIES, FrontEndTest, SectionForm, fill_honour, fill_internship, fill_paper_details,  # noqa: E402
                fill_student_work, month_ms)


def squeezed(text):
    return "".join(text.split())


class RowSectionsTest(FrontEndTest):
    TIMEOUT = 230

    def setUp(self):
        super().setUp()
        # The program's zone is the form's, so months print as they were picked.
        self.use_zone("Asia/Shanghai")

    def next_page(self, page, route):
        page.click("[data-test=next-page]")
        page.wait_route("/resume_info/" + route)

    def test_six_pages_rows_badges_store_and_form(self):
        with self.launch(dialog_script={}) as app:
            page = self.enter_section(app, "学生工作", "student_works")

            # Student posts: a new row fails school, level and post.
            form = SectionForm(page, "student_works")
            form.add_row()
            page.wait_badge("学生工作", 3)
            fill_student_work(form, "中国石油大学(华东)")
            page.wait_badge("学生工作", 0)
            form.save()

            self.next_page(page, "internship_experience")
            form = SectionForm(page, "internship_experience")
            form.add_row()
            page.wait_badge("实习实践", 2)
            fill_internship(form, 0, "2020-09", "2021-01", "某某公司", "实习生")
            page.wait_badge("实习实践", 0)
            # A second row: the form numbers the lines.
            form.add_row()
            page.wait_badge("实习实践", 2)
            fill_internship(form, 1, "2021-03", "2021-06", "调研项目", "组员")
            page.wait_badge("实习实践", 0)

            # Awards and punishments: each switch adds one row, three fields failing in each.
            self.next_page(page, "good_bad")
            honours = SectionForm(page, "honers_awards")
            punishments = SectionForm(page, "school_punishments")
            honours.toggle("[data-test=have-this]")
            page.wait_badge("奖惩情况", 3)
            punishments.toggle("[data-test=have-this]")
            page.wait_badge("奖惩情况", 6)
            fill_honour(honours, "其他", typed_name="某某研究所")
            page.wait_badge("奖惩情况", 3)
            punishments.pick_leaf("rows[0].university", "北京大学")
            punishments.choose("rows[0].punishment_type", "警告")
            punishments.type_text("rows[0].reason", "旷课")
            page.wait_badge("奖惩情况", 0)
            # The check button of the page's one footer checks both.
            page.click("[data-test=check]")
            page.wait_badge("奖惩情况", 0)

            self.next_page(page, "career_qualifications")
            form = SectionForm(page, "career_qualifications")
            form.add_row()
            form.wait_feedback("rows[0].name", ["证书名称为必填项"])
            page.wait_badge("资格证书", 1)
            form.pick_leaf("rows[0].name", "法律职业资格")
            page.wait_badge("资格证书", 0)

            self.next_page(page, "paper_publications")
            form = SectionForm(page, "paper_publications")
            form.add_row()
            page.wait_badge("学术成果", 3)
            form.type_text("rows[0].name", "论文甲")
            form.set_number("rows[0].author_order", 0)
            page.wait_badge("学术成果", 3)
            fill_paper_details(form)
            page.wait_badge("学术成果", 0)

            self.next_page(page, "good_at")
            form = SectionForm(page, "good_at")
            form.type_text("hobbies", HOBBIES)
            harness.wait_until(lambda: page.s.execute(
                "return [...document.querySelectorAll('.hobby-tag')].map((t) => t.textContent.trim())")
                == ["篮球", "书法"], 10, "a tag per hobby")

            # Outbound: two documents, and a stay for work whose details show.
            self.next_page(page, "outbound_info")
            passports = SectionForm(page, "issued_passports")
            passports.toggle("regular_passport")
            passports.toggle("taiwan_pass")
            stays = SectionForm(page, "overseas_experience")
            stays.toggle("[data-test=have-this]")
            page.wait_badge("出国（境）经历", 3)
            stays.set_month_range("rows[0].from_to", "2018-03", "2018-09")
            stays.choose("rows[0].country", "日本")
            stays.type_text("rows[0].place", "东京都 东京")
            stays.choose("rows[0].reason", "工作（因公）")
            stays.type_text("rows[0].organization", "某某公司")
            stays.type_text("rows[0].title", "工程师")
            stays.type_text("rows[0].person_together", "无")
            page.wait_badge("出国（境）经历", 0)
            self.assertEqual(page.elements(stays.field("rows[0].school")), [])
            app.screenshot("outbound-info")
            stays.save()

        doc = self.stored_doc()
        self.assertEqual(doc["student_works"]["rows"], [{
            "from_to": [month_ms(2019, 9), month_ms(2020, 7)], "university": "中国石油大学(华东)",
            "university_name": "中国石油大学(华东)", "university_code": "4137010425", "level": "班级组织", "title": "班长"}])
        self.assertEqual(doc["honers_awards"]["have_this"], True)
        self.assertEqual(doc["honers_awards"]["rows"], [{
            "date": month_ms(2021, 6), "university": "其他", "university_name": "某某研究所", "university_code": "",
            "honor_level": "校级奖励", "honor_name": "一等奖学金"}])
        self.assertEqual(doc["school_punishments"]["rows"][0]["university_code"], "4111010001")
        self.assertEqual(doc["career_qualifications"]["rows"], [{"stub_name": "法律职业资格", "name": "法律职业资格"}])
        self.assertEqual(doc["paper_publications"]["rows"][0]["author_order"], 2)
        self.assertEqual(doc["good_at"], {"hobbies": "篮球\n书法"})
        self.assertEqual(doc["issued_passports"], {"regular_passport": True, "hongkong_macau_pass": False,
                                                   "taiwan_pass": True, "other_passport": False})
        stay = doc["overseas_experience"]["rows"][0]
        self.assertEqual({k: stay.get(k) for k in ("from_to", "country", "stub_reason", "reason", "school")},
                         {"from_to": [month_ms(2018, 3), month_ms(2018, 9)], "country": "日本",
                          "stub_reason": "工作（因公）", "reason": "工作（因公）", "school": ""})

        self.assertEqual([row["organization"] for row in doc["internship_experience"]["rows"]], ["某某公司", "调研项目"])

        # Rows print as numbered lines; hobbies and documents as one paragraph each.
        text = squeezed(self.stored_pdf_text())
        for line in (
            "1. 2019年9月 - 2020年7月, 中国石油大学(华东) 班级组织 班长",
            "1. 2020年9月 - 2021年1月, 某某公司 实习生",
            "2. 2021年3月 - 2021年6月, 调研项目 组员",
            "1. 2021年，在某某研究所，获一等奖学金，校级奖励",
            "1. 在2022年，在北京大学, 因旷课，给予警告处分",
            "1. 法律职业资格",
            "1. 《论文甲》, 第2作者，发表于《经济研究》第2023-05期",
            "篮球； 书法",
            "1. 2018年3月 - 2018年9月, 日本 东京都 东京 工作（因公） 某某公司 工程师 同行人：无",
            "普通护照；往来台湾通行证",
        ):
            self.assertIn(squeezed(line), text)


if __name__ == "__main__":
    unittest.main()
