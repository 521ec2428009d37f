#!/usr/bin/python3
"""End to end: the real tidewell under a virtual X server, driven by real X input.

It starts the program, dismisses the splash with a key, connects through the Connect dialog to
a pyftpdlib server on loopback (with a profile prepared here), opens a local directory in the
upper region by typing its path into the path bar (Ctrl+L), checks the window title, copies the first file of the upper list with F5 into the lower (remote)
region's root, where an old file of that name opens the conflict dialog, answered with Return
(Overwrite); then drags a file from the upper file list onto the lower tree, answers the
conflict dialog again, and checks that both files arrived byte for byte.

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
    # The first row of the list, and an old file of its name where F5 puts it.
    first = os.urandom(70000)
    with open(os.path.join(local, "a-first.bin"), "wb") as f:
        f.write(first)
    os.makedirs(served)
    with open(os.path.join(served, "a-first.bin"), "wb") as f:
        f.write(b"old")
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
    # The window names what each region shows.
    title = desktop.title()
    if title != "E2E \u2014 Local Machine \u2014 Tidewell":
        print("FAILED: the window title is %r" % title)
        return 1
    print("ok: the title names both regions: %s" % title)

    # F5: the lower tree's root chosen as the target (F6 moves the focus from pane to pane),
    # then the first row of the upper list.
    # (Down and then Home: Home alone on the current row moves nothing and selects nothing.)
    desktop.xdo("key", "F6", "F6")
    time.sleep(0.5)
    desktop.xdo("key", "Down", "Home")
    time.sleep(0.5)
    desktop.xdo("key", "shift+F6")
    time.sleep(0.5)
    desktop.xdo("key", "Down", "Home")
    time.sleep(0.5)
    desktop.xdo("key", "F5")
    desktop.answer("^File Exists$", "Return", "the conflict dialog of the F5 copy")  # Overwrite

    def replaced():
        path = os.path.join(served, "a-first.bin")
        return os.path.getsize(path) == len(first) and not os.path.exists(path + ".tidewell-part")

    wait_for(replaced, 30, "the F5 copy on the server")
    with open(os.path.join(served, "a-first.bin"), "rb") as f:
        if f.read() != first:
            print("FAILED: the file copied with F5 differs")
            return 1
    print("ok: a-first.bin copied with F5 over the old file")

    # The transfer queue showed itself under the regions: hidden again (View, Transfer Queue),
    # the lower tree is where it was.
    desktop.xdo("windowfocus", "--sync", desktop.main_window)
    desktop.xdo("key", "alt+v")
    time.sleep(0.5)
    desktop.xdo("key", "q")
    time.sleep(0.5)

    # Drag from the upper file list onto the lower (remote) tree.
    x, y, width, height = desktop.geometry()
    # In the last column (Modified): a click on a selected row's name would start renaming it.
    start = (x + width - 60, y + 70 + (height - 100) // 4)
    target = (x + width // 4, y + 70 + (height - 100) * 3 // 4)
    desktop.drag(start, target)

    question = wait_for(lambda: desktop.window("^File Exists$"), 20, "the conflict dialog")
    time.sleep(0.3)
    desktop.xdo("windowfocus", "--sync", question)
    desktop.xdo("key", "Return")  # Overwrite

    def arrived():
        # The new file, once it has its full size (it is being written meanwhile).
        for directory in sorted(d for d in os.listdir(served) if d.startswith("dir")):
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
