"""End-to-end test of the basic-information page: the whole page filled in the real
window with an ID photo, saved, and the form PDF written from the stored record."""

import base64
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import pictures  # noqa: E402
from test_photos import PhotoPage  # noqa: E402
from ui import (ELEMENT, ID_NUMBER, PROMISER, FrontEndTest, Page, SectionForm, fill_education,  # noqa: E402
                fill_language_and_health, fill_places, month_ms)

LIVE = """
const resume = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('resume');
const doc = resume.resume_item.resume_doc;
return {info: JSON.parse(JSON.stringify(doc.basic_info)), ranking: JSON.parse(JSON.stringify(doc.professional_ranking)),
        errors: resume.resume_errors.basic_info, ranking_errors: resume.resume_errors.professional_ranking};
"""


def jpeg_size(data_url):
    head, _, body = data_url.partition(",")
    path = tempfile.mktemp(suffix=".jpg")
    try:
        with open(path, "wb") as f:
            f.write(base64.b64decode(body))
        return head, pictures.size_of(path)
    finally:
        os.unlink(path)


class BasicInfoTest(FrontEndTest):
    TIMEOUT = 300

    def live(self, session):
        return session.execute(LIVE)

    def test_filling_the_page_saving_and_printing_the_form(self):
        face = pictures.face(os.path.join(self.home, "face-blue.jpg"), blue=True)
        with self.launch(dialog_script={}) as app:
            page = PhotoPage(app.session)
            page.find("[data-test=start]")
            self.enter(page)
            form = SectionForm(page, "basic_info")

            # Opening took the login ID: a woman born on 31 December 1979, default measures.
            info = self.live(app.session)["info"]
            self.assertEqual((info["identity_card_number"], info["gender"], info["height"], info["weight"]),
                             (ID_NUMBER, "女", 160, 50))
            self.assertEqual(info["name"], PROMISER)
            self.assertIn("1979年12月31日", page.value('[data-path="birthday"] input'))

            form.choose("job_hq", "总部机关（北京）")
            form.choose("job_hq_institution", "总部事业单位（北京）")
            form.choose("job_province0", "河北")
            form.choose("job_province1", "北京")
            form.choose("comply_adjustment", "服从调剂")
            info = self.live(app.session)["info"]
            self.assertEqual(info["job_provinces"], ["河北", "北京", None, None, None])
            self.assertEqual(info["preferred_city"], ["河北", "北京"])
            # Every city of 河北 shows as chosen.
            tags = app.session.execute(
                "return [...document.querySelectorAll('[data-path=\"preferred_city\"] .n-tag')].length")
            self.assertGreaterEqual(tags, 2)

            form.choose("political_outlook", "群众")
            form.choose("marital_status", "未婚")
            form.choose("ethnic_group", "汉族")

            page.open_photo_dialog()
            page.choose_photo(face)
            harness.wait_until(lambda: page.state()["marks"] > 0, 20, "the face marks")
            page.click("[data-test=photo-confirm]")
            page.wait_dialog_closed()

            form.choose("religious_belief", "无")
            # Whole numbers only: a fraction is rounded.
            form.set_number("height", "165.6")
            form.set_number("weight", 55)
            fill_places(form)
            fill_education(page, form, SectionForm(page, "professional_ranking"))
            harness.wait_until(lambda: page.text("[data-test=ranking-percent]").strip() == "4.17 %", 10,
                               "the ranking percentage")
            self.assertEqual(page.text("[data-test=gpa-percent]").strip(), "87.5 %")
            fill_language_and_health(page, form)

            def passing():
                live = self.live(app.session)
                return live["errors"]["count"] == 0 and live["ranking_errors"]["count"] == 0
            try:
                harness.wait_until(passing, 10, "the page to pass its check")
            except harness.HarnessError:
                self.fail(self.live(app.session)["errors"])
            harness.wait_until(lambda: page.side_badge("基本信息") == 0, 10, "the side badge to go")
            form.save()

        doc = self.stored_doc()
        info = doc["basic_info"]
        self.assertEqual((info["height"], info["weight"]), (166, 55))
        self.assertIsInstance(info["birthday"], int)
        self.assertEqual(info["degree_level"], "学士")
        self.assertEqual((info["university"], info["university_name"]), ("北京大学", "北京大学"))
        self.assertEqual(info["university_code"], "4111010001")
        self.assertEqual((info["native_place_province"], info["native_place_city"], info["native_place"]),
                         ("河北", "保定", "河北"))
        self.assertEqual(info["language_ability"], [{"method": "英语/大学英语六级CET-6", "level": "550"}])
        head, size = jpeg_size(info["photo"])
        self.assertEqual((head, size), ("data:image/jpeg;base64", (295, 413)))
        self.assertEqual(doc["professional_ranking"],
                         {"gpa_total": 4, "gpa_score": 3.5, "gpa_percent": 87.5, "total": 120, "ranking": 5,
                          "ranking_percent": 4.17})

        self.stored_pdf_text()
        pdf = os.path.join(self.home, "form.pdf")
        # The cells in the order they are drawn, their wrapped lines joined again.
        raw = subprocess.run(["pdftotext", "-raw", pdf, "-"], capture_output=True, text=True, check=True).stdout
        text = "".join(raw.split())
        for shown in (PROMISER, ID_NUMBER, "1979年12月31日", "北京大学", "工学/计算机类/软件工程", "166 Cm", "55 Kg",
                      "13812345678,,13912345678", "河北保定", "大学本科工学学士", "大学英语六级CET-6550",
                      "3.5/487.5%", "5/1204.17%"):
            self.assertIn(shown.replace(" ", ""), text)
        images = subprocess.run(["pdfimages", "-list", pdf], capture_output=True,
                                text=True, check=True).stdout.splitlines()[2:]
        self.assertEqual([line.split()[3:5] for line in images], [["295", "413"]], images)


def open_basic_info(test, app):
    page = Page(app.session)
    page.find("[data-test=start]")
    test.enter(page)
    return page, SectionForm(page, "basic_info")


def opening_check(page, session):
    """The badge of the basic information once the page's opening check has shown."""
    def settled():
        live = session.execute(LIVE)
        count = live["errors"]["count"] + live["ranking_errors"]["count"]
        return count if count > 0 and page.side_badge("基本信息") == count else None
    return harness.wait_until(settled, 15, "the opening check")


class MeasureTypingTest(FrontEndTest):
    """Height is judged as the field shows it, on every keystroke and on leaving it alike,
    and the side badge counts it the same way."""
    TIMEOUT = 200
    REAL = "请填入真实身高"

    def test_height_judged_on_each_keystroke(self):
        with self.launch(dialog_script={}) as app:
            s = app.session
            page, form = open_basic_info(self, app)
            passing = opening_check(page, s)
            self.assertEqual(s.execute(LIVE)["info"]["height"], 160)
            ref = page.find(form.field("height") + " .n-input-number input")
            focused = lambda: s.execute("return document.activeElement === arguments[0]", {ELEMENT: ref})  # noqa: E731
            height = lambda: s.execute(LIVE)["info"]["height"]  # noqa: E731

            def judged(shown, message, stored):
                what = "after %r" % shown
                form.wait_feedback("height", [message] if message else [])
                page.wait_badge("基本信息", passing + (1 if message else 0))
                self.assertEqual(page.value(form.field("height") + " input"), shown, what)
                self.assertEqual(height(), stored, what)

            def leave():
                page.click(".n-card-header")
                harness.wait_until(lambda: not focused(), 5, "the height to lose the focus")

            def type_over(typed, messages):
                """Types over the field's text one key at a time; each keystroke is judged at
                once, while the field still has the focus."""
                page.click_ref(ref)
                for n, message in enumerate(messages, 1):
                    shown = typed[:n]
                    if n == 1:
                        page.retype_ref(ref, shown)
                    else:
                        page.type_ref(ref, shown[-1])
                    judged(shown, message, int(shown))
                    self.assertTrue(focused(), "the height left after %r" % shown)

            type_over("300", [self.REAL] * 3)
            leave()
            judged("300", self.REAL, 300)
            # 2, 29, 1 and 18 are no real heights; 299 and 180 are.
            type_over("299", [self.REAL, self.REAL, ""])
            leave()
            judged("299", "", 299)
            type_over("180", [self.REAL, self.REAL, ""])
            leave()
            judged("180", "", 180)

            # Emptied: required at once, and stored as null.
            page.click_ref(ref)
            page.retype_ref(ref, "")
            judged("", "身高为必填项", None)
            page.type_ref(ref, "175")
            judged("175", "", 175)


class PhotoCellTest(FrontEndTest):
    """The empty photo's message stands once, in the photo's own cell, and the photo box
    stands in the middle of its column."""
    TIMEOUT = 200
    MESSAGE = "国考报名照片为必填项"

    PLACES = """
const rect = (e) => { const r = e.getBoundingClientRect(); return {left: r.left, right: r.right, top: r.top,
  bottom: r.bottom, width: r.width}; };
const field = document.querySelector('[data-path="photo"]');
const column = field.closest('.photo-field').parentElement;
const shown = [...document.querySelectorAll('#basic_info *')].filter((e) => e.getClientRects().length
  && [...e.childNodes].some((n) => n.nodeType === 3 && n.textContent.includes(arguments[0])));
return {column: rect(column), field: rect(field), box: rect(document.querySelector('[data-test=photo-box]')),
        messages: shown.map(rect), weight: rect(document.querySelector('[data-path="weight"] .n-form-item-label'))};
"""

    def test_photo_message_once_in_its_cell_and_box_centred(self):
        with self.launch(dialog_script={}) as app:
            s = app.session
            page, form = open_basic_info(self, app)
            opening_check(page, s)
            # The check has failed the photo by now: its count holds it.
            errors = s.execute(LIVE)["errors"]["errors"]
            self.assertIn([self.MESSAGE + "，请上传照片"], [[f["message"] for f in e] for e in errors])
            places = s.execute(self.PLACES, self.MESSAGE)
            column, box, weight = places["column"], places["box"], places["weight"]

            self.assertEqual(len(places["messages"]), 1, places["messages"])
            (message,) = places["messages"]
            # In the photo's cell: inside its column, above the row of height and weight.
            self.assertGreaterEqual(message["left"], column["left"] - 1)
            self.assertLessEqual(message["right"], column["right"] + 1)
            self.assertLessEqual(message["bottom"], places["field"]["bottom"] + 1)
            self.assertLessEqual(places["field"]["bottom"], weight["top"] + 1)
            self.assertGreater(weight["top"] - message["bottom"], 24,
                               "the message stands right above the weight's label")
            # The box in the middle of its column.
            self.assertAlmostEqual((box["left"] + box["right"]) / 2, (column["left"] + column["right"]) / 2,
                                   delta=1)


# The columns of the open month panel: the item at the top of each column as it is
# scrolled, and the items of the month column.
MONTH_PANEL = """
const panel = [...document.querySelectorAll('.n-date-panel--month')].find((p) => p.getClientRects().length);
if (!panel) return null;
const columns = [...panel.querySelectorAll('.n-date-panel-month-calendar__picker-col')];
const top = (column) => {
  const edge = column.getBoundingClientRect().top;
  const items = [...column.querySelectorAll('.n-date-panel-month-calendar__picker-col-item')];
  const first = items.find((i) => i.getBoundingClientRect().top >= edge - 1);
  return first ? first.textContent.trim() : null;
};
return {year: top(columns[0]), month: top(columns[1])};
"""


class JoinDatePickerTest(FrontEndTest):
    """The date of joining the party: its month panel opens on January 2020 while empty."""
    TIMEOUT = 200

    def setUp(self):
        super().setUp()
        self.use_zone("Asia/Shanghai")

    def open_panel(self, page, form):
        form.open_picker("date_of_join")
        return page.wait_script("return (() => {" + MONTH_PANEL + "})()", "the month panel")

    def test_the_empty_month_panel_opens_on_january_2020(self):
        with self.launch(dialog_script={}) as app:
            s = app.session
            page = Page(s)
            page.find("[data-test=start]")
            self.enter(page)
            form = SectionForm(page, "basic_info")
            joined = lambda: s.execute(  # noqa: E731
                "return document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('resume')"
                ".resume_item.resume_doc.basic_info.date_of_join ?? null")
            form.choose("political_outlook", "中共党员")

            self.assertEqual(self.open_panel(page, form), {"year": "2020", "month": "1"})
            self.assertIsNone(joined())
            self.assertEqual(page.value(form.field("date_of_join") + " input"), "")
            # A month chosen without a year is one of 2020.
            page.click_ref(page.visible_text_element(".n-date-panel--month .n-date-panel-month-calendar__picker-col-item",
                                                     "3"))
            form.confirm_picker()
            harness.wait_until(lambda: page.value(form.field("date_of_join") + " input") == "2020-03", 5, "2020-03")
            self.assertEqual(joined(), month_ms(2020, 3))

            # With a value the panel opens on it; emptied, on January 2020 again.
            form.set_month("date_of_join", "2015-06")
            self.assertEqual(self.open_panel(page, form), {"year": "2015", "month": "6"})
            form.confirm_picker()
            self.assertEqual(joined(), month_ms(2015, 6))
            form.clear("date_of_join")
            harness.wait_until(lambda: joined() is None, 5, "the date to be cleared")
            self.assertEqual(self.open_panel(page, form), {"year": "2020", "month": "1"})
            form.confirm_picker()
            self.assertIsNone(joined())
