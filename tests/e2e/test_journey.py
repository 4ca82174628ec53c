"""The whole application in the real window, as a candidate goes through it: log in with a
fresh ID, read the agreement, commit, fill every section page through its widgets, get
a registration number, let the check page find no error, write and preview the form
PDF, seal and upload. The receiving service's copy opens to the record the store file
holds. Then one run with a section left wrong: the check page lists it and the submit
guard refuses."""

import hashlib
import json
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import pictures  # noqa: E402
import services  # noqa: E402
from test_photos import PhotoPage  # noqa: E402
from ui import (HOBBIES, ID_NUMBER, PROMISER, FrontEndTest, SectionForm, fill_education,  # noqa: E402
                fill_family_member, fill_honour, fill_internship, fill_language_and_health, fill_paper_details,
                fill_places, fill_primary_school, fill_student_work, resume_hash)

NUMBER = "202418000007"
UNIVERSITY = "北京大学"
# The section pages in menu order, with their side-menu links.
SECTION_LINKS = ["基本信息", "个人履历", "学生工作", "实习实践", "奖惩情况", "资格证书", "学术成果", "爱好特长",
                 "出国（境）经历", "家庭情况", "其他情况", "回避情况", "自我展示"]
CHECK_ITEMS = ["本人承诺"] + SECTION_LINKS
# The section pages in menu order, with their side-menu links.
PAGES = [("basic_info", "基本信息"), ("curriculum_vitae", "个人履历"), ("student_works", "学生工作"),
         ("internship_experience", "实习实践"), ("good_bad", "奖惩情况"), ("career_qualifications", "资格证书"),
         ("paper_publications", "学术成果"), ("good_at", "爱好特长"), ("outbound_info", "出国（境）经历"),
         ("family_members", "家庭情况"), ("other_statements", "其他情况"), ("avoidance_situation", "回避情况"),
         ("life_photos", "自我展示")]
RESUME_ERRORS_TEXT = "写的简历信息中仍然还有错误，请检查核对按要求填写简历信息"

# The check page's timeline: each item's title, whether it passes, and its text.
RESULTS = """
return [...document.querySelectorAll('[data-test=check-results] .n-timeline-item')].map((i) => ({
  title: i.getAttribute('data-item'),
  ok: i.classList.contains('n-timeline-item--success-type'),
  text: i.querySelector('.n-timeline-item-content__content').textContent.trim(),
  lines: [...i.querySelectorAll('.check-errors li')].map((li) => li.textContent.trim())}));
"""

# SHA-256 (hex) of what the preview's embedded view loads, fetched from its own URL.
EMBEDDED_DIGEST = """
const done = arguments[arguments.length - 1];
const view = document.querySelector('.pdf-preview embed');
if (!view) { done(null); return; }
fetch(view.getAttribute('src')).then((r) => r.arrayBuffer()).then((b) => crypto.subtle.digest('SHA-256', b))
  .then((d) => done({src: view.getAttribute('src'), type: view.getAttribute('type'),
                     digest: [...new Uint8Array(d)].map((x) => x.toString(16).padStart(2, '0')).join(''),
                     height: view.getBoundingClientRect().height}),
        (e) => done({error: String(e)}));
"""


def squeezed(text):
    return "".join(text.split())


def file_digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class Candidate:
    """Fills each section page with valid data through its widgets."""

    def __init__(self, page, files):
        self.page = page
        self.files = files
        self.next_year = page.s.execute("return new Date().getFullYear()") + 1

    def badge_gone(self, link):
        harness.wait_until(lambda: self.page.side_badge(link) == 0, 15,
                           "the badge of %s to go (now %r)" % (link, self.page.side_badge(link)))

    def basic_info(self):
        page = self.page
        form = SectionForm(page, "basic_info")
        form.choose("job_hq", "总部机关（北京）")
        form.choose("job_hq_institution", "总部事业单位（北京）")
        form.choose("job_province0", "河北")
        form.choose("comply_adjustment", "服从调剂")
        form.choose("political_outlook", "群众")
        form.choose("marital_status", "未婚")
        form.choose("ethnic_group", "汉族")
        photos = PhotoPage(page.s)
        photos.open_photo_dialog()
        photos.choose_photo(pictures.face(os.path.join(self.files, "face.jpg"), blue=True))
        harness.wait_until(lambda: photos.state()["marks"] > 0, 20, "the face marks")
        page.click("[data-test=photo-confirm]")
        photos.wait_dialog_closed()
        form.choose("religious_belief", "无")
        fill_places(form)
        fill_education(page, form, SectionForm(page, "professional_ranking"))
        fill_language_and_health(page, form)

    def curriculum_vitae(self):
        form = SectionForm(self.page, "curriculum_vitae")
        fill_primary_school(form)
        form.add_row()
        form.set_month_range("rows[1].from_to", "2012-09", "%d-06" % self.next_year)
        form.pick_leaf("rows[1].location", "石家庄市")
        form.choose("rows[1].status", "高等教育")
        form.pick_leaf("rows[1].school", UNIVERSITY)
        form.choose("rows[1].education_period", "大学本科")
        form.pick_leaf("rows[1].major", "软件工程")
        for path, label in (("sino_foreign", "非中外合作办学"), ("full_time", "全日制"),
                            ("associate_to_bachelor", "非专升本"), ("minority_test", "非民考汉")):
            form.choose("rows[1]." + path, label)

    def student_works(self):
        form = SectionForm(self.page, "student_works")
        form.add_row()
        fill_student_work(form, UNIVERSITY)

    def internship_experience(self):
        form = SectionForm(self.page, "internship_experience")
        form.add_row()
        fill_internship(form, 0, "2020-09", "2021-01", "某某公司", "实习生")

    def good_bad(self):
        honours = SectionForm(self.page, "honers_awards")
        honours.toggle("[data-test=have-this]")
        fill_honour(honours, UNIVERSITY)

    def career_qualifications(self):
        form = SectionForm(self.page, "career_qualifications")
        form.add_row()
        form.pick_leaf("rows[0].name", "法律职业资格")

    def paper_publications(self):
        form = SectionForm(self.page, "paper_publications")
        form.add_row()
        form.type_text("rows[0].name", "论文甲")
        fill_paper_details(form)

    def good_at(self):
        form = SectionForm(self.page, "good_at")
        form.type_text("hobbies", HOBBIES)

    def outbound_info(self):
        SectionForm(self.page, "issued_passports").toggle("regular_passport")

    def family_members(self):
        family = SectionForm(self.page, "family_members")
        fill_family_member(family, 0, "哥哥", "王大明", "1988-03", "中共党员", "北京市某局科员")
        self.page.click(family.field("rows[0].is_china_citizenship") + " .n-checkbox")

    def other_statements(self):
        pass  # nothing to declare: the page passes as it opens

    def avoidance_situation(self):
        SectionForm(self.page, "avoidance_situation").type_text("confirm_text", "不存在回避情况")

    def life_photos(self):
        self.page.type("[data-test=life-photo-input]",
                       pictures.plain(os.path.join(self.files, "life.jpg"), 640, 480))

    def every_page(self):
        """Each section page through its side-menu link, filled until its badge goes."""
        for route, link in PAGES:
            self.page.click_ref(self.page.visible_text_element(".section-link", link))
            self.page.wait_route("/resume_info/" + route)
            getattr(self, route)()
            self.badge_gone(link)


class WithServices(FrontEndTest):
    """The program beside a configuration that points it at loopback services, a key
    pair of the receiver's, and an empty Documents folder."""

    def setUp(self):
        super().setUp()
        self.registrar, self.receiver = services.start_services(self)
        self.keys = services.Sm2KeyPair.generate()
        self.program = self.private_program(
            services.program_files(self.registrar.url(), self.receiver.url(), self.keys))
        self.documents = os.path.join(self.home, "Documents")
        os.makedirs(self.documents)
        self.files = tempfile.mkdtemp(prefix="qv-journey-", dir=self.home)

    def get_number(self, page):
        self.registrar.next_number = NUMBER
        page.click("#btn_request_registration_id")
        harness.wait_until(lambda: page.value("[data-test=registration-id] input") == NUMBER, 15, "the number")


class JourneyTest(WithServices):
    TIMEOUT = 600

    def results(self, s):
        return s.execute(RESULTS)

    def wait_results(self, s, ok, what):
        """Waits until the check page shows its fourteen items, `ok` those that pass."""
        def shown():
            items = self.results(s)
            return len(items) == 14 and all(i["ok"] == (i["title"] in ok) for i in items)
        try:
            harness.wait_until(shown, 30, what)
        except harness.HarnessError:
            self.fail("%s: %r" % (what, self.results(s)))
        return self.results(s)

    def preview_digest(self, page, s):
        page.click("[data-test=preview-pdf]")
        shown = page.wait_script("return document.querySelector('.pdf-preview .n-card-header')?.textContent",
                                 "the preview window")
        seen = harness.wait_until(lambda: s.execute_async(EMBEDDED_DIGEST), 30, "the embedded view")
        # A click while the viewer is still starting up can go unheard: click until it closes.
        gone = lambda: not s.execute("return !!document.querySelector('.pdf-preview')")  # noqa: E731
        harness.wait_until(page.popups_settled, 10, "the preview to finish opening")
        for _ in range(5):
            if gone():
                break
            try:
                page.click(".pdf-preview .n-card-header__close")
                harness.wait_until(gone, 5, "the preview to close")
            except harness.HarnessError:
                continue
        self.assertTrue(gone(), "the preview stays open")
        return shown, seen

    def quit_and_log_in_again(self, page, s):
        s.execute("[...document.querySelectorAll('.app-header button')]"
                  ".find(b => b.textContent.trim() === '退出').click()")
        page.find("[data-test=start]")
        self.log_in(page, expect_id=ID_NUMBER)

    def test_from_login_to_upload_then_a_section_left_wrong(self):
        pdf = os.path.join(self.documents, ID_NUMBER + ".pdf")
        with self.launch(dialog_script={}, program=self.program) as app:
            s = app.session
            page = PhotoPage(s)

            # A fresh candidate: the agreement read on the way in, then the commitment.
            page.click("[data-test=start]")
            page.click("[data-test=license]")
            page.click("[data-test=back]")
            self.log_in(page)
            self.commit(page)

            # Every section page filled through its widgets; every badge goes.
            Candidate(page, self.files).every_page()
            self.assertEqual([page.side_badge(link) for link in SECTION_LINKS], [0] * 13)
            page.click("[data-test=next-page]")
            page.wait_route("/request_number")

            # The registration number.
            self.get_number(page)

            # The check page finds no error anywhere.
            page.go("/resume_check")
            results = self.wait_results(s, CHECK_ITEMS, "fourteen items without errors")
            self.assertEqual([(i["title"], i["text"]) for i in results], [(t, "无错误") for t in CHECK_ITEMS])

            # The form PDF, then its preview: the embedded view loads the file on disk.
            page.click("[data-test=generate-pdf]")
            shown = page.dialog(timeout=120)
            self.assertEqual((shown["title"], shown["content"], shown["button"]),
                             ("成功", "已生成PDF简历文件，保存在：" + pdf, "知道了"))
            page.close_dialog()
            title, seen = self.preview_digest(page, s)
            self.assertIn("预览简历 - " + pdf, title)
            self.assertEqual((seen["type"], seen["digest"]), ("application/pdf", file_digest(pdf)))
            self.assertGreater(seen["height"], 300)
            form_text = squeezed(subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True, text=True,
                                                check=True, timeout=60).stdout)
            for printed in (PROMISER, ID_NUMBER, NUMBER, UNIVERSITY, "2006年9月-2012年6月", "石家庄市实验小学",
                            "王大明"):
                self.assertIn(printed, form_text)

            # Seal and upload; the receiver's copy opens to the record in the store file.
            key = resume_hash(ID_NUMBER)
            stored = self.stored_records()[key]
            page.click("[data-test=to-submit]")
            page.wait_route("/resume_submit")
            page.click("[data-test=seal]")
            self.assertEqual(page.close_dialog(timeout=60)["title"], "已生成简历加密文件")
            page.click("[data-test=upload]")
            self.assertEqual(page.close_dialog(timeout=60)["title"], "文件上传成功")
            received = os.path.join(self.files, "received")
            with open(received, "wb") as f:
                f.write(self.receiver.file_part().content)
            record = json.loads(services.open_sealed(received, self.keys).decode("utf-8"))
            self.assertEqual(record.pop("hardware_info"), json.loads(s.call("get_hardware_info")["ok"]))
            self.assertEqual(record, stored)
            self.assertEqual(record["registration_id"], NUMBER)

            # A section left wrong in the store, never opened in the next run: the check
            # page lists it, the submit guard refuses, and the preview still shows the PDF.
            stored["resume_doc"]["curriculum_vitae"]["rows"][0]["status"] = None
            self.assertEqual(s.call("store|set", {"path": "resumes.store", "key": key, "value": stored}),
                             {"ok": None})
            s.call("store|save", {"path": "resumes.store"})
            self.quit_and_log_in_again(page, s)
            page.go("/resume_check")
            results = self.wait_results(s, [t for t in CHECK_ITEMS if t != "个人履历"], "the vitae listed")
            self.assertEqual([i["lines"] for i in results if i["title"] == "个人履历"], [["状态为必填项"]])
            page.click("[data-test=to-submit]")
            refused = page.close_dialog()
            self.assertEqual((refused["title"], refused["content"]), ("错误", RESUME_ERRORS_TEXT))
            page.wait_route("/resume_check")
            _, seen = self.preview_digest(page, s)
            self.assertEqual(seen["digest"], file_digest(pdf))


if __name__ == "__main__":
    unittest.main()
