"""The real tidewell under a virtual X server, driven by real X input: what the end-to-end
tests share. A Desktop starts Xvfb and the program in a work directory of the test's own (the
program's profile file lives beside it, its settings under work/config)."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIPPED = 77


def missing_tools():
    """The X tools that are not installed; the test skips itself when any is missing."""
    return [tool for tool in ("Xvfb", "xdotool") if shutil.which(tool) is None]


def wait_for(condition, seconds, what):
    deadline = time.time() + seconds
    while time.time() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    raise RuntimeError("timed out waiting for " + what)


def start_server(source, root, processes):
    """A pyftpdlib server on loopback serving root; returns its port."""
    server = subprocess.Popen(["/usr/bin/python3", os.path.join(source, "scripts", "ftp_server.py"), "--root", root],
                              stdout=subprocess.PIPE, text=True)
    processes.append(server)
    return int(server.stdout.readline())


def prepare_profile(build, work, port, root_directory, remembered=True):
    """The profile "E2E" for the server, remembered for the lower region when asked."""
    subprocess.run([os.path.join(build, "tidewell-cli"), "ensure-profile", "--profiles", os.path.join(work, "profile.orv"),
                    "E2E", "ftp://tester:secret@127.0.0.1:%d%s" % (port, root_directory)], check=True)
    config = os.path.join(work, "config", "tidewell")
    os.makedirs(config)
    if remembered:
        with open(os.path.join(config, "values.txt"), "w") as f:
            f.write('[Software\\Orvane Inc\\Tidewell\\Setting\\]\n"Profile Name2" = string:"E2E\\0"\n')


class Desktop:
    def __init__(self, build, work, processes):
        shutil.copy(os.path.join(build, "tidewell"), work)
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x900x24", "-nolisten", "tcp"],
                                pass_fds=[write_end], stderr=subprocess.DEVNULL)
        processes.append(xvfb)
        os.close(write_end)
        display = ":" + os.read(read_end, 16).decode().strip()
        # Settings, trusted certificates and the keyring of the test's own, never the user's.
        self.env = dict(os.environ, DISPLAY=display, XDG_CONFIG_HOME=os.path.join(work, "config"),
                        XDG_DATA_HOME=os.path.join(work, "data"), QT_QPA_PLATFORM="xcb",
                        DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/tidewell-test-bus")
        self.program = subprocess.Popen([os.path.join(work, "tidewell")], cwd=work, env=self.env)
        processes.append(self.program)
        self.main_window = wait_for(lambda: self.window("Local Machine.* Tidewell$"), 20, "the main window")
        time.sleep(1.0)
        self.xdo("windowfocus", "--sync", self.main_window)
        self.xdo("key", "Escape")  # ends the splash; the key does nothing else

    def xdo(self, *args, check=True):
        return subprocess.run(["xdotool"] + list(args), env=self.env, capture_output=True, text=True, check=check).stdout

    def window(self, title):
        found = self.xdo("search", "--onlyvisible", "--name", title, check=False).split()
        return found[0] if found else None

    def answer(self, title, key, what):
        """Waits for the window titled title, gives it key, and waits for it to close."""
        found = wait_for(lambda: self.window(title), 20, what)
        time.sleep(0.5)
        self.xdo("windowfocus", "--sync", found)
        self.xdo("key", key)
        wait_for(lambda: self.window(title) is None, 20, what + " to close")
        time.sleep(1.0)

    def open_local_directory(self, path):
        """Types path into the upper (local) region's path bar (Ctrl+L) and opens it (Return);
        the upper tree then has the focus."""
        self.xdo("windowfocus", "--sync", self.main_window)
        self.xdo("key", "shift+F6")  # the upper tree: Ctrl+L chooses the active region's bar
        time.sleep(0.3)
        self.xdo("key", "ctrl+l")
        time.sleep(0.3)
        self.xdo("type", "--delay", "20", path)
        time.sleep(0.3)
        self.xdo("key", "Escape", "Return")  # Escape closes the completion list, not the bar
        time.sleep(1.0)

    def title(self):
        return self.xdo("getwindowname", self.main_window).strip()

    def geometry(self):
        fields = dict(line.split("=") for line in self.xdo("getwindowgeometry", "--shell", self.main_window).split())
        return tuple(int(fields[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))

    def drag(self, start, target):
        """Presses on start, moves in small steps as a hand would, and lets go on target."""
        self.xdo("mousemove", "--sync", str(start[0]), str(start[1]))
        self.xdo("click", "1")
        time.sleep(0.4)
        self.xdo("mousedown", "1")
        time.sleep(0.1)
        for step in range(1, 9):
            self.xdo("mousemove", "--sync", str(start[0] - 4 * step), str(start[1] + 4 * step))
            time.sleep(0.05)
        self.xdo("mousemove", "--sync", str(target[0]), str(target[1]))
        time.sleep(0.2)
        self.xdo("mousemove", "--sync", str(target[0] + 3), str(target[1] + 3))
        time.sleep(0.2)
        self.xdo("mouseup", "1")


def run(test):
    """Runs test(build, source, work, processes) with BUILD_DIR and SOURCE_DIR from the command
    line, in a work directory of its own; every process it adds to processes is stopped and the
    directory removed afterwards. Returns the exit code: SKIPPED without the X tools."""
    build, source = sys.argv[1], sys.argv[2]
    if missing_tools():
        print("skipped: %s not installed" % ", ".join(missing_tools()))
        return SKIPPED
    work = tempfile.mkdtemp(prefix="tidewell-e2e-")
    processes = []
    try:
        return test(build, source, work, processes)
    finally:
        for process in reversed(processes):
            process.terminate()
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
        shutil.rmtree(work, ignore_errors=True)
