"""End-to-end tests of what crosses the bridge in parts: messages and answers of tens of
megabytes, and the backup and restore of a large store that send them."""

import hashlib
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from bench_backup import write_large_store  # noqa: E402
from harness import EndToEndTest  # noqa: E402
from test_backup import click_header_button, header_busy, pair_list_text, sm4_decrypt_file  # noqa: E402
from ui import ID_NUMBER, FrontEndTest, Page, ui_settings  # noqa: E402

# Over 4 Mi UTF-16 units (and 12 MB of UTF-8) of one value: characters of one, three and four
# bytes, so that parts end next to every kind of sequence.
LONG_TEXT = "a备份😀" * (1 << 20)

STORE_IN_ORDER = """
const [text, done] = arguments;
const q = window.__QUORVANE__, path = 'long.store';
(async () => {
  await q.invoke('store|load', {path});
  // Sent one after the other without waiting: the shell must take them in this order.
  const sets = [q.invoke('store|set', {path, key: 'before', value: 1}),
                q.invoke('store|set', {path, key: 'long', value: {text}}),
                q.invoke('store|set', {path, key: 'after', value: 2}),
                q.invoke('store|set', {path, key: 'long again', value: [text, text]}),
                q.invoke('store|set', {path, key: 'last', value: 3})];
  await Promise.all(sets);
  const got = await q.invoke('store|get', {path, key: 'long'});
  const entries = await q.invoke('store|entries', {path});
  await q.invoke('store|save', {path});
  done({keys: entries.map(([k]) => k), same: got.found && got.value.text === text,
        againSame: entries[3][1][0] === text && entries[3][1][1] === text});
})().catch((e) => done({error: String(e)}));
"""

FILE_BOTH_WAYS = """
const [file, done] = arguments;
const fs = window.__shell.fs;
const hex = async (bytes) => [...new Uint8Array(await crypto.subtle.digest('SHA-256', bytes))]
  .map((b) => b.toString(16).padStart(2, '0')).join('');
(async () => {
  const bytes = new Uint8Array((23 << 20) + 1);
  for (let i = 0; i < bytes.length; i++) bytes[i] = Math.imul(i, 2654435761) >>> 24;
  await fs.writeFile(file, bytes);
  const back = await fs.readFile(file);
  done({written: await hex(bytes), read: await hex(back), length: back.length});
})().catch((e) => done({error: String(e)}));
"""


class LongBridgeMessagesTest(EndToEndTest):
    TIMEOUT = 200

    def test_long_messages_and_answers_cross_whole_and_in_the_order_sent(self):
        with self.launch() as app:
            r = app.session.execute_async(STORE_IN_ORDER, LONG_TEXT, timeout=120)
            self.assertNotIn("error", r, r)
            self.assertEqual(r, {"keys": ["before", "long", "after", "long again", "last"], "same": True,
                                 "againSame": True})
        with open(os.path.join(self.data_dir, "long.store"), encoding="utf-8") as f:
            stored = json.load(f)
        self.assertEqual(list(stored), ["before", "long", "after", "long again", "last"])
        self.assertTrue(stored["long"]["text"] == LONG_TEXT, "the stored text differs")

    def test_the_bytes_of_a_long_file_cross_both_ways(self):
        os.makedirs(os.path.join(self.home, "Documents"), exist_ok=True)
        file = os.path.join(self.home, "Documents", "long.bin")  # where the page may write
        with self.launch() as app:
            app.session.load_shell_module()
            r = app.session.execute_async(FILE_BOTH_WAYS, file, timeout=120)
            self.assertNotIn("error", r, r)
        with open(file, "rb") as f:
            on_disk = f.read()
        self.assertEqual(len(on_disk), (23 << 20) + 1)
        self.assertEqual((r["written"], r["read"], r["length"]),
                         (hashlib.sha256(on_disk).hexdigest(),) * 2 + (len(on_disk),))


class LargeBackupAndRestoreTest(FrontEndTest):
    """A store of 41 MB of backup, as the backup benchmark makes it, backed up and restored
    from the header: each crosses the bridge in parts, both ways."""

    TIMEOUT = 300

    def test_a_large_store_is_backed_up_and_restored_whole(self):
        bak = os.path.join(self.home, "large.bak")
        write_large_store(self)

        with self.launch(dialog_script={"save": [bak], "open": [bak]}) as app:
            s = app.session
            page = Page(s)
            page.find("[data-test=start]")
            self.log_in(page, expect_id=ID_NUMBER)
            click_header_button(s, "备份")
            harness.wait_until(lambda: "数据已备份" in s.execute("return document.body.innerText"), 120,
                               "the backup notification")
            backed_up = self.stored_records()  # with the live record that the backup saved first
            self.assertGreater(os.path.getsize(bak), 40_000_000)
            plain = sm4_decrypt_file(bak, ui_settings()["config_passphrase"])
            self.assertTrue(plain.decode("utf-8") == pair_list_text(backed_up), "the backup is not the store")
            harness.wait_until(lambda: not header_busy(s), 30, "the header to be free")

            # A store that has moved on: the restore puts back exactly what the backup holds.
            self.assertEqual(s.call("store|clear", {"path": "resumes.store"}), {"ok": None})
            self.assertEqual(s.call("store|set", {"path": "resumes.store", "key": "other", "value": 1}), {"ok": None})
            self.assertEqual(s.call("store|save", {"path": "resumes.store"}), {"ok": None})
            click_header_button(s, "恢复")
            shown = page.dialog(timeout=120)
            self.assertEqual(shown["content"], "数据已恢复，你需要回到起始页重新进入")
            self.assertFalse(header_busy(s))
        restored = self.stored_records()
        self.assertEqual(list(restored), list(backed_up))
        self.assertTrue(restored == backed_up, "the restored store differs from the backup")


if __name__ == "__main__":
    unittest.main()
