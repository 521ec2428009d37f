#!/usr/bin/python3
"""End to end: the real tidewell under a virtual X server, driven by real X input.

It starts the program, dismisses the splash with a key, connects through the Connect dialog to
a pyftpdlib server on loopback (with a profile prepared here), opens a local directory in the
upper tree by typing, drags a file from the upper file list onto the lower (remote) tree,
answers the overwrite question, and checks that the file arrived byte for byte.

Usage: drag_upload.py BUILD_DIR SOURCE_DIR. Exits 77 (skipped) without Xvfb or xdotool.
"""
import os
import sys
import time

from desktop import Desktop, prepare_profile, run, start_server, wait_for


def upload(build, source, work, processes):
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

    port = start_server(source, os.path.join(work, "served"), processes)
    prepare_profile(build, work, port, "/incoming")
    desktop = Desktop(build, work, processes)
    desktop.answer("^Connect to Host$", "Return", "the Connect dialog")  # the remembered profile: connect
    desktop.open_local_directory(local)

    # Drag from the upper file list onto the lower (remote) tree.
    x, y, width, height = desktop.geometry()
    start = (x + width * 3 // 4 - 60, y + 70 + (height - 100) // 4)
    target = (x + width // 4, y + 70 + (height - 100) * 3 // 4)
    desktop.drag(start, target)

    question = wait_for(lambda: desktop.window("^Tidewell$"), 20, "the overwrite question")
    time.sleep(0.3)
    desktop.xdo("windowfocus", "--sync", question)
    desktop.xdo("key", "Return")  # Yes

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


if __name__ == "__main__":
    sys.exit(run(upload))
