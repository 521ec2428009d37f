#!/usr/bin/python3
"""End to end: a remote region without a connection takes no drop.

It starts the real tidewell under a virtual X server, cancels the Connect dialog, opens a local
directory in the upper tree and drags a file onto the root item of the lower ("Remote Host")
tree: nothing may be written anywhere, least of all in the local root directory. Then it
connects through the Server menu and makes the same drag again, which must now copy the file
to the server: the drag did reach the lower tree the first time too.

Usage: drop_unconnected.py BUILD_DIR SOURCE_DIR. Exits 77 (skipped) without Xvfb or xdotool.
"""
import os
import sys
import time

from desktop import Desktop, prepare_profile, run, start_server, wait_for


def drop_unconnected(build, source, work, processes):
    name = "unconnected-drop-%d.txt" % os.getpid()
    stray = os.path.join("/", name)
    try:
        served = os.path.join(work, "served", "incoming")
        os.makedirs(served)
        with open(os.path.join(served, "already-there.txt"), "w") as f:
            f.write("the root directory check wants an entry\n")
        local = os.path.join(work, "local")
        os.makedirs(local)
        with open(os.path.join(local, name), "w") as f:
            f.write("dropped on a region without a connection\n")

        port = start_server(source, os.path.dirname(served), processes)
        prepare_profile(build, work, port, "/incoming")
        desktop = Desktop(build, work, processes)
        desktop.answer("^Connect to Host$", "Escape", "the Connect dialog")  # cancelled
        desktop.open_local_directory(local)

        # From the file under the upper list's first row onto the lower tree's root item.
        x, y, width, height = desktop.geometry()
        # In the last column (Modified): a click on a selected row's name would start renaming it.
        start = (x + width - 60, y + 70 + 12)
        # Below the menu and toolbar (57 pixels) and above the status bar the regions split evenly;
        # the root item is the first line under the region's path bar (about 30 pixels).
        lower_root = (x + 60, y + 57 + (height - 80) // 2 + 30 + 12)
        desktop.drag(start, lower_root)
        time.sleep(3.0)
        if os.path.exists(stray):
            print("FAILED: the drop on the unconnected region wrote %s" % stray)
            return 1
        if desktop.window("^Tidewell$") or os.listdir(served) != ["already-there.txt"]:
            print("FAILED: the drop on the unconnected region asked something or reached the server")
            return 1

        # Connected, the same drag copies: the first one was a real drop on that tree.
        desktop.xdo("windowfocus", "--sync", desktop.main_window)
        desktop.xdo("key", "alt+s")
        time.sleep(0.5)
        desktop.xdo("key", "c")
        desktop.answer("^Connect to Host$", "Return", "the Connect dialog")
        desktop.drag(start, lower_root)
        wait_for(lambda: os.path.exists(os.path.join(served, name)), 20, "the file on the server after connecting")
        print("ok: nothing was copied without a connection; with one the same drag copied %s" % name)
        return 0
    finally:
        if os.path.exists(stray):
            os.remove(stray)


if __name__ == "__main__":
    sys.exit(run(drop_unconnected))
