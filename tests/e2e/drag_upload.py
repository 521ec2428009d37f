#!/usr/bin/python3
"""End to end: the real tidewell under a virtual X server, driven by real X input.

It starts the program, dismisses the splash with a key, connects through the Connect dialog to
a pyftpdlib server on loopback (with a profile prepared here), opens a local directory in the
upper tree by typing, drags a file from the upper file list onto the lower (remote) tree,
answers the overwrite question, and checks that the file arrived byte for byte.

Usage: drag_upload.py BUILD_DIR SOURCE_DIR. Exits 77 (skipped) without Xvfb or xdotool.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIPPED = 77


def wait_for(condition, seconds, what):
    deadline = time.time() + seconds
    while time.time() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    raise RuntimeError("timed out waiting for " + what)


def main():
    build, source = sys.argv[1], sys.argv[2]
    for tool in ("Xvfb", "xdotool"):
        if shutil.which(tool) is None:
            print("skipped: %s is not installed" % tool)
            return SKIPPED

    work = tempfile.mkdtemp(prefix="tidewell-e2e-")
    processes = []
    try:
        # The program's profile file lives beside it: a copy of the program keeps this test's own.
        shutil.copy(os.path.join(build, "tidewell"), work)
        served = os.path.join(work, "served", "incoming")
        local = os.path.join(work, "local")
        os.makedirs(local)
        names = ["file%02d.bin" % i for i in range(30)]
        for i, name in enumerate(names):
            with open(os.path.join(local, name), "wb") as f:
                f.write(os.urandom(50000 + i))
        # Many directories on the server, each with old files of the same names: wherever the
        # pointer lets go over the remote tree there is a directory, and the question comes.
        for d in range(40):
            directory = os.path.join(served, "dir%02d" % d)
            os.makedirs(directory)
            for name in names:
                with open(os.path.join(directory, name), "wb") as f:
                    f.write(b"old")

        server = subprocess.Popen(["/usr/bin/python3", os.path.join(source, "scripts", "ftp_server.py"),
                                   "--root", os.path.join(work, "served")], stdout=subprocess.PIPE, text=True)
        processes.append(server)
        port = int(server.stdout.readline())
        subprocess.run([os.path.join(build, "tidewell-cli"), "ensure-profile", "--profiles",
                        os.path.join(work, "profile.orv"), "E2E",
                        "ftp://tester:secret@127.0.0.1:%d/incoming" % port], check=True)
        config = os.path.join(work, "config", "tidewell")
        os.makedirs(config)
        with open(os.path.join(config, "values.txt"), "w") as f:
            f.write('[Software\\Orvane Inc\\Tidewell\\Setting\\]\n"Profile Name2" = string:"E2E\\0"\n')

        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x900x24", "-nolisten", "tcp"],
                                pass_fds=[write_end], stderr=subprocess.DEVNULL)
        processes.append(xvfb)
        os.close(write_end)
        display = ":" + os.read(read_end, 16).decode().strip()
        env = dict(os.environ, DISPLAY=display, XDG_CONFIG_HOME=os.path.join(work, "config"), QT_QPA_PLATFORM="xcb")

        def xdo(*args, check=True):
            return subprocess.run(["xdotool"] + list(args), env=env, capture_output=True, text=True, check=check).stdout

        def window(title):
            found = xdo("search", "--onlyvisible", "--name", title, check=False).split()
            return found[0] if found else None

        program = subprocess.Popen([os.path.join(work, "tidewell")], cwd=work, env=env)
        processes.append(program)

        main_window = wait_for(lambda: window("^ - Tidewell$"), 20, "the main window")
        time.sleep(1.0)
        xdo("windowfocus", "--sync", main_window)
        xdo("key", "Escape")  # ends the splash; the key does nothing else

        dialog = wait_for(lambda: window("^Connect to Host$"), 20, "the Connect dialog")
        time.sleep(0.5)
        xdo("windowfocus", "--sync", dialog)
        xdo("key", "Return")  # the remembered profile is selected: connect
        wait_for(lambda: window("^Connect to Host$") is None, 20, "the Connect dialog to close")
        time.sleep(1.0)

        # The upper tree, then down to the local directory by typing its names.
        xdo("windowfocus", "--sync", main_window)
        xdo("key", "shift+F6")
        time.sleep(0.3)
        for part in local.strip("/").split("/"):
            xdo("type", "--delay", "40", part)
            time.sleep(0.7)
            xdo("key", "Right")
            time.sleep(0.7)

        # Drag from the upper file list onto the lower (remote) tree.
        geometry = dict(line.split("=") for line in xdo("getwindowgeometry", "--shell", main_window).split())
        x, y, width, height = (int(geometry[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
        start = (x + width * 3 // 4 - 60, y + 70 + (height - 100) // 4)
        target = (x + width // 4, y + 70 + (height - 100) * 3 // 4)
        xdo("mousemove", "--sync", str(start[0]), str(start[1]))
        xdo("click", "1")
        time.sleep(0.4)
        xdo("mousedown", "1")
        time.sleep(0.1)
        for step in range(1, 9):
            xdo("mousemove", "--sync", str(start[0] - 4 * step), str(start[1] + 4 * step))
            time.sleep(0.05)
        xdo("mousemove", "--sync", str(target[0]), str(target[1]))
        time.sleep(0.2)
        xdo("mousemove", "--sync", str(target[0] + 3), str(target[1] + 3))
        time.sleep(0.2)
        xdo("mouseup", "1")

        question = wait_for(lambda: window("^Tidewell$"), 20, "the overwrite question")
        time.sleep(0.3)
        xdo("windowfocus", "--sync", question)
        xdo("key", "Return")  # Yes

        def arrived():
            # The new file, once it has its full size (it is being written meanwhile).
            for directory in sorted(os.listdir(served)):
                for name in names:
                    path = os.path.join(served, directory, name)
                    size = os.path.getsize(path)
                    if size != len(b"old") and size == os.path.getsize(os.path.join(local, name)):
                        time.sleep(0.5)
                        with open(path, "rb") as f:
                            return path, name, f.read()
            return None

        path, name, content = wait_for(arrived, 30, "the file on the server")
        with open(os.path.join(local, name), "rb") as f:
            expected = f.read()
        if content != expected:
            print("FAILED: %s differs from the local %s" % (path, name))
            return 1
        print("ok: %s arrived at %s byte for byte" % (name, path))
        return 0
    finally:
        for process in reversed(processes):
            process.terminate()
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
