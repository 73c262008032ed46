#!/usr/bin/python3
"""Drives Debian's noVNC page in Debian's chromium, headless, through the
DevTools protocol, as a user's browser would: the page is opened without a
password in its address, the password goes into the page's own password
field, and clicks, drags and keys go to the page's canvas.

    browser_driver.py --url URL --password-file FILE [--viewport WxH]
                      [--touch] [--timeout S] [--chromium PATH] [COMMAND...]

URL is the page (http://HOST:PORT/vnc.html?autoconnect=true&resize=scale);
FILE a VNC password file (8 bytes, DES-obfuscated, as vncpasswd -f and
x11vnc -storepasswd write it). Each COMMAND is one argument; without any,
commands are read from standard input, one a line, and each gets one reply
line on standard output: "ok ..." or "error MESSAGE". The first error ends
the driver with status 1 (2 for a bad command line).

Coordinates are the remote screen's pixels: the driver maps them onto the
canvas however the page has scaled it.

    connect             open the page, enter the password, wait until the
                        page is connected and has drawn the screen;
                        replies "ok connected W H" (the remote screen)
    refused             open the page, enter the password, and expect it
                        turned down: never connected, and the page says
                        why; replies "ok refused STATUS-TEXT"
    state               "ok connected" or "ok disconnected" now
    wait-disconnected   until the page has lost its connection
    layout              "ok W H LEFT TOP WIDTH HEIGHT VW VH": the remote
                        screen, the canvas's place in the page, the page
                        viewport (CSS pixels)
    screenshot PATH     the canvas as a PNG of the remote screen's size
    page-screenshot PATH  the whole page as shown
    click X Y [BUTTON]  press and release BUTTON (left, middle, right)
    drag X0 Y0 X1 Y1 [BUTTON]  press at X0,Y0, move in steps, release at
                        X1,Y1
    move X Y            the pointer to X,Y, no button
    tap X Y             a finger's tap at X,Y (a phone's click)
    touch-drag X0 Y0 X1 Y1  a finger put down at X0,Y0, moved in steps and
                        lifted at X1,Y1 (the page makes it a left drag)
    key KEY             press and release KEY: one character, or Escape,
                        Enter, Tab, Backspace, Left, Right, Up, Down,
                        Home, End
    quit                end (also at the end of input)
"""

import argparse
import base64
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

import websocket

# The fixed key with which VNC obfuscates a stored password (the bits of
# each byte of the classic key "23 82 107 6 35 78 88 7" reversed, as
# OpenSSL's DES takes them).
VNC_FILE_KEY = "e84ad660c4721ae0"

KEYS = {
    "Escape": ("Escape", "Escape", 27),
    "Enter": ("Enter", "Enter", 13),
    "Tab": ("Tab", "Tab", 9),
    "Backspace": ("Backspace", "Backspace", 8),
    "Left": ("ArrowLeft", "ArrowLeft", 37),
    "Right": ("ArrowRight", "ArrowRight", 39),
    "Up": ("ArrowUp", "ArrowUp", 38),
    "Down": ("ArrowDown", "ArrowDown", 40),
    "Home": ("Home", "Home", 36),
    "End": ("End", "End", 35),
}
BUTTONS = {"left": 1, "right": 2, "middle": 4}


class DriverError(Exception):
    pass


def read_vnc_password(path):
    """The password stored in a VNC password file, through OpenSSL's DES
    (Python has none); the password never goes on a command line."""
    try:
        with open(path, "rb") as f:
            stored = f.read()
    except OSError as e:
        raise DriverError(f"cannot read the password file {path}: {e.strerror}")
    if len(stored) < 8:
        raise DriverError(f"{path} is not a VNC password file (under 8 bytes)")
    done = subprocess.run(
        ["openssl", "enc", "-d", "-des-ecb", "-nopad", "-nosalt", "-K", VNC_FILE_KEY,
         "-provider", "legacy", "-provider", "default"],
        input=stored[:8], capture_output=True)
    if done.returncode != 0:
        raise DriverError("openssl could not decode the password file: "
                          + done.stderr.decode(errors="replace").strip())
    return done.stdout.split(b"\0", 1)[0].decode("latin-1")


def wait_until(seconds, what, test, interval=0.05):
    deadline = time.monotonic() + seconds
    while True:
        value = test()
        if value:
            return value
        if time.monotonic() > deadline:
            raise DriverError(f"timed out after {seconds:g} s waiting for {what}")
        time.sleep(interval)


class Chromium:
    """A headless chromium of its own: a throwaway profile, DevTools on
    127.0.0.1 at a port it picks itself, ended with its whole process
    group."""

    def __init__(self, binary, viewport, timeout):
        self.profile = tempfile.mkdtemp(prefix="browser-driver.")
        self.log = open(os.path.join(self.profile, "chromium.log"), "wb")
        width, height = viewport
        self.process = subprocess.Popen(
            [binary, "--headless=new", "--no-sandbox", "--disable-gpu",
             "--remote-debugging-address=127.0.0.1", "--remote-debugging-port=0",
             f"--user-data-dir={self.profile}", f"--window-size={width},{height}",
             "--no-first-run", "--no-default-browser-check", "--disable-extensions",
             "--disable-background-networking", "--disable-sync",
             "--disable-component-update", "--disable-features=Translate",
             "--hide-scrollbars", "--mute-audio", "about:blank"],
            stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log,
            start_new_session=True)
        port_file = os.path.join(self.profile, "DevToolsActivePort")

        def port():
            if self.process.poll() is not None:
                raise DriverError(f"chromium ended at start with status {self.process.returncode}: "
                                  + self.log_tail())
            try:
                with open(port_file) as f:
                    first = f.readline().strip()
                return first if first.isdigit() else None
            except OSError:
                return None

        self.port = wait_until(timeout, "chromium's DevTools port", port)

    def log_tail(self):
        self.log.flush()
        with open(self.log.name, "rb") as f:
            lines = f.read().decode(errors="replace").strip().splitlines()
        return " / ".join(lines[-3:])

    def page_socket_url(self):
        with urllib.request.urlopen(f"http://127.0.0.1:{self.port}/json/list", timeout=5) as r:
            targets = json.load(r)
        for target in targets:
            if target.get("type") == "page":
                return target["webSocketDebuggerUrl"]
        raise DriverError("chromium has no page open")

    def close(self):
        if self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGTERM)
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
            except ProcessLookupError:
                pass
        # Its helpers share its process group and may outlive it briefly.
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.log.close()
        shutil.rmtree(self.profile, ignore_errors=True)


class Page:
    """One DevTools session on the browser's page."""

    def __init__(self, socket_url, timeout, viewport, touch):
        self.socket = websocket.create_connection(socket_url, timeout=timeout,
                                                  suppress_origin=True)
        self.next_id = 0
        # A headless page has no window focus of its own: without this,
        # focus() in the page may do nothing.
        self.call("Emulation.setFocusEmulationEnabled", enabled=True)
        # The page's own area exactly, whatever the browser's window adds.
        self.call("Emulation.setDeviceMetricsOverride", width=viewport[0], height=viewport[1],
                  deviceScaleFactor=1, mobile=touch)
        if touch:
            self.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)

    def call(self, method, **params):
        self.next_id += 1
        ident = self.next_id
        self.socket.send(json.dumps({"id": ident, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.recv())
            if message.get("id") != ident:
                continue  # an event: none is subscribed to, but some come anyway
            if "error" in message:
                raise DriverError(f"{method}: {message['error'].get('message')}")
            return message.get("result", {})

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=True)
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            thrown = details.get("exception", {}).get("description", "")
            raise DriverError(f"page script failed: {details.get('text')} {thrown}".strip())
        return result["result"].get("value")

    def close(self):
        self.socket.close()


STATE_JS = """(() => {
  const root = document.documentElement.classList;
  const canvas = document.querySelector('#noVNC_container canvas');
  const dialog = document.getElementById('noVNC_credentials_dlg');
  const status = document.getElementById('noVNC_status');
  return {
    connected: root.contains('noVNC_connected'),
    connecting: root.contains('noVNC_connecting'),
    asks: !!dialog && dialog.classList.contains('noVNC_open'),
    status: status ? status.textContent : '',
    width: canvas ? canvas.width : 0,
    height: canvas ? canvas.height : 0,
  };
})()"""

LAYOUT_JS = """(() => {
  const canvas = document.querySelector('#noVNC_container canvas');
  if (!canvas) return null;
  const r = canvas.getBoundingClientRect();
  return [canvas.width, canvas.height, r.left, r.top, r.width, r.height,
          window.innerWidth, window.innerHeight];
})()"""


class Driver:
    def __init__(self, args):
        self.url = args.url
        self.password_file = args.password_file
        self.timeout = args.timeout
        self.pointer = (0.0, 0.0)
        self.chromium = Chromium(args.chromium, args.viewport, args.timeout)
        try:
            self.page = Page(self.chromium.page_socket_url(), args.timeout, args.viewport,
                             args.touch)
        except Exception:
            self.chromium.close()
            raise

    def close(self):
        try:
            self.page.close()
        finally:
            self.chromium.close()

    def state(self):
        return self.page.evaluate(STATE_JS)

    def open_and_log_in(self):
        password = read_vnc_password(self.password_file)
        self.page.call("Page.navigate", url=self.url)

        def loaded():
            try:
                return self.page.evaluate("document.readyState === 'complete' &&"
                                          " !!document.getElementById('noVNC_status')")
            except DriverError:
                return False  # the old document went away during the call
        wait_until(self.timeout, f"the page {self.url} to load", loaded)
        # The page asks for the password once the server has asked for it.
        def asked():
            s = self.state()
            if s["connected"]:
                raise DriverError("the page connected without asking for a password")
            return s["asks"]
        wait_until(self.timeout, "the page to ask for the password", asked)
        # The dialog fades in: its field takes the focus once it shows.
        focus = ("(() => { const f = document.getElementById('noVNC_password_input');"
                 " f.focus(); return document.activeElement === f; })()")
        wait_until(self.timeout, "the password field to take the focus",
                   lambda: self.page.evaluate(focus))
        self.page.call("Input.insertText", text=password)
        typed = "document.getElementById('noVNC_password_input').value.length"
        if self.page.evaluate(typed) != len(password):
            raise DriverError("the password did not reach the page's password field")
        self.page.evaluate("document.getElementById('noVNC_credentials_button').click()")

    def connect(self):
        self.open_and_log_in()

        def drawn():
            s = self.state()
            if not s["connected"] and not s["connecting"] and not s["asks"]:
                raise DriverError(f"the page did not connect: \"{s['status']}\"")
            return s["connected"] and s["width"] > 0 and s
        s = wait_until(self.timeout, "noVNC_connected", drawn)
        return f"connected {s['width']} {s['height']}"

    def refused(self):
        self.open_and_log_in()

        def ended():
            s = self.state()
            if s["connected"]:
                raise DriverError("the page connected with this password")
            return not s["connecting"] and not s["asks"] and s
        s = wait_until(self.timeout, "the page to be turned down", ended)
        # A refusal stays one: the page does not connect a moment later.
        time.sleep(1)
        if self.state()["connected"]:
            raise DriverError("the page connected after it had been turned down")
        return "refused " + " ".join(s["status"].split())

    def layout(self):
        layout = self.page.evaluate(LAYOUT_JS)
        if not layout or layout[0] == 0:
            raise DriverError("the page shows no remote screen")
        return layout

    def to_page(self, x, y):
        fb_w, fb_h, left, top, width, height = self.layout()[:6]
        if not (0 <= x < fb_w and 0 <= y < fb_h):
            raise DriverError(f"{x},{y} is outside the remote screen {fb_w}x{fb_h}")
        return left + (x + 0.5) * width / fb_w, top + (y + 0.5) * height / fb_h

    def mouse(self, kind, x, y, button="none", buttons=0):
        self.page.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button=button,
                       buttons=buttons, clickCount=1 if kind != "mouseMoved" else 0)
        self.pointer = (x, y)

    def move(self, x, y):
        px, py = self.to_page(x, y)
        self.mouse("mouseMoved", px, py)
        return "moved"

    def click(self, x, y, button="left"):
        px, py = self.to_page(x, y)
        mask = button_mask(button)
        self.mouse("mouseMoved", px, py)
        self.mouse("mousePressed", px, py, button, mask)
        time.sleep(0.05)
        self.mouse("mouseReleased", px, py, button, 0)
        return "clicked"

    def drag(self, x0, y0, x1, y1, button="left"):
        mask = button_mask(button)
        start, end = self.to_page(x0, y0), self.to_page(x1, y1)
        self.mouse("mouseMoved", *start)
        self.mouse("mousePressed", *start, button, mask)
        steps = 12
        for i in range(1, steps + 1):
            time.sleep(0.03)
            self.mouse("mouseMoved", start[0] + (end[0] - start[0]) * i / steps,
                       start[1] + (end[1] - start[1]) * i / steps, button, mask)
        time.sleep(0.05)
        self.mouse("mouseReleased", *end, button, 0)
        return "dragged"

    def touch(self, kind, points):
        self.page.call("Input.dispatchTouchEvent", type=kind,
                       touchPoints=[dict(x=x, y=y) for x, y in points])

    def tap(self, x, y):
        point = self.to_page(x, y)
        self.touch("touchStart", [point])
        time.sleep(0.05)
        self.touch("touchEnd", [])
        return "tapped"

    def touch_drag(self, x0, y0, x1, y1):
        start, end = self.to_page(x0, y0), self.to_page(x1, y1)
        self.touch("touchStart", [start])
        steps = 12
        for i in range(1, steps + 1):
            time.sleep(0.03)
            self.touch("touchMove", [(start[0] + (end[0] - start[0]) * i / steps,
                                      start[1] + (end[1] - start[1]) * i / steps)])
        time.sleep(0.05)
        self.touch("touchEnd", [])
        return "touch-dragged"

    def key(self, name):
        if name in KEYS:
            key, code, vk = KEYS[name]
            text = "\r" if name == "Enter" else ""
        elif len(name) == 1:
            key, text = name, name
            code = ("Key" + name.upper()) if name.isalpha() else ""
            vk = ord(name.upper())
        else:
            raise DriverError(f"unknown key '{name}'")
        common = dict(key=key, code=code, windowsVirtualKeyCode=vk, nativeVirtualKeyCode=vk)
        self.page.call("Input.dispatchKeyEvent", type="keyDown", text=text, **common)
        time.sleep(0.03)
        self.page.call("Input.dispatchKeyEvent", type="keyUp", **common)
        return "key"

    def screenshot(self, path):
        fb_w, fb_h, left, top, width, height = self.layout()[:6]
        shot = self.page.call("Page.captureScreenshot", format="png", clip=dict(
            x=left, y=top, width=width, height=height, scale=fb_w / width))
        write_png(path, shot["data"])
        return f"screenshot {path}"

    def page_screenshot(self, path):
        write_png(path, self.page.call("Page.captureScreenshot", format="png")["data"])
        return f"screenshot {path}"

    def wait_disconnected(self):
        wait_until(self.timeout, "the page to lose its connection",
                   lambda: not self.state()["connected"])
        return "disconnected"

    def run(self, line):
        words = line.split()
        if not words:
            raise DriverError("empty command")
        name, rest = words[0], words[1:]

        def numbers(count, optional_button=False):
            if len(rest) not in ((count, count + 1) if optional_button else (count,)):
                raise DriverError(f"{name} takes {count} numbers"
                                  + (" and a button" if optional_button else ""))
            try:
                values = [float(v) for v in rest[:count]]
            except ValueError:
                raise DriverError(f"{name}: not a number in {' '.join(rest[:count])}")
            return values + rest[count:]

        def one_path():
            if len(rest) != 1:
                raise DriverError(f"{name} takes one path")
            return rest[0]

        if name == "connect" and not rest:
            return self.connect()
        if name == "refused" and not rest:
            return self.refused()
        if name == "state" and not rest:
            return "connected" if self.state()["connected"] else "disconnected"
        if name == "wait-disconnected" and not rest:
            return self.wait_disconnected()
        if name == "layout" and not rest:
            return " ".join(f"{v:g}" for v in self.layout())
        if name == "screenshot":
            return self.screenshot(one_path())
        if name == "page-screenshot":
            return self.page_screenshot(one_path())
        if name == "click":
            return self.click(*numbers(2, True))
        if name == "drag":
            return self.drag(*numbers(4, True))
        if name == "move":
            return self.move(*numbers(2))
        if name == "tap":
            return self.tap(*numbers(2))
        if name == "touch-drag":
            return self.touch_drag(*numbers(4))
        if name == "key" and len(rest) == 1:
            return self.key(rest[0])
        raise DriverError(f"unknown command or wrong arguments: {line.strip()}")


def button_mask(button):
    if button not in BUTTONS:
        raise DriverError(f"unknown button '{button}' (left, middle, right)")
    return BUTTONS[button]


def write_png(path, data):
    with open(path, "wb") as f:
        f.write(base64.b64decode(data))


def size(text):
    try:
        width, height = (int(v) for v in text.lower().split("x"))
    except ValueError:
        raise argparse.ArgumentTypeError(f"'{text}' is not WxH")
    if not (100 <= width <= 8000 and 100 <= height <= 8000):
        raise argparse.ArgumentTypeError(f"'{text}' is out of 100x100..8000x8000")
    return width, height


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--url", required=True)
    parser.add_argument("--password-file", required=True)
    parser.add_argument("--viewport", type=size, default=(1280, 720),
                        help="the page's size in CSS pixels, WxH (1280x720)")
    parser.add_argument("--touch", action="store_true",
                        help="a phone's page: a touch screen, a mobile viewport")
    parser.add_argument("--timeout", type=float, default=30,
                        help="longest wait of any command, in seconds (30)")
    parser.add_argument("--chromium", default="chromium")
    parser.add_argument("commands", nargs="*")
    args = parser.parse_args()

    # SIGTERM ends the driver as the end of input does: chromium with it.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    try:
        driver = Driver(args)
    except (DriverError, OSError, websocket.WebSocketException) as e:
        print(f"error {e}", flush=True)
        print(f"browser_driver: {e}", file=sys.stderr)
        return 1
    try:
        lines = args.commands or sys.stdin
        for line in lines:
            if line.strip() == "quit":
                break
            try:
                reply = driver.run(line)
            except (DriverError, websocket.WebSocketException, OSError) as e:
                print(f"error {e}", flush=True)
                print(f"browser_driver: {line.strip()}: {e}", file=sys.stderr)
                return 1
            print(f"ok {reply}", flush=True)
        return 0
    finally:
        driver.close()


if __name__ == "__main__":
    sys.exit(main())
