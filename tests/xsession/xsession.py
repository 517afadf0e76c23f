"""Drives Quavermont in a real X server: Xvfb, the openbox window manager and xdotool.

    with XSession() as x:
        x.start_program(["score.zav"])
        win = x.wait_for_window("Quavermont")
        x.click(win, 300, 200)
        x.key("Up")
        x.screenshot("shot.png")

Every process the session starts runs in a process group of its own and is killed when the session
ends, whatever happened inside the `with` block (an exception, a failed check, SIGTERM from ctest).
The program runs with a private HOME, configuration, data, runtime and temporary folder, holding
settings that answer the first-run questions, so runs never meet each other or the user's files.

Waits are on conditions (a window shown, a log line written, a file saved) with generous upper
bounds; none is a fixed pause except the short settle after synthetic input.
"""

import ctypes
import ctypes.util
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SCREEN_WIDTH = 1600
SCREEN_HEIGHT = 1000
SCREEN_DEPTH = 24

# Upper bounds: a loaded CI machine may be slow, but a wait that cannot succeed must still end.
DEFAULT_TIMEOUT = 90.0
POLL_INTERVAL = 0.1

REPO_ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))

# The settings a new user's first start would ask for: language, and the questions that are
# shown once; the start-up and open measurements seed the same file.
with open(os.path.join(REPO_ROOT, "tools", "common", "seeded-settings.ini"), encoding="utf-8") as seeded:
    SEEDED_SETTINGS = seeded.read()

DEFAULT_PROGRAM = os.path.join(REPO_ROOT, "build", "release", "app", "quavermont")

# The sessions click at fixed places and read fields from the screen, so the program must lay its
# windows out the same whatever text fonts the machine carries: the generic families the toolkit
# asks for resolve to DejaVu first (named families resolve as usual). The rules come before the
# system configuration, while a generic name is still the first family asked for.
_GENERIC_FAMILIES = (("sans-serif", "DejaVu Sans"), ("Sans Serif", "DejaVu Sans"),
                     ("sans", "DejaVu Sans"), ("serif", "DejaVu Serif"), ("Serif", "DejaVu Serif"),
                     ("monospace", "DejaVu Sans Mono"), ("Monospace", "DejaVu Sans Mono"))
SESSION_FONTS_CONF = """<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
%s  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
</fontconfig>
""" % "".join("""  <match target="pattern">
    <test qual="first" name="family" compare="eq" ignore-blanks="true"><string>%s</string></test>
    <edit name="family" mode="prepend_first" binding="strong"><string>%s</string></edit>
  </match>
""" % pair for pair in _GENERIC_FAMILIES)


class XSessionError(RuntimeError):
    pass


def wait_until(predicate, what, timeout=DEFAULT_TIMEOUT, interval=POLL_INTERVAL):
    """Calls predicate until it returns a true value, which is returned; raises after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise XSessionError("timed out after %.0f s waiting for %s" % (timeout, what))
        time.sleep(interval)


class XSession:
    def __init__(self, program=None, width=SCREEN_WIDTH, height=SCREEN_HEIGHT, depth=SCREEN_DEPTH,
                 keep_home=False, settings=SEEDED_SETTINGS):
        self.program = program or os.environ.get("QM_PROGRAM") or DEFAULT_PROGRAM
        self.size = (width, height, depth)
        self.keep_home = keep_home
        self.settings = settings
        self.home = None
        self.display = None
        self.log_path = None
        self._processes = []  # (name, Popen), killed in reverse order
        self._program = None
        self._program_output = None
        self._old_handlers = {}

    # --- Life cycle -------------------------------------------------------------------------------

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, exc_type, exc, tb):
        self.stop()
        return False

    def start(self):
        for tool in ("Xvfb", "openbox", "xdotool", "xprop", "import"):
            if not shutil.which(tool):
                raise XSessionError("%s is not installed" % tool)
        for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            self._old_handlers[signum] = signal.signal(signum, self._on_signal)
        self.home = tempfile.mkdtemp(prefix="qm-xsession-")
        for sub in ("config/Tirvane", "data", "runtime", "tmp"):
            os.makedirs(os.path.join(self.home, sub), mode=0o700, exist_ok=True)
        os.chmod(os.path.join(self.home, "runtime"), 0o700)
        if self.settings is not None:
            with open(os.path.join(self.home, "config", "Tirvane", "Quavermont.ini"), "w") as f:
                f.write(self.settings)
        self.log_path = os.path.join(self.home, "quavermont.log")
        with open(os.path.join(self.home, "fonts.conf"), "w") as f:
            f.write(SESSION_FONTS_CONF)
        self._start_xvfb()
        self._start_window_manager()

    def stop(self):
        """Ends the program, the window manager and the X server; safe to call more than once."""
        for name, process in reversed(self._processes):
            _kill_group(process)
        self._processes = []
        self._program = None
        if self._program_output:
            self._program_output.close()
            self._program_output = None
        for signum, handler in self._old_handlers.items():
            signal.signal(signum, handler)
        self._old_handlers = {}
        if self.home and not self.keep_home:
            shutil.rmtree(self.home, ignore_errors=True)
            self.home = None

    def _on_signal(self, signum, frame):
        self.stop()
        sys.exit(128 + signum)

    def _spawn(self, name, args, env=None, **kwargs):
        process = subprocess.Popen(args, env=env or self.env(), start_new_session=True,
                                   stdin=subprocess.DEVNULL, **kwargs)
        self._processes.append((name, process))
        return process

    def env(self):
        env = dict(os.environ)
        env.update({
            "DISPLAY": self.display or "",
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
            "XDG_DATA_HOME": os.path.join(self.home, "data"),
            "XDG_RUNTIME_DIR": os.path.join(self.home, "runtime"),
            # The single-instance socket lives in the temporary folder: a private one keeps a
            # file from being handed to another session's program.
            "TMPDIR": os.path.join(self.home, "tmp"),
            "QT_QPA_PLATFORM": "xcb",
            "FONTCONFIG_FILE": os.path.join(self.home, "fonts.conf"),
            "NO_AT_BRIDGE": "1",
        })
        for name in ("QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
                     "SESSION_MANAGER", "DBUS_SESSION_BUS_ADDRESS"):
            env.pop(name, None)
        return env

    def _start_xvfb(self):
        width, height, depth = self.size
        read_fd, write_fd = os.pipe()
        try:
            # -displayfd: the server picks a free display and writes its number once it listens.
            self._spawn("Xvfb", ["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
                                 "%dx%dx%d" % (width, height, depth), "-nolisten", "tcp",
                                 "-noreset", "+extension", "RANDR"],
                        env=dict(os.environ), pass_fds=(write_fd,),
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(write_fd)
            write_fd = -1
            number = b""
            deadline = time.monotonic() + DEFAULT_TIMEOUT
            while not number.endswith(b"\n"):
                if time.monotonic() > deadline:
                    raise XSessionError("Xvfb did not report a display")
                chunk = os.read(read_fd, 16)
                if not chunk:
                    raise XSessionError("Xvfb ended before it reported a display")
                number += chunk
            self.display = ":" + number.decode().strip()
        finally:
            os.close(read_fd)
            if write_fd >= 0:
                os.close(write_fd)

    def _start_window_manager(self):
        self._spawn("openbox", ["openbox", "--sm-disable"],
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(lambda: "window id #" in self._run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                                     check=False),
                   "the window manager")

    # --- The program --------------------------------------------------------------------------------

    def start_program(self, arguments=(), extra_env=None, verbose=1):
        """Starts the program with the given arguments (files to open); returns the process."""
        if self._program and self._program.poll() is None:
            raise XSessionError("the program is running already")
        if not os.access(self.program, os.X_OK):
            raise XSessionError("no program at %s" % self.program)
        env = self.env()
        if extra_env:
            env.update(extra_env)
        # The program opens a file only when it is the first argument.
        args = [self.program] + list(arguments) + ["--log-file=%s" % self.log_path, "--v=%d" % verbose]
        if self._program_output:
            self._program_output.close()
        self._program_output = open(os.path.join(self.home, "program-output.txt"), "ab")
        self._program = self._spawn("quavermont", args, env=env,
                                    stdout=self._program_output, stderr=subprocess.STDOUT)
        return self._program

    def program_running(self):
        return self._program is not None and self._program.poll() is None

    def wait_for_program_end(self, timeout=DEFAULT_TIMEOUT):
        wait_until(lambda: not self.program_running(), "the program to end", timeout)
        return self._program.returncode if self._program else None

    def log_text(self):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def wait_for_log(self, text, timeout=DEFAULT_TIMEOUT, after=0):
        """Waits until the program's log holds text at or beyond offset after; returns its end."""
        def found():
            if not self.program_running():
                raise XSessionError("the program ended while waiting for %r in its log" % text)
            at = self.log_text().find(text, after)
            return at + len(text) if at >= 0 else None
        return wait_until(found, "%r in the program's log" % text, timeout)

    def wait_for_idle(self, timeout=DEFAULT_TIMEOUT):
        """Waits for the program's start-up to finish (it logs this at verbose level 1)."""
        return self.wait_for_log("Start-up finished", timeout)

    # --- Windows --------------------------------------------------------------------------------------

    def _run(self, args, check=True, input_text=None):
        result = subprocess.run(args, env=self.env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                input=input_text, text=True)
        if check and result.returncode != 0:
            raise XSessionError("%s failed (%d): %s" % (" ".join(args), result.returncode,
                                                        result.stderr.strip()))
        return result.stdout

    def find_windows(self, name, only_visible=True):
        args = ["xdotool", "search"]
        if only_visible:
            args.append("--onlyvisible")
        args += ["--name", name]
        return [int(w) for w in self._run(args, check=False).split()]

    def new_box(self, before, timeout=60):
        """The window that appears beside the ones before, or None. The newest is the box: a window
        the program made long before may show at the same moment."""
        try:
            wait_until(lambda: set(self.find_windows(".")) - before, "a message box", timeout=timeout)
        except XSessionError:
            return None
        return max(set(self.find_windows(".")) - before, default=None)

    def wait_for_window(self, name, timeout=DEFAULT_TIMEOUT):
        """Waits for a visible window whose title matches the regular expression name."""
        def found():
            if self._program is not None and not self.program_running():
                raise XSessionError("the program ended while waiting for a window %r" % name)
            windows = self.find_windows(name)
            return windows[-1] if windows else None
        return wait_until(found, "a window named %r" % name, timeout)

    def wait_for_no_window(self, name, timeout=DEFAULT_TIMEOUT):
        wait_until(lambda: not self.find_windows(name), "no window named %r" % name, timeout)

    def window_name(self, window):
        return self._run(["xdotool", "getwindowname", str(window)], check=False).strip()

    def active_window(self):
        out = self._run(["xdotool", "getactivewindow"], check=False).strip()
        return int(out) if out else None

    def geometry(self, window):
        """The window's inside on the screen: (x, y, width, height)."""
        out = self._run(["xwininfo", "-id", str(window)])
        values = {}
        for key, label in (("x", "Absolute upper-left X"), ("y", "Absolute upper-left Y"),
                           ("width", "Width"), ("height", "Height")):
            match = re.search(r"^\s*%s:\s*(-?\d+)" % re.escape(label), out, re.M)
            if not match:
                raise XSessionError("no %s in xwininfo's answer" % label)
            values[key] = int(match.group(1))
        return values["x"], values["y"], values["width"], values["height"]

    def activate(self, window):
        self._run(["xdotool", "windowactivate", "--sync", str(window)], check=False)
        wait_until(lambda: self.active_window() == window, "window %d to be active" % window)

    def maximize(self, window):
        self._run(["wmctrl", "-i", "-r", hex(window), "-b", "add,maximized_vert,maximized_horz"]
                  if shutil.which("wmctrl") else
                  ["xdotool", "windowsize", str(window), "100%", "100%"], check=False)

    # --- Input -------------------------------------------------------------------------------------

    def to_screen(self, window, x, y):
        wx, wy, _, _ = self.geometry(window)
        return wx + int(x), wy + int(y)

    def move(self, window, x, y):
        sx, sy = self.to_screen(window, x, y)
        self._run(["xdotool", "mousemove", "--sync", str(sx), str(sy)])

    def _with_modifiers(self, modifiers, action):
        for modifier in modifiers:
            self._run(["xdotool", "keydown", modifier])
        try:
            action()
        finally:
            for modifier in reversed(modifiers):
                self._run(["xdotool", "keyup", modifier])

    def click(self, window, x, y, button=1, modifiers=(), repeat=1):
        """Clicks at (x, y) inside window; modifiers are key names such as "ctrl" or "shift"."""
        self.move(window, x, y)
        self._with_modifiers(modifiers, lambda: self._run(
            ["xdotool", "click", "--repeat", str(repeat), "--delay", "60", str(button)]))
        self.settle()

    def double_click(self, window, x, y, button=1, modifiers=()):
        self.click(window, x, y, button, modifiers, repeat=2)

    def right_click(self, window, x, y, modifiers=()):
        self.click(window, x, y, 3, modifiers)

    def drag(self, window, start, end, button=1, modifiers=(), steps=8):
        """Presses at start, moves to end in steps and releases there (window coordinates)."""
        self.move(window, *start)

        def gesture():
            self._run(["xdotool", "mousedown", str(button)])
            try:
                for i in range(1, steps + 1):
                    self.move(window, start[0] + (end[0] - start[0]) * i / steps,
                              start[1] + (end[1] - start[1]) * i / steps)
            finally:
                self._run(["xdotool", "mouseup", str(button)])
        self._with_modifiers(modifiers, gesture)
        self.settle()

    def key(self, *keys):
        """Presses key combinations in turn, as xdotool names them: "Up", "ctrl+z", "Delete"."""
        for combination in keys:
            self._run(["xdotool", "key", "--delay", "40", combination])
        self.settle()

    def type_text(self, text):
        self._run(["xdotool", "type", "--delay", "40", text])
        self.settle()

    def settle(self):
        """Lets the program take in the input just sent: waits until it answers the X server."""
        # A round trip through the server orders our input before anything asked afterwards; the
        # short pause lets the program's event loop handle it.
        self._run(["xdotool", "getmouselocation"], check=False)
        time.sleep(0.25)

    # --- Pictures ------------------------------------------------------------------------------------

    def screenshot(self, path, window=None):
        """Writes the screen, or the inside of window, to a PNG file; returns the path."""
        self._run(["import", "-window", "root", path])
        if window is not None:
            x, y, width, height = self.geometry(window)
            from PIL import Image
            with Image.open(path) as image:
                image.crop((x, y, x + width, y + height)).save(path)
        return path

    def save_failure_screenshot(self, folder):
        """Keeps the screen as folder/failure.png when a session fails; nothing without a folder."""
        if folder:
            os.makedirs(folder, exist_ok=True)
            self.screenshot(os.path.join(folder, "failure.png"))

    def image(self, window=None):
        """The screen, or the inside of window, as a PIL image in RGB."""
        from PIL import Image
        path = os.path.join(self.home, "grab.png")
        self.screenshot(path, window)
        with Image.open(path) as image:
            return image.convert("RGB")

    def pixel(self, x, y, window=None):
        """The (r, g, b) at (x, y) of the screen, or of window's inside."""
        return self.image(window).getpixel((int(x), int(y)))

    def pointer_cursor(self):
        """The cursor the X server shows for the pointer (through XFixes): its theme name (empty
        for a cursor made from a picture), its size and a digest of its pixels."""
        x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        xfixes = ctypes.CDLL(ctypes.util.find_library("Xfixes"))
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x11.XFree.argtypes = [ctypes.c_void_p]
        xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(_XFixesCursorImage)
        xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
        connection = x11.XOpenDisplay(self.display.encode())
        if not connection:
            raise XSessionError("cannot connect to display %s" % self.display)
        try:
            found = xfixes.XFixesGetCursorImage(connection)
            if not found:
                raise XSessionError("the X server gives no cursor image")
            image = found.contents
            pixels = bytes(ctypes.cast(image.pixels, ctypes.POINTER(ctypes.c_uint8 * (
                ctypes.sizeof(ctypes.c_ulong) * image.width * image.height))).contents)
            cursor = ((image.name or b"").decode(), (image.width, image.height), hash(pixels))
            x11.XFree(found)
            return cursor
        finally:
            x11.XCloseDisplay(connection)


class _XFixesCursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


def _kill_group(process):
    if process.poll() is not None:
        return
    try:
        os.killpg(process.pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.wait()
