"""End-to-end tests of the shell: window, page, bridge, store, quit confirmation."""

import http.server
import json
import os
import subprocess
import sys
import threading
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



# A 1 x 1 PNG.
PNG_1X1 = bytes.fromhex(
    "89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c489"
    "0000000b49444154789c63f80f040009fb03fdfb5e6b2b0000000049454e44ae426082")

# A page of another origin that the application's page frames. It names a local file the way
# it could: by a URL of the old fixed shape or of a host of its own choosing (it cannot know this
# run's); a fetch of this run's URL (handed over after the "#") carries its Referer.
FOREIGN_FRAME = """<!doctype html><title>foreign</title><script>
const url = decodeURIComponent(location.hash.slice(1));
const path = url.replace(/^qvfile:\\/\\/[^/]+/, '');
const image = (src) => new Promise((r) => { const i = new Image();
  i.onload = () => r('loaded'); i.onerror = () => r('error'); i.src = src; });
(async () => {
  const out = {};
  out.fixedHost = await image('qvfile://localhost' + path);
  out.ownHost = await image('qvfile://0123456789abcdef0123456789abcdef' + path);
  try { await fetch(url, { mode: 'no-cors' }); out.fetch = 'answered'; } catch (e) { out.fetch = 'failed'; }
  parent.postMessage(out, '*');
})();
</script>"""


def hold_close_like_the_front_end(app):
    """The front end asks before the window closes; without it, a test handler does the same."""
    if harness.REAL_UI:
        return
    app.session.load_shell_module()
    assert app.session.execute_async(QUIT_HANDLER) is True


class WindowTest(EndToEndTest):
    def test_title_and_size(self):
        with self.launch() as app:
            rect = app.session.window_rect()
            self.assertEqual((rect["width"], rect["height"]), (1280, 800), rect)
            self.assertEqual(app.session.call("shell|window.title"), {"ok": TITLE})
            with harness.X11(self.xvfb.display) as x:
                windows = x.windows(TITLE)
                self.assertEqual(len(windows), 1)
                icon = x.longs(windows[0], "_NET_WM_ICON")
                self.assertIsNotNone(icon, "the window has no icon")
                self.assertEqual(icon[:2], [32, 32])
                self.assertEqual(len(icon), 2 + 32 * 32)
                # Resizable: no maximum size hint, and the minimum is not the full size.
                hints = x.longs(windows[0], "WM_NORMAL_HINTS")
                flags = hints[0]
                self.assertFalse(flags & 32, "a maximum size is set")  # PMaxSize
                if flags & 16:  # PMinSize
                    self.assertLess((hints[5], hints[6]), (1280, 800))
                # Standard decorations: no Motif hint turning them off.
                motif = x.longs(windows[0], "_MOTIF_WM_HINTS")
                if motif and motif[0] & 2:
                    self.assertNotEqual(motif[2], 0, "decorations are off")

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

    def test_task_commands_answer_from_the_worker_pool(self):
        with self.launch() as app:
            r = app.session.call("sm3_hash_string", {"value": "abc"})
            self.assertRegex(r.get("ok", ""), "^[0-9a-f]{64}$", r)
            r = app.session.call("sm3_hash_string", {"value": 5})
            self.assertTrue(r.get("error", "").startswith("invalid args `value` for command `sm3_hash_string`"), r)
            # Many at once: each promise is settled once, with its own answer.
            r = app.session.execute_async(
                "const done = arguments[0]; const q = window.__QUORVANE__;"
                "Promise.all(Array.from({length: 40}, (_, i) => q.invoke('sm3_hash_string', {value: 'v' + (i % 4)})))"
                ".then(v => done(v), e => done(String(e)));")
            self.assertEqual(len(r), 40)
            for i, h in enumerate(r):
                self.assertEqual(h, r[i % 4])
            self.assertEqual(len(set(r)), 4)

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

    def test_arguments_that_cannot_be_sent_reject_the_promise(self):
        with self.launch() as app:
            r = app.session.execute_async("""
                const done = arguments[0]; const cyclic = {}; cyclic.self = cyclic;
                (async () => {
                  const out = [];
                  for (const args of [{n: 1n}, cyclic]) {
                    let call;
                    try { call = window.__QUORVANE__.invoke('app_dir', args); } catch (e) { out.push('threw'); continue; }
                    out.push(await call.then(() => 'resolved', (e) => 'rejected ' + e.name));
                  }
                  return out;
                })().then(done, e => done(String(e)));
            """)
            self.assertEqual(r, ["rejected TypeError", "rejected TypeError"])
            self.assertEqual(app.session.call("app_dir"), {"ok": os.path.dirname(harness.PROGRAM)})

    def test_alert_is_a_message_dialog_the_page_does_not_wait_for(self):
        with self.launch(dialog_script={}) as app:
            self.assertEqual(app.session.execute("alert('配置文件/x/config.json丢失。'); return 'after'"), "after")
            harness.wait_until(lambda: app.dialogs(), 5, "the message dialog")
            shown = [d for d in app.dialogs() if d["request"].get("message") == "配置文件/x/config.json丢失。"]
            self.assertEqual([d["kind"] for d in shown], ["message"])

    def test_open_and_save_dialogs_answer_from_the_script(self):
        with self.launch(dialog_script={"open": ["/backup/a.bak"], "save": [None, "/out/b.bak"]}) as app:
            app.session.load_shell_module()
            r = app.session.execute_async("""
                const done = arguments[0]; const d = window.__shell.dialog;
                const filters = [{ name: '备份文件', extensions: ['bak'] }];
                (async () => [await d.open({ multiple: false, filters }), await d.save({ defaultPath: 'x.bak', filters }),
                              await d.save({ defaultPath: 'y.bak', filters }), await d.open({ filters })])()
                  .then(done, e => done(String(e)));
            """)
            self.assertEqual(r, ["/backup/a.bak", None, "/out/b.bak", None])
            asked = [d for d in app.dialogs() if d["kind"] in ("open", "save")]  # the front end may show messages
            self.assertEqual([d["kind"] for d in asked], ["open", "save", "save", "open"])
            self.assertEqual(asked[0]["request"]["filters"], [{"name": "备份文件", "extensions": ["bak"]}])
            self.assertEqual(asked[1]["request"]["defaultPath"], "x.bak")
            self.assertEqual([d["scripted"] for d in asked], [True, True, True, False])

    def test_shell_module_services(self):
        server = LoopbackServer({"/frame": (200, "text/html", FOREIGN_FRAME, 0)})
        self.addCleanup(server.close)
        with self.launch() as app:
            app.session.load_shell_module()
            docs = os.path.join(self.env["HOME"], "Documents")
            os.makedirs(docs, exist_ok=True)
            with open(os.path.join(docs, "photo.png"), "wb") as f:
                f.write(PNG_1X1)
            r = app.session.execute_async("""
                const [base, done] = arguments; const s = window.__shell; const out = {};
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
                  await s.fs.writeTextFile(out.docs + '/申请 #1.pdf', '%PDF-1.7 x');
                  const pdf = await fetch(s.convertFileSrc(out.docs + '/申请 #1.pdf'));
                  out.pdf = [pdf.status, pdf.headers.get('content-type'), (await pdf.text()).slice(0, 8)];
                  try { await fetch(s.convertFileSrc(out.docs + '/none.pdf')); out.nopdf = 'served'; }
                  catch (e) { out.nopdf = 'failed'; }
                  try { await s.opener.open('/usr/bin/xterm'); out.open = 'opened'; }
                  catch (e) { out.open = e; }
                  try { await s.fs.readTextFile(out.docs + '/missing.json'); } catch (e) { out.missing = e; }
                  out.resource = await s.path.resolveResource('config.json');
                  // Local files load for the page itself, not for a frame of another origin inside it.
                  const photo = s.convertFileSrc(out.docs + '/photo.png');
                  out.ownImage = await new Promise((r) => { const i = new Image();
                    i.onload = () => r('loaded ' + i.naturalWidth); i.onerror = () => r('error'); i.src = photo; });
                  out.guessed = await new Promise((r) => { const i = new Image();
                    i.onload = () => r('loaded'); i.onerror = () => r('error');
                    i.src = 'qvfile://localhost/' + encodeURIComponent(out.docs + '/photo.png'); });
                  // The PDF preview embeds a local file: a frame load from the page is served.
                  await s.fs.writeTextFile(out.docs + '/frame.html',
                    '<script>parent.postMessage({own: location.protocol}, "*")</script>');
                  out.ownFrame = await new Promise((r) => {
                    const heard = (e) => { if (e.data && e.data.own) { window.removeEventListener('message', heard); r(e.data.own); } };
                    window.addEventListener('message', heard);
                    const f = document.createElement('iframe');
                    f.src = s.convertFileSrc(out.docs + '/frame.html');
                    document.body.appendChild(f);
                    setTimeout(() => r('no answer from the frame'), 10000);
                  });
                  out.foreign = await new Promise((r) => {
                    window.addEventListener('message', (e) => r(e.data));
                    const f = document.createElement('iframe');
                    f.src = base + '/frame#' + encodeURIComponent(photo);
                    document.body.appendChild(f);
                    setTimeout(() => r('no answer from the frame'), 10000);
                  });
                })().then(() => done(out), e => done({failed: String(e)}));
            """, server.url, timeout=40)
            self.assertNotIn("failed", r, r)
            self.assertEqual(r["platform"], "linux")
            self.assertEqual(r["bytes"], [0, 255, 7])
            self.assertEqual(r["text"], "配置")
            self.assertIs(r["exists"], False)
            self.assertEqual(r["served"], "配置")
            self.assertEqual(r["pdf"], [200, "application/pdf", "%PDF-1.7"])
            self.assertEqual(r["nopdf"], "failed")
            self.assertIn("not allowed", r["open"])
            self.assertIn("missing.json", r["missing"])
            self.assertEqual(r["resource"], os.path.join(os.path.dirname(harness.PROGRAM), "config.json"))
        self.assertEqual(r["ownImage"], "loaded 1")
        self.assertEqual(r["ownFrame"], "qvfile:")
        self.assertEqual(r["guessed"], "error", "a local-file URL not of this run")
        self.assertEqual(r["foreign"], {"fixedHost": "error", "ownHost": "error", "fetch": "failed"})

    def test_file_services_answer_in_the_order_the_page_called_them(self):
        with self.launch() as app:
            app.session.load_shell_module()
            docs = os.path.join(self.env["HOME"], "Documents")
            os.makedirs(docs, exist_ok=True)
            # Each round writes the file and reads it back at once, every call sent before any answer.
            r = app.session.execute_async("""
                const [docs, done] = arguments; const fs = window.__shell.fs; const calls = [];
                for (let i = 0; i < 50; i++) {
                  const p = docs + '/round.json';
                  calls.push(fs.writeTextFile(p, 'round ' + i), fs.readTextFile(p));
                  const q = docs + '/round-' + i + '.bin';
                  calls.push(fs.writeFile(q, new Uint8Array([i, 255 - i])), fs.exists(q), fs.readFile(q));
                }
                Promise.all(calls).then((v) => done(v.map((x) => x instanceof Uint8Array ? Array.from(x) : x)),
                                        (e) => done({failed: String(e)}));
            """, docs, timeout=60)
            self.assertNotIn("failed", r, r)
            rounds = [r[i:i + 5] for i in range(0, len(r), 5)]
            self.assertEqual(len(rounds), 50)
            for i, (_, text, _, exists, data) in enumerate(rounds):
                self.assertEqual((text, exists, data), ("round %d" % i, True, [i, 255 - i]), "round %d" % i)


# What the page reaches through its file calls and local-file URLs, each answer as
# ['ok', value] or ['refused', error text].
FILE_SCOPE_PROBE = """
const [docs, home, data, done] = arguments; const s = window.__shell; const out = {};
const attempt = async (call) => {
  try { const v = await call(); return ['ok', v instanceof Uint8Array ? Array.from(v) : (v === undefined ? null : v)]; }
  catch (e) { return ['refused', String(e)]; }
};
const shown = async (p) => {
  try { const r = await fetch(s.convertFileSrc(p)); return r.ok ? 'served' : 'status ' + r.status; }
  catch (e) { return 'failed'; }
};
(async () => {
  out.hostname = await attempt(() => s.fs.readTextFile('/etc/hostname'));
  out.besideStore = await attempt(() => s.fs.writeTextFile(data + '/evil.json', '{}'));
  out.store = await attempt(() => s.fs.readTextFile(data + '/resumes.store'));
  out.dotdot = await attempt(() => s.fs.writeTextFile(docs + '/../escape.txt', 'x'));
  out.linkOut = await attempt(() => s.fs.readTextFile(docs + '/out/secret.pdf'));
  out.linkOutWrite = await attempt(() => s.fs.writeTextFile(docs + '/out/new.txt', 'x'));
  out.nulWrite = await attempt(() => s.fs.writeTextFile(docs + '/a\\u0000b.txt', 'x'));
  out.nulExists = await attempt(() => s.fs.exists(docs + '/a\\u0000b.txt'));
  out.nulJoin = await attempt(() => s.path.join(docs, 'a\\u0000b.txt'));
  out.nulResource = await attempt(() => s.path.resolveResource('config.json\\u0000.txt'));
  out.nulOpen = await attempt(() => s.opener.open('https://example.org/\\u0000x'));
  out.relative = await attempt(() => s.fs.exists('Documents/form.pdf'));
  out.documents = [await attempt(() => s.fs.writeTextFile(docs + '/new.txt', '新')),
                   await attempt(() => s.fs.readTextFile(docs + '/new.txt')),
                   await attempt(() => s.fs.exists(docs + '/0123456789abcdef0123456789abcdef'))];
  const config = await s.path.resolveResource('config.json');
  out.config = [await attempt(() => s.fs.exists(config)), await attempt(() => s.fs.writeTextFile(config, '{}'))];
  out.unpicked = await attempt(() => s.fs.writeFile(home + '/picked.bak', new Uint8Array([1])));
  out.save = await s.dialog.save({ defaultPath: 'backup.bak' });
  out.saved = [await attempt(() => s.fs.writeFile(out.save, new Uint8Array([1, 2]))),
               await attempt(() => s.fs.readFile(out.save))];
  out.open = await s.dialog.open({ multiple: false });
  out.opened = [await attempt(() => s.fs.readTextFile(out.open)),
                await attempt(() => s.fs.writeTextFile(out.open, 'x'))];
  out.urls = { form: await shown(docs + '/form.pdf'), hostname: await shown('/etc/hostname'),
               linkOut: await shown(docs + '/secret.pdf'), dotdot: await shown(docs + '/../restore.bak'),
               config: await shown(config), fifo: await shown(docs + '/pipe.pdf') };
  out.after = await s.path.documentDir();
})().then(() => done(out), (e) => done({failed: String(e)}));
"""


class FileScopeTest(EndToEndTest):
    def test_the_page_reaches_only_the_resource_folder_documents_and_what_the_user_picked(self):
        home = self.home
        docs, outside = os.path.join(home, "Documents"), os.path.join(home, "outside")
        os.makedirs(docs)
        os.makedirs(outside)
        for path, text in ((os.path.join(docs, "form.pdf"), "%PDF-1.7 x"), (os.path.join(outside, "secret.pdf"), "s"),
                           (os.path.join(home, "restore.bak"), "备份")):
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        os.symlink(outside, os.path.join(docs, "out"))
        os.symlink(os.path.join(outside, "secret.pdf"), os.path.join(docs, "secret.pdf"))
        os.mkfifo(os.path.join(docs, "pipe.pdf"))  # nobody writes it: a read would wait for ever
        picked, restore = os.path.join(home, "picked.bak"), os.path.join(home, "restore.bak")
        # A resource folder of its own: a write that got through must not reach build/bin.
        program = self.private_program({"config.json": "{\"x\": 1}"})
        config = os.path.join(os.path.dirname(program), "config.json")
        with self.launch(dialog_script={"save": [picked], "open": [restore]}, program=program) as app:
            app.session.load_shell_module()
            r = app.session.execute_async(FILE_SCOPE_PROBE, docs, home, self.data_dir, timeout=40)
        self.assertNotIn("failed", r, r)

        def refused(path):
            return ["refused", "path not allowed on the configured scope: " + path]
        self.assertEqual(r["hostname"], refused("/etc/hostname"))
        self.assertEqual(r["besideStore"], refused(os.path.join(self.data_dir, "evil.json")))
        self.assertEqual(r["store"], refused(os.path.join(self.data_dir, "resumes.store")))
        self.assertEqual(r["dotdot"], refused(docs + "/../escape.txt"))
        self.assertEqual(r["linkOut"], refused(docs + "/out/secret.pdf"))
        self.assertEqual(r["linkOutWrite"], refused(docs + "/out/new.txt"))
        nul = ["refused", "path must not hold a NUL character: " + docs + "/a\\0b.txt"]
        self.assertEqual(r["nulWrite"], nul)
        self.assertEqual(r["nulExists"], nul)
        self.assertEqual(r["nulJoin"], ["refused", "a path must not hold a NUL character"])
        self.assertEqual(r["nulResource"], ["refused", "a path must not hold a NUL character"])
        self.assertEqual(r["nulOpen"][0], "refused")
        self.assertIn("NUL", r["nulOpen"][1])
        self.assertEqual(r["relative"], ["refused", "path must be absolute: Documents/form.pdf"])
        self.assertEqual(r["documents"], [["ok", None], ["ok", "新"], ["ok", False]])
        self.assertEqual(r["config"], [["ok", True], refused(config)])
        self.assertEqual(r["unpicked"], refused(picked), "written before the user picked it")
        self.assertEqual(r["save"], picked)
        self.assertEqual(r["saved"], [["ok", None], ["ok", [1, 2]]])
        self.assertEqual(r["open"], restore)
        self.assertEqual(r["opened"], [["ok", "备份"], refused(restore)])
        self.assertEqual(r["urls"], {"form": "served", "hostname": "failed", "linkOut": "failed", "dotdot": "failed",
                                     "config": "failed", "fifo": "failed"})
        self.assertEqual(r["after"], docs)
        for made in (os.path.join(home, "escape.txt"), os.path.join(self.data_dir, "evil.json"),
                     os.path.join(outside, "new.txt"), os.path.join(docs, "a")):
            self.assertFalse(os.path.lexists(made), made)
        with open(picked, "rb") as f:
            self.assertEqual(f.read(), bytes([1, 2]))
        with open(restore, encoding="utf-8") as f:
            self.assertEqual(f.read(), "备份")
        with open(config, encoding="utf-8") as f:
            self.assertEqual(f.read(), "{\"x\": 1}")


# Starts a probe, a preview's load and a save dialog of the Documents folder; each notes its
# answer in window.__stalled when it comes.
STALLED_CALLS = """
const [docs, done] = arguments; const s = window.__shell; window.__stalled = {};
const note = (name, call) => call.then((v) => { window.__stalled[name] = ['ok', v]; },
                                       (e) => { window.__stalled[name] = ['refused', String(e)]; });
note('exists', s.fs.exists(docs + '/form.pdf'));
note('preview', fetch(s.convertFileSrc(docs + '/form.pdf')).then((r) => r.status));
note('save', s.dialog.save({ defaultPath: 'backup.bak' }));
done(true);
"""


def process_state(pid):
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()[0]


class StalledDocumentsTest(EndToEndTest):
    """Documents on a file system that stops answering: the checks and reads wait, the window does not."""

    def test_the_window_answers_while_the_checks_of_a_stopped_folder_wait(self):
        with harness.StoppableFolder(self.home, "Documents") as share:
            docs, real = share.path, share.source
            with open(os.path.join(real, "form.pdf"), "w") as f:
                f.write("%PDF-1.7 x")
            program = self.private_program({"config.json": "{\"x\": 1}"})
            with self.launch(dialog_script={"save": [docs + "/backup.bak"]}, program=program) as app:
                s = app.session
                s.load_shell_module()
                share.stop()
                harness.wait_until(lambda: process_state(share.daemon.pid) == "T", 10, "the file system to stop")
                self.assertIs(s.execute_async(STALLED_CALLS, docs), True)
                for _ in range(3):
                    self.assertEqual(s.call("shell|window.title"), {"ok": TITLE})
                # The configuration beside the program is read without a look at Documents.
                self.assertEqual(s.execute_async(READ_CONFIG, timeout=20), {"ok": "{\"x\": 1}"})
                self.assertEqual(s.execute("return window.__stalled"), {}, "answered from a stopped file system")
                share.resume()
                answers = harness.wait_until(lambda: (lambda a: len(a) == 3 and a)(s.execute("return window.__stalled")),
                                             30, "the answers once the file system goes on")
                self.assertEqual(answers, {"exists": ["ok", True], "preview": ["ok", 200],
                                           "save": ["ok", docs + "/backup.bak"]})
                self.assertEqual(s.call("shell|fs.writeTextFile", {"path": docs + "/backup.bak", "contents": "备份"}),
                                 {"ok": None})
            with open(os.path.join(real, "backup.bak"), encoding="utf-8") as f:
                self.assertEqual(f.read(), "备份")


READ_CONFIG = """
const done = arguments[arguments.length - 1]; const s = window.__shell;
s.path.resolveResource('config.json').then((p) => s.fs.readTextFile(p))
  .then((text) => done({ok: text}), (e) => done({error: String(e)}));
"""


# Starts file calls without waiting for them; window.__held tells how each one ended, or 'waiting'.
START_HELD_CALLS = """
const [share, count] = arguments; const fs = window.__shell.fs; window.__held = {};
const note = (name, call) => {
  window.__held[name] = 'waiting';
  call.then((v) => { window.__held[name] = {ok: v === undefined ? null : v}; },
            (e) => { window.__held[name] = {error: String(e)}; });
};
for (let i = 0; i < count; i++) note('exists ' + i, fs.exists(share + '/backup-' + i + '.bak'));
note('write', fs.writeTextFile(share + '/export.json', '{"round":1}'));
note('read after the write', fs.readTextFile(share + '/./export.json'));
"""


class StoppedFolderTest(EndToEndTest):
    """Calls on a folder whose FUSE daemon is stopped wait in the kernel for good; the page's
    other calls must not wait with them."""

    HELD_EXISTS = 12  # beyond the threads of any pool sized to the machine

    def test_calls_on_other_paths_answer_while_calls_on_the_stopped_folder_are_held(self):
        docs = os.path.join(self.home, "Documents")
        os.makedirs(docs, exist_ok=True)
        with self.launch() as app, harness.StoppableFolder(docs) as share:
            pid = harness.program_pid(app.program, self.env["XDG_DATA_HOME"])
            app.session.load_shell_module()
            share.stop()
            app.session.execute(START_HELD_CALLS, share.path, self.HELD_EXISTS)
            harness.wait_until(lambda: share.held_threads(pid), 30, "a call held in the kernel")

            r = app.session.execute_async("""
                const [docs, done] = arguments; const fs = window.__shell.fs;
                (async () => {
                  const p = docs + '/backup-20240105.bak';
                  await fs.writeFile(p, new Uint8Array([1, 2, 3]));
                  return [await fs.exists(p), Array.from(await fs.readFile(p)), await fs.exists(docs + '/none')];
                })().then(done, (e) => done({failed: String(e)}));
            """, docs, timeout=30)
            self.assertEqual(r, [True, [1, 2, 3], False])
            held_calls = app.session.execute("return window.__held")
            self.assertEqual(set(held_calls.values()), {"waiting"}, held_calls)
            # Each path held on a thread of its own; the read waits behind the write of its path.
            held = self.HELD_EXISTS + 1
            harness.wait_until(lambda: share.held_threads(pid) == held, 30, "%d calls held in the kernel" % held)

            share.resume()
            answered = harness.wait_until(
                lambda: (lambda h: h if "waiting" not in h.values() else None)(
                    app.session.execute("return window.__held")),
                30, "the held calls to answer once the daemon goes on")
            for i in range(self.HELD_EXISTS):
                self.assertEqual(answered["exists %d" % i], {"ok": False})
            self.assertEqual(answered["write"], {"ok": None})
            self.assertEqual(answered["read after the write"], {"ok": '{"round":1}'})
            with open(os.path.join(share.source, "export.json")) as f:
                self.assertEqual(f.read(), '{"round":1}')

    @unittest.skipUnless(harness.REAL_UI, "the start page's configuration read is the front end's")
    def test_the_start_page_reads_its_configuration_while_a_call_is_held(self):
        program = self.private_program()  # no config.json: the start page says so
        docs = os.path.join(self.home, "Documents")  # where the page's calls may go
        os.makedirs(docs, exist_ok=True)

        def missing_config_dialogs():
            return [d for d in app.dialogs() if "丢失" in d["request"].get("message", "")]
        with self.launch(dialog_script={}, program=program) as app, harness.StoppableFolder(docs) as share:
            pid = harness.program_pid(app.program, self.env["XDG_DATA_HOME"])
            harness.wait_until(missing_config_dialogs, 20, "the start page's configuration message")
            app.session.load_shell_module()
            share.stop()
            app.session.execute(START_HELD_CALLS, share.path, 1)
            harness.wait_until(lambda: share.held_threads(pid), 30, "a call held in the kernel")
            app.session.execute("location.reload()")  # as "退出" does
            harness.wait_until(lambda: len(missing_config_dialogs()) >= 2, 20,
                               "the configuration read of the reloaded start page")
            self.assertEqual(share.held_threads(pid), 2)  # the write and the exists, still held


class LoopbackServer:
    """A small HTTP server on 127.0.0.1 for the page to talk to."""

    def __init__(self, routes):
        self.requests = []
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                outer.requests.append({"path": self.path, "headers": dict(self.headers)})
                status, ctype, body, delay = routes.get(self.path, (404, "text/plain", "no", 0))
                time.sleep(delay)
                data = body.encode()
                try:
                    self.send_response(status)
                except (BrokenPipeError, ConnectionResetError):
                    return
                self.send_header("Content-Type", ctype)
                self.send_header("Content-Length", str(len(data)))
                try:
                    self.end_headers()
                    self.wfile.write(data)
                except (BrokenPipeError, ConnectionResetError):
                    pass  # the client gave up (a time-out test)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.url = "http://127.0.0.1:%d" % self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class HttpTest(EndToEndTest):
    def test_page_http_client(self):
        server = LoopbackServer({
            "/api/registrar": (200, "application/json", '{"ret":"ok","data":{"id":"123456789012"}}', 0),
            "/health": (200, "text/plain", "Ok", 0),
            "/slow": (200, "text/plain", "late", 3),
            "/html": (200, "text/html", "<html>", 0),
        })
        self.addCleanup(server.close)
        with self.launch() as app:
            app.session.load_shell_module()
            r = app.session.execute_async("""
                const [base, done] = arguments; const s = window.__shell; const out = {};
                const headers = new Map([['client-id', 'abc'], ['hid', 'm-1']]);
                (async () => {
                  const j = await s.http.fetch(base + '/api/registrar', { method: 'GET', headers, timeout: 10, responseType: 'json' });
                  out.json = [j.status, j.ok, j.data.ret, j.data.data.id];
                  const t = await s.http.fetch(base + '/health', { timeout: 15, responseType: 'text' });
                  out.text = [t.status, t.data];
                  const n = await s.http.fetch(base + '/none', { responseType: 'text' });
                  out.missing = [n.status, n.ok];
                  const started = Date.now();
                  try { await s.http.fetch(base + '/slow', { timeout: 1, responseType: 'text' }); out.slow = 'answered'; }
                  catch (e) { out.slow = e; out.slowMs = Date.now() - started; }
                  try { await s.http.fetch(base + '/html', { responseType: 'json' }); out.html = 'parsed'; }
                  catch (e) { out.html = e; }
                  try { await s.http.fetch('file:///etc/passwd', { responseType: 'text' }); out.file = 'read'; }
                  catch (e) { out.file = e; }
                })().then(() => done(out), e => done({failed: String(e)}));
            """, server.url, timeout=30)
        self.assertNotIn("failed", r, r)
        self.assertEqual(r["json"], [200, True, "ok", "123456789012"])
        self.assertEqual(r["text"], [200, "Ok"])
        self.assertEqual(r["missing"], [404, False])
        self.assertIn("timed out", r["slow"])
        self.assertLess(r["slowMs"], 2900)
        self.assertIn("not valid JSON", r["html"])
        self.assertIn("not allowed", r["file"])
        sent = server.requests[0]["headers"]
        self.assertEqual((sent.get("client-id"), sent.get("hid")), ("abc", "m-1"))

    def test_a_foreign_page_gets_no_bridge(self):
        server = LoopbackServer({"/page": (200, "text/html", "<title>x</title><p>foreign</p>", 0)})
        self.addCleanup(server.close)
        with self.launch() as app:
            app.session._call("POST", "/url", {"url": server.url + "/page"})
            app.session.wait_for("return document.readyState === 'complete' && location.port !== ''", 10)
            self.assertEqual(app.session.execute("return typeof window.__QUORVANE__"), "undefined")


class OpenerTest(EndToEndTest):
    def test_web_urls_pdf_files_and_new_window_links_go_to_the_system_handler(self):
        opened = self.record_system_handler()
        pdf = os.path.join(self.home, "110101199001011234.pdf")
        with open(pdf, "wb") as f:
            f.write(b"%PDF-1.7\n")
        with self.launch() as app:
            self.assertEqual(app.session.call("shell|opener.open", {"path": "https://example.org/policy"}), {"ok": None})
            self.assertEqual(app.session.call("shell|opener.open", {"path": pdf}), {"ok": None})
            for refused in ("/usr/bin/xterm", "file:///etc/passwd", "/tmp/pdf/run.sh", "smb://host/share.pdf.exe"):
                r = app.session.call("shell|opener.open", {"path": refused})
                self.assertIn("not allowed", r.get("error", ""), refused)
            app.session.execute(
                "const a = document.createElement('a'); a.href = 'https://example.org/new-window';"
                "a.target = '_blank'; a.id = 'qv-policy'; a.textContent = 'policy';"
                "a.style = 'position:fixed;left:10px;top:10px;font-size:40px;z-index:99999';"
                "document.body.appendChild(a);")
            app.session.click(app.session.find("#qv-policy"))
            harness.wait_until(lambda: len(opened()) >= 3, 10, "the system handler")
            self.assertEqual(app.session.url().startswith("quorvane://app/"), True)
        got = opened()
        self.assertIn("https://example.org/policy", got)
        self.assertIn("https://example.org/new-window", got)
        self.assertTrue(any(g.endswith("110101199001011234.pdf") for g in got), got)
        self.assertEqual(len(got), 3, got)


class CloseTest(EndToEndTest):
    PROGRAM = harness.TEST_PAGE_PROGRAM
    def test_a_handler_that_does_not_prevent_lets_the_window_close(self):
        with self.launch() as app:
            app.session.load_shell_module()
            r = app.session.execute_async(
                "const done = arguments[0]; window.__shell.appWindow.onCloseRequested(async () => {"
                " await window.__shell.event.emit('seen', {n: 1}); }).then(() => done(true), e => done(String(e)));")
            self.assertIs(r, True)
            app.session.call("store|set", {"path": "resumes.store", "key": "k", "value": 2})
            send_close_request(self.xvfb.display)
            self.assertEqual(app.exit_code(), 0)
        with open(os.path.join(self.data_dir, "resumes.store"), encoding="utf-8") as f:
            self.assertEqual(json.load(f), {"k": 2})

    def test_an_unlistened_handler_no_longer_holds_the_close(self):
        with self.launch() as app:
            app.session.load_shell_module()
            r = app.session.execute_async(
                "const done = arguments[0]; window.__shell.appWindow.onCloseRequested((e) => e.preventDefault())"
                ".then(un => { un(); return window.__shell.os.platform(); }).then(() => done(true), e => done(String(e)));")
            self.assertIs(r, True)
            send_close_request(self.xvfb.display)
            self.assertEqual(app.exit_code(), 0)

    def test_events_between_page_and_shell(self):
        with self.launch() as app:
            app.session.load_shell_module()
            r = app.session.execute_async("""
                const done = arguments[0]; const s = window.__shell;
                (async () => {
                  const got = [];
                  const un = await s.event.listen('ping', (e) => got.push(e.payload));
                  await s.event.emit('ping', new Map([['a', 1]]));
                  await new Promise(r => setTimeout(r, 100));
                  un();
                  await s.event.emit('ping', {a: 2});
                  await new Promise(r => setTimeout(r, 100));
                  return got;
                })().then(done, e => done(String(e)));
            """)
            self.assertEqual(r, [{"a": 1}])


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

    def test_names_that_leave_the_data_folder_are_refused(self):
        outside = os.path.join(self.home, "outside")
        os.makedirs(outside)
        with self.launch() as app:
            os.symlink(outside, os.path.join(self.data_dir, "away"))
            for name in ("../../x.store", os.path.join(outside, "abs.store"), "away/x.store"):
                for op in ("store|load", "store|save"):
                    r = app.session.call(op, {"path": name})
                    self.assertIn("refused", r.get("error", ""), (op, name, r))
            self.assertEqual(app.session.call("store|save", {"path": "resumes.store"}), {"ok": None})
        self.assertEqual(os.listdir(outside), [])
        self.assertFalse(os.path.exists(os.path.join(self.env["HOME"], "x.store")))
        self.assertTrue(os.path.exists(os.path.join(self.data_dir, "resumes.store")))

    def test_window_destroyed_without_the_page_holding_it_saves_at_exit(self):
        store_file = os.path.join(self.data_dir, "resumes.store")
        with self.launch() as app:
            app.session.call("store|set", {"path": "resumes.store", "key": "k", "value": 7})
            self.assertFalse(os.path.exists(store_file))
            app.session._call("DELETE", "/window")
            self.assertEqual(app.exit_code(), 0)
        with open(store_file, encoding="utf-8") as f:
            self.assertEqual(json.load(f), {"k": 7})


class NoHandlerStoreTest(EndToEndTest):
    PROGRAM = harness.TEST_PAGE_PROGRAM

    def test_close_without_a_page_handler_closes_and_saves_at_exit(self):
        store_file = os.path.join(self.data_dir, "resumes.store")
        with self.launch() as app:
            app.session.call("store|set", {"path": "resumes.store", "key": "k", "value": {"n": 1, "a": 2}})
            send_close_request(self.xvfb.display)
            self.assertEqual(app.exit_code(), 0)
        with open(store_file, encoding="utf-8") as f:
            self.assertEqual(f.read(), '{\n  "k": {\n    "n": 1,\n    "a": 2\n  }\n}')


class QuitTest(EndToEndTest):
    def test_cancel_keeps_the_window_and_confirm_exits_with_0(self):
        with self.launch(dialog_script={"confirm": [False, True]}) as app:
            hold_close_like_the_front_end(app)
            # Unsaved store changes are not written on this path.
            app.session.call("store|set", {"path": "resumes.store", "key": "k", "value": 1})

            confirms = lambda: [d for d in app.dialogs() if d["kind"] == "confirm"]  # noqa: E731
            send_close_request(self.xvfb.display)
            harness.wait_until(lambda: len(confirms()) == 1, 10, "the confirm dialog")
            time.sleep(0.5)
            self.assertTrue(app.running())
            self.assertEqual(app.session.call("shell|window.title"), {"ok": TITLE})
            asked = confirms()[0]
            self.assertEqual(asked["kind"], "confirm")
            self.assertEqual(asked["request"]["message"], "确定要退出程序？")
            self.assertEqual(asked["request"]["title"], TITLE)
            self.assertEqual(asked["request"]["kind"], "warning")

            send_close_request(self.xvfb.display)
            self.assertEqual(app.exit_code(), 0)
            self.assertEqual(len(confirms()), 2)
        self.assertFalse(os.path.exists(os.path.join(self.data_dir, "resumes.store")))


class LocalStorageTest(EndToEndTest):
    def test_local_storage_survives_a_restart_after_the_quit_confirmation(self):
        with self.launch(dialog_script={"confirm": [True]}, name="first") as app:
            app.session.execute("localStorage.setItem('last_user_idcard', '110101199001011234')")
            hold_close_like_the_front_end(app)
            send_close_request(self.xvfb.display)
            self.assertEqual(app.exit_code(), 0)
        self.assertTrue(os.path.isdir(os.path.join(self.data_dir, "webview")))
        with self.launch(name="second") as app:
            self.assertEqual(app.session.execute("return localStorage.getItem('last_user_idcard')"),
                             "110101199001011234")


class NoDisplayTest(unittest.TestCase):
    def test_without_a_display_it_says_how_to_run_it_and_fails(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env["GDK_BACKEND"] = "x11"
        r = subprocess.run([harness.PROGRAM], env=env, capture_output=True, text=True, timeout=30)
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("xvfb-run", r.stderr)


if __name__ == "__main__":
    unittest.main()
