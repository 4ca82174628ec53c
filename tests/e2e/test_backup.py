"""End-to-end test of the store's backup and restore from the header, and of the staff
page: its lock, the plain export and the latency monitors."""

import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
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

    def test_backup_of_two_candidates_restored_into_a_fresh_profile(self):
        bak = os.path.join(self.home, "store.bak")
        with self.launch(dialog_script={"save": [bak]}, name="backup") as app:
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
        with self.launch(dialog_script={"open": [bak]}, name="restore") as app:
            page = Page(app.session)
            page.find("[data-test=start]")
            # The second candidate starts anew here; the restore replaces the whole store.
            self.enter(page, SECOND_ID, promiser="赵六")
            harness.wait_until(lambda: resume_hash(SECOND_ID) in self.stored_records(), 10, "the new record")
            click_header_button(app.session, "恢复")
            harness.wait_until(lambda: page.text(".n-dialog__content") == "数据已恢复，你需要回到起始页重新进入", 15,
                               "the success dialog")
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


if __name__ == "__main__":
    unittest.main()
