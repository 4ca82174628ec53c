"""End-to-end tests of the shell: window, page, bridge, store, quit confirmation."""

import json
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import TITLE, EndToEndTest, send_close_request  # noqa: E402

# A close handler as the page registers it: ask, then exit with code 0.
QUIT_HANDLER = """
const done = arguments[arguments.length - 1];
window.__shell.appWindow.onCloseRequested(async (event) => {
  event.preventDefault();
  const ok = await window.__shell.dialog.confirm('确定要退出程序？', {
    title: await window.__shell.appWindow.title(), kind: 'warning', okLabel: '确定', cancelLabel: '取消' });
  if (ok) await window.__shell.process.exit(0);
}).then(() => done(true), (e) => done(String(e)));
"""


class WindowTest(EndToEndTest):
    def test_title_and_size(self):
        with self.launch() as app:
            rect = app.session.window_rect()
            self.assertEqual((rect["width"], rect["height"]), (1280, 800), rect)
            self.assertEqual(app.session.call("shell|window.title"), {"ok": TITLE})

    def test_index_html_is_served_and_its_script_ran(self):
        with self.launch() as app:
            url = app.session.url()
            self.assertTrue(url.startswith("quorvane://app/"), url)
            self.assertNotEqual(app.session.execute("return document.title"), "")
            ran = app.session.execute(
                "return document.querySelectorAll('script').length > 0 &&"
                " (document.body.dataset.ready === '1' || !!document.querySelector('#app').children.length)")
            self.assertTrue(ran)
            # Content-Type reaches page scripts.
            ctype = app.session.execute_async(
                "const done = arguments[0]; fetch('/index.html').then(r => done(r.headers.get('content-type')),"
                " e => done(String(e)));")
            self.assertEqual(ctype, "text/html")


class BridgeTest(EndToEndTest):
    def test_command_resolves_and_unknown_command_rejects(self):
        with self.launch() as app:
            self.assertEqual(app.session.call("app_dir"), {"ok": os.path.dirname(harness.PROGRAM)})
            self.assertEqual(app.session.call("nope"), {"error": "command nope not found"})

    def test_messages_without_the_key_are_refused(self):
        with self.launch() as app:
            for message in ("JSON.stringify({key: 'guess', cmd: 'app_dir', args: {}})",
                            "JSON.stringify({cmd: 'app_dir', args: {}})"):
                r = app.session.execute_async(
                    "const done = arguments[0];"
                    "window.webkit.messageHandlers.ipc.postMessage(" + message + ")"
                    ".then(v => done({ok: v}), e => done({error: String(e && e.message || e)}));")
                self.assertIn("error", r, message)
                self.assertIn("refused", r["error"])
            # A frame inside the page has no bridge of its own.
            r = app.session.execute_async(
                "const done = arguments[0]; const f = document.createElement('iframe');"
                "f.srcdoc = '<p>x</p>'; f.onload = () => done(typeof f.contentWindow.__QUORVANE__);"
                "document.body.appendChild(f);")
            self.assertEqual(r, "undefined")

    def test_shell_module_services(self):
        with self.launch() as app:
            app.session.load_shell_module()
            docs = os.path.join(self.env["HOME"], "Documents")
            os.makedirs(docs, exist_ok=True)
            r = app.session.execute_async("""
                const done = arguments[arguments.length - 1]; const s = window.__shell; const out = {};
                (async () => {
                  out.platform = await s.os.platform();
                  out.docs = await s.path.documentDir();
                  const p = await s.path.join(out.docs, 'a.bin');
                  await s.fs.writeFile(p, new Uint8Array([0, 255, 7]));
                  out.bytes = Array.from(await s.fs.readFile(p));
                  await s.fs.writeTextFile(p + '.txt', '配置');
                  out.text = await s.fs.readTextFile(p + '.txt');
                  out.exists = await s.fs.exists(p + '.none');
                  out.url = s.convertFileSrc(p + '.txt');
                  out.served = await (await fetch(out.url)).text();
                  try { await s.opener.open('/usr/bin/xterm'); out.open = 'opened'; }
                  catch (e) { out.open = e; }
                  try { await s.fs.readTextFile(out.docs + '/missing.json'); } catch (e) { out.missing = e; }
                  out.resource = await s.path.resolveResource('config.json');
                })().then(() => done(out), e => done({failed: String(e)}));
            """)
            self.assertNotIn("failed", r, r)
            self.assertEqual(r["platform"], "linux")
            self.assertEqual(r["bytes"], [0, 255, 7])
            self.assertEqual(r["text"], "配置")
            self.assertIs(r["exists"], False)
            self.assertEqual(r["served"], "配置")
            self.assertIn("not allowed", r["open"])
            self.assertIn("missing.json", r["missing"])
            self.assertEqual(r["resource"], os.path.join(os.path.dirname(harness.PROGRAM), "config.json"))


class StoreTest(EndToEndTest):
    def test_value_survives_a_restart(self):
        store_file = os.path.join(self.data_dir, "resumes.store")
        with self.launch(name="first") as app:
            self.assertEqual(app.session.call("store|set", {"path": "resumes.store", "key": "h1",
                                                            "value": {"b": 1, "a": [2, None]}}), {"ok": None})
            self.assertEqual(app.session.call("store|save", {"path": "resumes.store"}), {"ok": None})
        self.assertTrue(os.path.exists(store_file))
        with self.launch(name="second") as app:
            r = app.session.call("store|get", {"path": "resumes.store", "key": "h1"})
            self.assertEqual(r, {"ok": {"found": True, "value": {"b": 1, "a": [2, None]}}})
            # Member order is kept (WebDriver's own reply does not keep it: look at the JSON text).
            text = app.session.execute_async(
                "const done = arguments[0]; window.__QUORVANE__.invoke('store|get', {path: 'resumes.store',"
                " key: 'h1'}).then(v => done(JSON.stringify(v.value)), e => done(String(e)));")
            self.assertEqual(text, '{"b":1,"a":[2,null]}')

    def test_window_closed_without_a_handler_saves_at_exit(self):
        store_file = os.path.join(self.data_dir, "resumes.store")
        with self.launch() as app:
            app.session.call("store|set", {"path": "resumes.store", "key": "k", "value": 7})
            self.assertFalse(os.path.exists(store_file))
            send_close_request(self.xvfb.display)
            self.assertEqual(app.exit_code(), 0)
        with open(store_file, encoding="utf-8") as f:
            self.assertEqual(json.load(f), {"k": 7})


class QuitTest(EndToEndTest):
    def test_cancel_keeps_the_window_and_confirm_exits_with_0(self):
        with self.launch(dialog_script={"confirm": [False, True]}) as app:
            app.session.load_shell_module()
            self.assertIs(app.session.execute_async(QUIT_HANDLER), True)
            # Unsaved store changes are not written on this path.
            app.session.call("store|set", {"path": "resumes.store", "key": "k", "value": 1})

            send_close_request(self.xvfb.display)
            harness.wait_until(lambda: len(app.dialogs()) == 1, 10, "the confirm dialog")
            time.sleep(0.5)
            self.assertTrue(app.running())
            self.assertEqual(app.session.call("shell|window.title"), {"ok": TITLE})
            asked = app.dialogs()[0]
            self.assertEqual(asked["kind"], "confirm")
            self.assertEqual(asked["request"]["message"], "确定要退出程序？")
            self.assertEqual(asked["request"]["title"], TITLE)
            self.assertEqual(asked["request"]["kind"], "warning")

            send_close_request(self.xvfb.display)
            self.assertEqual(app.exit_code(), 0)
            self.assertEqual(len(app.dialogs()), 2)
        self.assertFalse(os.path.exists(os.path.join(self.data_dir, "resumes.store")))


if __name__ == "__main__":
    unittest.main()
