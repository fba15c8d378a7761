"""Headless Chromium driven over the DevTools protocol on a pipe (no sockets, no
packages beyond Python's own), for the tests of the exported web site.

    with Chromium() as browser:
        page = browser.open("file:///tmp/site/index.html")
        page.evaluate("document.title")
        page.follow("a[href='cd1/01.html']")

Chromium is Debian's `chromium` (scripts/bootstrap installs it). It runs with a fresh
profile folder, without network services of its own; --no-sandbox only as root, where
the sandbox cannot start.
"""

import json
import os
import shutil
import subprocess
import tempfile
import time

TIMEOUT_S = 20.0

FLAGS = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--remote-debugging-pipe"]


def chromium_path():
    return shutil.which("chromium")


class BrowserError(AssertionError):
    pass


class Chromium:
    def __init__(self):
        self.profile = None
        self.process = None
        self.next_id = 0
        self.buffer = b""
        self.events = []

    def __enter__(self):
        self.profile = tempfile.mkdtemp(prefix="vellum-chromium-")
        flags = FLAGS + [f"--user-data-dir={self.profile}"]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")
        # Chromium reads commands on fd 3 and writes answers on fd 4.
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()

        def wire_pipes():
            os.dup2(to_browser_r, 3)
            os.dup2(from_browser_w, 4)

        self.process = subprocess.Popen([chromium_path(), *flags, "about:blank"],
                                        pass_fds=(3, 4), preexec_fn=wire_pipes,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        os.close(to_browser_r)
        os.close(from_browser_w)
        return self

    def __exit__(self, *exc):
        try:
            self.send("Browser.close")
        except (BrowserError, OSError):
            pass
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self.to_browser)
        os.close(self.from_browser)
        shutil.rmtree(self.profile, ignore_errors=True)
        return False

    def send(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        return self._answer(self.next_id)

    def _answer(self, wanted):
        deadline = time.monotonic() + TIMEOUT_S
        while True:
            while b"\0" in self.buffer:
                raw, self.buffer = self.buffer.split(b"\0", 1)
                message = json.loads(raw)
                if message.get("id") == wanted:
                    if "error" in message:
                        raise BrowserError(f"{message['error']}")
                    return message.get("result", {})
                if "method" in message:
                    self.events.append(message)
            if time.monotonic() > deadline:
                raise BrowserError("Chromium did not answer in time")
            chunk = os.read(self.from_browser, 1 << 16)
            if not chunk:
                raise BrowserError("Chromium has gone away")
            self.buffer += chunk

    def open(self, url):
        target = self.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.send("Target.attachToTarget",
                            {"targetId": target, "flatten": True})["sessionId"]
        page = Page(self, session)
        page.send("Runtime.enable")
        page.send("Page.enable")
        page.go(url)
        return page


class Page:
    def __init__(self, browser, session):
        self.browser = browser
        self.session = session

    def send(self, method, params=None):
        return self.browser.send(method, params, self.session)

    def evaluate(self, expression):
        result = self.send("Runtime.evaluate", {"expression": expression,
                                                 "returnByValue": True})
        if "exceptionDetails" in result:
            raise BrowserError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait_for(self, expression, what=None):
        deadline = time.monotonic() + TIMEOUT_S
        while time.monotonic() < deadline:
            try:
                if self.evaluate(expression):
                    return
            except BrowserError:
                pass  # the page is being replaced
            time.sleep(0.05)
        raise BrowserError(f"timed out waiting for {what or expression}; at "
                           f"{self.evaluate('location.href')}")

    def wait_loaded(self, url_ending):
        self.wait_for(f"location.href.endsWith({json.dumps(url_ending)}) && "
                      f"document.readyState === 'complete'", f"{url_ending} to load")

    def go(self, url):
        self.send("Page.navigate", {"url": url})
        self.wait_loaded(url.rsplit("/", 1)[-1])

    def follow(self, selector, url_ending):
        """Clicks the link that `selector` finds, as a visitor would, and waits for the
        page it leads to."""
        box = self.evaluate(f"""(() => {{
            const a = document.querySelector({json.dumps(selector)});
            a.scrollIntoView({{block: "center"}});
            const r = a.getBoundingClientRect();
            return [r.x + Math.min(5, r.width / 2), r.y + r.height / 2];
        }})()""")
        for kind in ("mousePressed", "mouseReleased"):
            self.send("Input.dispatchMouseEvent", {"type": kind, "x": box[0], "y": box[1],
                                                   "button": "left", "clickCount": 1})
        self.wait_loaded(url_ending)

    def requested(self):
        """The addresses this page has asked for since Network.enable was sent to it."""
        return [e["params"]["request"]["url"] for e in self.browser.events
                if e.get("method") == "Network.requestWillBeSent"
                and e.get("sessionId") == self.session]

    def viewport(self, width, height=800, dark=False):
        """The page as on a screen `width` CSS pixels wide, in light or dark."""
        self.send("Emulation.setDeviceMetricsOverride", {"width": width, "height": height,
                                                         "deviceScaleFactor": 1,
                                                         "mobile": width < 500})
        self.send("Emulation.setEmulatedMedia", {"features": [
            {"name": "prefers-color-scheme", "value": "dark" if dark else "light"}]})

    def press(self, key, code, key_code):
        """A key pressed and let go, as a keyboard sends it ("ArrowRight")."""
        for kind in ("keyDown", "keyUp"):
            self.send("Input.dispatchKeyEvent", {"type": kind, "key": key, "code": code,
                                                 "windowsVirtualKeyCode": key_code})

    def type_text(self, selector, text):
        self.evaluate(f"document.querySelector({json.dumps(selector)}).focus()")
        self.send("Input.insertText", {"text": text})
