#!/bin/sh
# Runs a command inside a private D-Bus session with an unlocked keyring of its own, in a
# scratch home, so that tests reach a real Secret Service and never the user's own keyring.
# Exits 77 (skipped) where dbus-run-session or gnome-keyring-daemon is missing.
command -v dbus-run-session >/dev/null 2>&1 && command -v gnome-keyring-daemon >/dev/null 2>&1 || exit 77
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" \
       XDG_RUNTIME_DIR="$scratch/run" TIDEWELL_TEST_KEYRING=1
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# The daemon runs in the foreground of this script, so that it ends with the command.
dbus-run-session -- sh -c '
  printf tidewell | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  daemon=$!
  tries=0
  until dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
          string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; do
    tries=$((tries + 1))
    [ $tries -gt 100 ] && { echo "with_keyring: the keyring did not start" >&2; kill $daemon; exit 1; }
    sleep 0.05
  done
  "$@"
  status=$?
  kill $daemon
  exit $status' with-keyring "$@"
