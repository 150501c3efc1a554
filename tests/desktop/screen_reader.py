#!/usr/bin/python3
"""The radio as a screen reader meets it: a real AT-SPI client (pyatspi) reads the accessible
tree of all three windows, walks each window's tab order with the keyboard, and listens to what
the audio engine tells while it connects to a server that is not there.

Run in a private network (the station's address is the default slot table's 127.48.0.1:80),
under dbus-run-session on an X display; the session bus starts the accessibility bus.
Usage: screen_reader.py PROGRAM
"""

import os
import re
import socket
import subprocess
import sys
import tempfile
import threading
import time

import pyatspi
from gi.repository import GLib

PROGRAM = sys.argv[1]
RADIO = "Sonfel－精简友情版 "
VIDEO = "音乐电视台"
ALBUM = "BEYOND之夜－历代专辑"
CHINESE = re.compile(r"[\u4e00-\u9fff]")
MARKUP = re.compile(r"<\s*/?\s*[A-Za-z!][^>]*>")

failures = []
heard = []  # (event type, text) of every name or description change


def fail(message):
    failures.append(message)
    print("FAIL:", message, flush=True)


def pump(seconds, until=lambda: False):
    """Runs the client's event loop until the condition holds or the time is up."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        while context.pending():
            context.iteration(False)
        if until():
            return True
        time.sleep(0.02)
    return until()


def on_change(event):
    # Qt sends the change without the new text: the reader asks the object for it.
    text = event.any_data if isinstance(event.any_data, str) else ""
    try:
        if not text:
            text = event.source.description if "description" in event.type else event.source.name
    except Exception:  # the object may be gone already
        pass
    heard.append((event.type, text or ""))


focused = []


def on_focus(event):
    if event.detail1 == 1:
        try:
            focused.append((event.source.name, event.source.getRoleName()))
        except Exception:  # the object may be gone already
            pass


class Station(threading.Thread):
    """北京音乐台 at its address: the RAM metafile and the stream each answer after a pause (so
    resolving and connecting last), the stream is MP3 in real time, and after a few seconds the
    station goes off the air (the connection drops, new ones are refused)."""

    def __init__(self, mp3):
        super().__init__(daemon=True)
        self.mp3 = mp3
        self.server = socket.create_server(("127.48.0.1", 80))

    def run(self):
        while True:
            try:
                client, _ = self.server.accept()
            except OSError:
                return
            threading.Thread(target=self.answer, args=(client,), daemon=True).start()

    def answer(self, client):
        with client:
            request = client.recv(4096).decode("latin-1")
            time.sleep(1.5)
            if " /script/live.ram " in request:
                body = b"http://127.48.0.1/live.mp3\r\n"
                client.sendall(
                    b"HTTP/1.0 200 OK\r\nContent-Type: audio/x-pn-realaudio\r\n"
                    + b"Content-Length: %d\r\n\r\n" % len(body)
                    + body
                )
                return
            client.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n")
            for offset in range(0, min(len(self.mp3), 16000 * 6), 4000):
                client.sendall(self.mp3[offset : offset + 4000])
                time.sleep(0.25)  # 128 kbit/s
            self.server.close()  # off the air


def tone_mp3():
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "tone.mp3")
        subprocess.run(
            ["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "sine=f=440:d=30",
             "-b:a", "128k", path],
            check=True,
        )
        with open(path, "rb") as file:
            return file.read()


def start_sound_server(folder):
    """A PulseAudio of the test's own with a null sink: the engine needs an output to play."""
    socket_path = os.path.join(folder, "native")
    environment = dict(
        os.environ,
        HOME=folder,
        PULSE_RUNTIME_PATH=os.path.join(folder, "run"),
        PULSE_STATE_PATH=os.path.join(folder, "state"),
    )
    daemon = subprocess.Popen(
        ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
         "--log-level=error", "-L", "module-null-sink sink_name=quiet",
         "-L", f"module-native-protocol-unix auth-anonymous=1 socket={socket_path}"],
        env=environment,
    )
    end = time.monotonic() + 10
    while not os.path.exists(socket_path) and daemon.poll() is None and time.monotonic() < end:
        time.sleep(0.02)
    os.environ["PULSE_SERVER"] = "unix:" + socket_path
    return daemon


def states(accessible):
    return accessible.getState()


def walk(accessible, depth=0):
    yield accessible
    for index in range(accessible.childCount):
        child = accessible.getChildAtIndex(index)
        if child is not None:
            yield from walk(child, depth + 1)


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is None:
            continue
        try:
            for window_index in range(app.childCount):
                window = app.getChildAtIndex(window_index)
                if window is not None and window.name in (RADIO, VIDEO, ALBUM):
                    return app
        except Exception:
            continue
    return None


def window_named(app, caption):
    for index in range(app.childCount):
        window = app.getChildAtIndex(index)
        if window is not None and window.name == caption and states(window).contains(
            pyatspi.STATE_SHOWING
        ):
            return window
    return None


def check_tree(window, caption):
    """Every focusable control has a Chinese name, sliders tell their value with its unit,
    no text is markup, pictures are named or hidden as decoration, menu items have captions."""
    seen_focusable = 0
    for node in walk(window):
        role = node.getRoleName()
        name = node.name or ""
        description = node.description or ""
        state = states(node)
        where = f"{caption}: {role} {name!r}"
        for text in (name, description):
            if MARKUP.search(text):
                fail(f"{where} exposes markup: {text!r}")
        if not state.contains(pyatspi.STATE_SHOWING):
            continue
        if state.contains(pyatspi.STATE_FOCUSABLE) and node.getRole() not in (
            pyatspi.ROLE_MENU_BAR,
            pyatspi.ROLE_FRAME,
        ):
            seen_focusable += 1
            if not CHINESE.search(name):
                fail(f"{where}: a focusable control without a Chinese name")
        if node.getRole() == pyatspi.ROLE_SLIDER and not re.search(r"\d+(%| 秒)", description):
            fail(f"{where}: a slider that does not tell its value: {description!r}")
        if node.getRole() == pyatspi.ROLE_IMAGE and not name:
            fail(f"{where}: an unnamed picture not marked as decoration")
        if node.getRole() in (pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_MENU) and not name.strip():
            fail(f"{where}: a menu item without its caption")
    if seen_focusable == 0:
        fail(f"{caption}: no focusable control found")
    print(f"{caption}: {seen_focusable} focusable controls", flush=True)


def x_window(caption):
    found = subprocess.run(
        ["xdotool", "search", "--onlyvisible", "--name", "^" + re.escape(caption) + "$"],
        capture_output=True,
        text=True,
    ).stdout.split()
    return found[0] if found else None


def check_tab_order(caption, expected_first):
    """Tab from the window's first control round its chain: every stop is a named control."""
    wid = x_window(caption)
    if wid is None:
        fail(f"{caption}: no X window")
        return
    subprocess.run(["xdotool", "windowfocus", "--sync", wid], check=False)
    focused.clear()
    stops = []
    for _ in range(8):
        before = len(focused)
        subprocess.run(["xdotool", "key", "--clearmodifiers", "Tab"], check=False)
        pump(5, lambda: len(focused) > before)
        if len(focused) == before:
            fail(f"{caption}: Tab moved the focus nowhere reported")
            break
        stops.append(focused[-1])
    print(f"{caption}: tab order {stops}", flush=True)
    for name, role in stops:
        if not CHINESE.search(name or ""):
            fail(f"{caption}: the focus reached a {role} without a Chinese name ({name!r})")
    names = [name for name, _ in stops]
    for name in expected_first:
        if name not in names:
            fail(f"{caption}: {name!r} is not in the tab order {names}")


def menu_item(window, path):
    """The menu item reached by captions from the window's menu bar."""
    node = window
    for caption in path:
        match = None
        for candidate in walk(node):
            if candidate is not node and (candidate.name or "") == caption and candidate.getRole() in (
                pyatspi.ROLE_MENU_ITEM,
                pyatspi.ROLE_MENU,
                pyatspi.ROLE_CHECK_MENU_ITEM,
            ):
                match = candidate
                break
        if match is None:
            fail(f"{window.name}: no menu item {caption!r} (path {path})")
            return None
        node = match
    return node


def choose_first(window, menu_caption):
    menu = menu_item(window, [menu_caption])
    if menu is None:
        return False
    for candidate in walk(menu):
        if candidate is not menu and candidate.getRole() == pyatspi.ROLE_MENU_ITEM and candidate.name:
            return choose(menu, [candidate.name])
    fail(f"{window.name}: the menu {menu_caption!r} has no items")
    return False


def choose(window, path):
    item = menu_item(window, path)
    if item is None:
        return False
    action = item.queryAction()
    for index in range(action.nActions):
        if action.getName(index) in ("press", "click", "Press", "activate", "toggle"):
            action.doAction(index)
            return True
    action.doAction(0)
    return True


def main():
    pyatspi.Registry.registerEventListener(on_change, "object:property-change:accessible-name")
    pyatspi.Registry.registerEventListener(
        on_change, "object:property-change:accessible-description"
    )
    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    sound_folder = tempfile.TemporaryDirectory()
    sound = start_sound_server(sound_folder.name)
    environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    environment.pop("QT_QPA_PLATFORM", None)
    radio = subprocess.Popen([PROGRAM], env=environment)
    try:
        app = None

        def found():
            nonlocal app
            app = application()
            return app is not None and window_named(app, RADIO) is not None

        if not pump(30, found):
            fail("the radio window never showed on the accessibility bus")
            return
        radio_window = window_named(app, RADIO)
        check_tree(radio_window, RADIO)
        check_tab_order(RADIO, ["播放", "停止", "音量"])

        # The reader hears the engine connect, play, lose the station and try again.
        heard.clear()
        Station(tone_mp3()).start()
        if choose(radio_window, ["音乐台", "北京音乐台 ★"]):
            for state in ("正在连接", "正在播放", "重新连接"):
                if not pump(30, lambda: any(text.startswith(state) for _, text in heard)):
                    fail(f"the engine's state {state!r} was not told: {heard}")
            print("told:", sorted({text for _, text in heard if text}), flush=True)

        if choose(radio_window, ["友情赠送★ ", VIDEO]):
            if not pump(20, lambda: window_named(app, VIDEO) is not None):
                fail("the video window did not show")
            else:
                check_tree(window_named(app, VIDEO), VIDEO)
                check_tab_order(VIDEO, ["播放", "停止", "静音", "音量"])
                # A channel whose server is not there: the reader hears why it failed.
                heard.clear()
                if choose_first(window_named(app, VIDEO), "日本音乐电视台"):
                    if not pump(30, lambda: any(t == "连接被拒绝" for _, t in heard)):
                        fail(f"the video engine's failure was not told: {heard}")
                choose(window_named(app, VIDEO), ["回到收音机"])
                pump(20, lambda: window_named(app, RADIO) is not None)

        radio_window = window_named(app, RADIO)
        if radio_window and choose(radio_window, ["友情赠送★ ", ALBUM]):
            if not pump(20, lambda: window_named(app, ALBUM) is not None):
                fail("the album window did not show")
            else:
                check_tree(window_named(app, ALBUM), ALBUM)
                check_tab_order(ALBUM, ["播放", "听下一首歌", "听上一首歌"])
    finally:
        radio.terminate()
        try:
            radio.wait(10)
        except subprocess.TimeoutExpired:
            radio.kill()
        sound.terminate()
        sound.wait()


if __name__ == "__main__":
    main()
    if failures:
        print(f"{len(failures)} problem(s)", flush=True)
        sys.exit(1)
    print("PASS", flush=True)
