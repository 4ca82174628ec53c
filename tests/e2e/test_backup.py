"""End-to-end test of the store's backup and restore from the header, and of the staff
page: its lock, the plain export and the latency monitors."""

import hashlib
import json
import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import services  # noqa: E402
from ui import ID_NUMBER, PROMISER, FrontEndTest, Page, resume_hash, ui_settings  # noqa: E402

WEIGHTS = [7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2]


def make_id(first17):
    return first17 + "10X98765432"[sum(int(c) * w for c, w in zip(first17, WEIGHTS)) % 11]


SECOND_ID = make_id("11010119900307123")
SECOND_PROMISER = "李晓雯"


def pair_list_text(records):
    """The backup's plain text, made here from the store file: [[key, record], ...], compact."""
    return json.dumps(list(records.items()), ensure_ascii=False, separators=(",", ":"))


def sm4_decrypt_file(path, key_text):
    """OpenSSL's SM4-ECB with PKCS#7 under the first 16 bytes of SM3(key text)."""
    key = hashlib.new("sm3", key_text.encode("utf-8")).hexdigest()[:32]
    return subprocess.run(["openssl", "enc", "-d", "-sm4-ecb", "-K", key, "-in", path],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True).stdout


def dev_staff_passphrase():
    """The development staff passphrase, named in the comment of the development settings."""
    with open(os.path.join(harness.SOURCE_DIR, "config", "build-settings.dev.json"), encoding="utf-8") as f:
        found = re.search(r"staff passphrase is (\S+?)\.?\s*$", json.load(f)["_comment"])
    return found and found.group(1)


def click_header_button(session, text):
    session.execute("[...document.querySelectorAll('.app-header button')]"
                    ".find(b => b.textContent.trim() === arguments[0]).click()", text)


def body_text(session):
    return session.execute("return document.body.innerText")


class BackupRestoreTest(FrontEndTest):
    TIMEOUT = 200

    def log_out(self, app, page):
        click_header_button(app.session, "退出")
        page.find("[data-test=start]")

    def setUp(self):
        super().setUp()
        self.registrar, self.receiver = services.start_services(self)
        self.program = self.private_program(
            {"config.json": services.encrypted_config(self.registrar.url(), self.receiver.url("/api/"))})

    def test_backup_restore_and_the_staff_page(self):
        bak = os.path.join(self.home, "store.bak")
        with self.launch(program=self.program, dialog_script={"save": [bak]}, name="backup") as app:
            page = Page(app.session)
            page.find("[data-test=start]")
            self.enter(page)
            self.log_out(app, page)
            self.log_in(page, SECOND_ID, expect_id=ID_NUMBER)
            self.commit(page, SECOND_PROMISER)

            click_header_button(app.session, "备份")
            harness.wait_until(lambda: "数据已备份" in body_text(app.session), 15, "the backup notification")
            [asked] = [d for d in app.dialogs() if d["kind"] == "save"]
            self.assertEqual(asked["request"]["defaultPath"], time.strftime("backup-%Y%m%d.bak"))
            self.assertEqual(asked["request"]["filters"], [{"name": "指定数据备份文件", "extensions": ["bak"]}])
            records = self.stored_records()
            self.assertEqual(list(records), [resume_hash(ID_NUMBER), resume_hash(SECOND_ID)])
            self.assertEqual(records[resume_hash(SECOND_ID)]["resume_doc"]["personal_commitment"]["promiser"],
                             SECOND_PROMISER)
            # The file holds only the cipher bytes of the compact pair list, in the store's order.
            with open(bak, "rb") as f:
                cipher = f.read()
            self.assertEqual(len(cipher) % 16, 0)
            plain = sm4_decrypt_file(bak, ui_settings()["config_passphrase"])
            self.assertEqual(plain.decode("utf-8"), pair_list_text(records))
            backed_up = records

        # A fresh profile: no store file, no local storage.
        shutil.rmtree(self.data_dir)
        exported = os.path.join(self.home, "exported.json")
        with self.launch(program=self.program, dialog_script={"open": [bak], "save": [exported]},
                         name="restore") as app:
            page = Page(app.session)
            page.find("[data-test=start]")
            # The second candidate starts anew here; the restore replaces the whole store.
            self.enter(page, SECOND_ID, promiser="赵六")
            harness.wait_until(lambda: resume_hash(SECOND_ID) in self.stored_records(), 10, "the new record")
            click_header_button(app.session, "恢复")
            shown = page.dialog()
            self.assertEqual((shown["title"], shown["content"], shown["button"]),
                             ("成功", "数据已恢复，你需要回到起始页重新进入", "知道了"))
            [asked] = [d for d in app.dialogs() if d["kind"] == "open"]
            self.assertEqual(asked["request"]["filters"], [{"name": "选择数据备份文件", "extensions": ["bak"]}])
            self.assertEqual(self.stored_records(), backed_up)

            # The dialog's button goes back to the login screen; the second candidate finds the
            # restored record, not the one this profile had.
            page.click(".n-dialog__action button")
            page.find("[data-test=start]")
            self.assertIn(app.session.execute("return location.hash"), ("", "#/"))
            self.log_in(page, SECOND_ID, expect_id=SECOND_ID)
            self.assertEqual(page.value("[data-test=promiser] input"), SECOND_PROMISER)
            self.assertEqual(self.stored_records(), backed_up)
            self.assertEqual(self.stored_doc()["personal_commitment"]["promiser"], PROMISER)
            self.check_staff_page(app, page, exported)

    def check_staff_page(self, app, page, exported):
        passphrase = dev_staff_passphrase()
        if not passphrase or hashlib.sha512(passphrase.encode("utf-8")).hexdigest() != ui_settings()["staff_digest"]:
            self.skipTest("the program was not built with the development staff digest")
        s = app.session
        # The staff key opens the page on any page once the submit page has been shown.
        page.go("/resume_submit")
        page.go("/commitment")
        page.press("r", "Control", "Alt")
        page.wait_route("/recruiter")
        self.assertEqual(page.text(".recruiter .n-card-header__main"), "招聘人员功能")
        self.assertTrue(s.execute("return document.activeElement === "
                                  "document.querySelector('[data-test=staff-passphrase] input')"))
        self.assertEqual(s.execute("return document.querySelector('[data-test=staff-passphrase] input').type"),
                         "password")
        page.type("[data-test=staff-passphrase] input", passphrase)
        page.find("[data-test=staff-tools]")

        # The plain export is the live record as the store file holds it, compact.
        page.click("[data-test=export]")
        shown = page.close_dialog()
        self.assertEqual(shown["content"], "简历数据已保存至文件：" + exported)
        [asked] = [d for d in app.dialogs() if d["kind"] == "save"]
        self.assertEqual(asked["request"]["defaultPath"], resume_hash(SECOND_ID) + ".json")
        self.assertEqual(asked["request"]["filters"], [{"name": "简历原始数据包", "extensions": ["json"]}])
        with open(exported, encoding="utf-8") as f:
            text = f.read()
        record = self.stored_records()[resume_hash(SECOND_ID)]
        self.assertEqual(text, json.dumps(record, ensure_ascii=False, separators=(",", ":")))
        self.assertNotIn("hardware_info", record)

        # Both monitors probe their service and show a delay; the charts carry their titles.
        delays = "return [...document.querySelectorAll('[data-test=monitor-delay]')].map(e => e.textContent)"
        shown = harness.wait_until(
            lambda: (lambda t: len(t) == 2 and all(re.fullmatch(r"当前时延：\d+\.\d{3} 毫秒", x) for x in t) and t)(
                s.execute(delays)), 20, "both delays")
        print("staff page delays: %s" % shown)
        self.assertIn(("GET", "/"), [(r.method, r.path) for r in self.registrar.seen()])
        self.assertIn(("GET", "/api/"), [(r.method, r.path) for r in self.receiver.seen()])
        charts = s.execute("return [...document.querySelectorAll('[data-test=monitor-chart]')]"
                           ".map(e => ({id: e.id, text: e.textContent}))")
        self.assertIn(self.registrar.url(), charts[0]["text"])
        self.assertIn(self.receiver.url("/api/"), charts[1]["text"])
        self.assertIn("时延（毫秒）", charts[0]["text"])
        for chart in charts:
            self.assertRegex(chart["id"], r"^[A-Za-z0-9_-]{21}$")

        # A service that stops answering shows the connection failure.
        self.receiver.stop()
        harness.wait_until(lambda: s.execute(delays)[1] == "当前时延：连接异常", 20, "the failure")

        # "返回" goes back; the next visit starts locked.
        page.click("[data-test=back]")
        page.wait_route("/commitment")
        page.press("r", "Control", "Alt")
        page.wait_route("/recruiter")
        self.assertEqual(page.value("[data-test=staff-passphrase] input"), "")


def notification_texts(session):
    return session.execute("return [...document.querySelectorAll('.n-notification')].map((n) => n.textContent)")


def header_busy(session):
    return session.execute("return !!document.querySelector('.app-header .n-spin-body')")


class BackupKilledMidWriteTest(FrontEndTest):
    TIMEOUT = 200

    def temporaries(self):
        """The durable writer's temporary files in the home folder."""
        return [n for n in os.listdir(self.home) if re.fullmatch(r"\.qv-[0-9a-f]{16}-[0-9a-f]{8}\.tmp", n)]

    def test_the_earlier_backup_stays_whole_and_the_next_write_removes_the_temporary(self):
        control = harness.FsyncControl(self)
        bak = os.path.join(self.home, time.strftime("backup-%Y%m%d.bak"))
        earlier = os.urandom(3 << 20)
        with open(bak, "wb") as f:
            f.write(earlier)
        with self.launch(dialog_script={"save": [bak]}) as app:
            page = Page(app.session)
            page.find("[data-test=start]")
            self.log_in(page)
            pid = harness.program_pid(app.program, self.env["XDG_DATA_HOME"])
            self.assertIsNotNone(pid)

            # Killed with the new backup written whole into its temporary, flushing it.
            control.stall(self.home)
            click_header_button(app.session, "备份")
            temporary = control.wait_stalled(60)
            self.assertEqual(os.path.dirname(temporary), os.path.realpath(self.home))
            self.assertEqual(self.temporaries(), [os.path.basename(temporary)])
            os.kill(pid, signal.SIGKILL)
            self.assertEqual(app.exit_code(), 128 + signal.SIGKILL)
        with open(bak, "rb") as f:
            after = f.read()
        self.assertTrue(after == earlier, "the earlier backup was changed: %d bytes now, %d before" % (
            len(after), len(earlier)))
        self.assertEqual(len(self.temporaries()), 1, "the killed writer's temporary file")

        # The next write into that folder, of another name, removes it.
        control.release()
        later = os.path.join(self.home, "backup-later.bak")
        with self.launch(dialog_script={"save": [later]}, name="later") as app:
            page = Page(app.session)
            page.find("[data-test=start]")
            self.log_in(page, expect_id=ID_NUMBER)
            click_header_button(app.session, "备份")
            harness.wait_until(lambda: "数据已备份" in body_text(app.session), 15, "the backup notification")
        self.assertEqual(self.temporaries(), [])
        with open(bak, "rb") as f:
            self.assertTrue(f.read() == earlier, "the earlier backup was changed")
        plain = sm4_decrypt_file(later, ui_settings()["config_passphrase"])
        self.assertEqual(plain.decode("utf-8"), pair_list_text(self.stored_records()))


class BackupToAFifoTest(FrontEndTest):
    TIMEOUT = 200

    def assert_failure_then_the_next_backup(self, fifo, failure, within):
        """A backup to `fifo` shows `failure` within `within` seconds and frees the header; the
        next one, to a file, goes through."""
        bak = os.path.join(self.home, "after.bak")
        with self.launch(dialog_script={"save": [fifo, bak]}) as app:
            s = app.session
            page = Page(s)
            page.find("[data-test=start]")
            self.log_in(page)
            click_header_button(s, "备份")
            harness.wait_until(lambda: any(failure in t for t in notification_texts(s)), within, "the failure")
            self.assertFalse(any("数据已备份" in t for t in notification_texts(s)))
            harness.wait_until(lambda: not header_busy(s), 10, "the header to be free")
            self.assertTrue(stat.S_ISFIFO(os.stat(fifo).st_mode))

            # The header's buttons work again: the next backup goes through.
            click_header_button(s, "备份")
            harness.wait_until(lambda: "数据已备份" in body_text(s), 15, "the backup notification")
            self.assertEqual([d["answer"] for d in app.dialogs() if d["kind"] == "save"], [fifo, bak])
            plain = sm4_decrypt_file(bak, ui_settings()["config_passphrase"])
            self.assertEqual(plain.decode("utf-8"), pair_list_text(self.stored_records()))

    def test_the_failure_is_reported_at_once_and_the_header_is_free_again(self):
        fifo = os.path.join(self.home, "pipe.bak")
        os.mkfifo(fifo)
        self.assert_failure_then_the_next_backup(
            fifo, "数据备份失败：failed to create file at path: %s with error: No such device or address "
                  "(os error 6)" % fifo, 15)

    def test_a_reader_that_takes_nothing_fails_the_backup_and_frees_the_header(self):
        # A store of more than a pipe holds, so that the write has to wait for its reader.
        os.makedirs(self.data_dir, exist_ok=True)
        with open(self.store_file(), "w", encoding="utf-8") as f:
            json.dump({"filler": "备份" * (1 << 16)}, f, ensure_ascii=False)
        fifo = os.path.join(self.home, "pipe.bak")
        os.mkfifo(fifo)
        reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)  # there, and never reading
        self.addCleanup(os.close, reader)
        self.assert_failure_then_the_next_backup(
            fifo, "数据备份失败：failed to write file at path: %s with error: Connection timed out "
                  "(os error 110)" % fifo, 60)


class RestoreFailureTest(FrontEndTest):
    """A restore whose save fails: the store keeps, in memory and on disk, what it held."""

    TIMEOUT = 150

    def store_entries(self, app):
        answer = app.session.call("store|entries", {"path": "resumes.store"})
        self.assertIn("ok", answer, answer)
        return answer["ok"]

    def store_bytes(self):
        with open(self.store_file(), "rb") as f:
            return f.read()

    def test_a_failed_save_keeps_the_store_as_it_was(self):
        control = harness.FsyncControl(self)
        bak = os.path.join(self.home, "store.bak")
        with self.launch(dialog_script={"save": [bak], "open": [bak, bak]}) as app:
            page = Page(app.session)
            page.find("[data-test=start]")
            self.enter(page)
            click_header_button(app.session, "备份")
            harness.wait_until(lambda: "数据已备份" in body_text(app.session), 15, "the backup notification")
            backed_up = [list(pair) for pair in self.stored_records().items()]

            # The store moves on from the backup: a second candidate, then a set not yet saved.
            click_header_button(app.session, "退出")
            page.find("[data-test=start]")
            self.log_in(page, SECOND_ID, expect_id=ID_NUMBER)
            self.commit(page, SECOND_PROMISER)
            unsaved = ["unsaved", {"note": "只在内存里"}]
            self.assertEqual(app.session.call("store|set", {"path": "resumes.store", "key": unsaved[0],
                                                            "value": unsaved[1]}), {"ok": None})
            memory = self.store_entries(app)
            disk = self.store_bytes()
            self.assertEqual([key for key, _ in memory], [resume_hash(ID_NUMBER), resume_hash(SECOND_ID), "unsaved"])
            self.assertEqual(list(json.loads(disk)), [resume_hash(ID_NUMBER), resume_hash(SECOND_ID)])

            # The save's flush fails: so does the save, also for root.
            control.fail(self.data_dir)
            click_header_button(app.session, "恢复")
            harness.wait_until(lambda: "数据恢复失败" in body_text(app.session), 15, "the failure notification")
            self.assertEqual(self.store_entries(app), memory)
            self.assertEqual(self.store_bytes(), disk)

            # The same file restores once the save can write: the flush was what failed it.
            control.release()
            click_header_button(app.session, "恢复")
            self.assertEqual(page.dialog()["content"], "数据已恢复，你需要回到起始页重新进入")
            self.assertEqual(self.store_entries(app), backed_up)
            self.assertEqual([list(pair) for pair in self.stored_records().items()], backed_up)



def page_read_limit():
    """The largest file the page may read, as the shell declares it."""
    with open(os.path.join(harness.SOURCE_DIR, "shell", "src", "common", "file_service.hpp"), encoding="utf-8") as f:
        found = re.search(r"page_read_limit = std::size_t\{(\d+)\} << (\d+);", f.read())
    if not found:
        raise harness.HarnessError("page_read_limit not found in file_service.hpp")
    return int(found.group(1)) << int(found.group(2))


class RestoreOfAFileTooLargeTest(FrontEndTest):
    TIMEOUT = 150

    def test_it_is_refused_unread_and_the_header_is_free_again(self):
        huge = os.path.join(self.home, "huge.bak")
        with open(huge, "wb") as f:
            f.truncate(page_read_limit() + 16)  # sparse; a multiple of the cipher's block
        with self.launch(dialog_script={"open": [huge]}) as app:
            s = app.session
            page = Page(s)
            page.find("[data-test=start]")
            self.enter(page)
            stored = self.stored_records()
            pid = harness.program_pid(app.program, self.env["XDG_DATA_HOME"])
            with open("/proc/%d/clear_refs" % pid, "w") as f:
                f.write("5")  # the peak resident size starts again from now
            before = harness.memory_kb(pid, "VmRSS")
            click_header_button(s, "恢复")
            harness.wait_until(lambda: any("数据恢复失败" in t for t in notification_texts(s)), 15, "the failure")
            harness.wait_until(lambda: not header_busy(s), 10, "the header to be free")
            # Refused from its size alone: the file never came into memory.
            self.assertLess(harness.memory_kb(pid, "VmHWM") - before, 64 * 1024)
            self.assertNotIn("数据已恢复", body_text(s))
            self.assertEqual(self.stored_records(), stored)


if __name__ == "__main__":
    unittest.main()
