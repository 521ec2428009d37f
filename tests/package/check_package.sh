#!/usr/bin/env bash
# The Debian package as a user gets it: made from this build by cpack, checked by lintian and by
# the desktop's validators, its dependencies resolved by apt, unpacked into a scratch root, and
# its programs started from there (tidewell offscreen, opening an ftp:// address on a loopback
# server). Fails on the first fault, saying which.
#   check_package.sh BUILD-DIRECTORY SOURCE-DIRECTORY
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)

fail() { echo "package: $*" >&2; exit 1; }
for tool in cpack lintian desktop-file-validate appstreamcli dpkg-deb dpkg-shlibdeps apt-get; do
    command -v "$tool" > /dev/null || fail "$tool is missing (scripts/setup.sh installs it)"
done

work=$(mktemp -d)
server=""
program=""
cleanup() {
    [ -n "$program" ] && kill "$program" 2> /dev/null || true
    [ -n "$server" ] && kill "$server" 2> /dev/null || true
    wait 2> /dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

echo "== cpack"
(cd "$build" && cpack -G DEB -B "$work/out" > "$work/cpack.log") || { cat "$work/cpack.log"; fail "cpack failed"; }
debs=("$work"/out/tidewell_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "not one package made: ${debs[*]}"
deb=${debs[0]}
dpkg-deb --field "$deb" Package Version Depends

echo "== lintian"
if ! lintian --fail-on error,warning "$deb" > "$work/lintian.log" 2>&1; then
    cat "$work/lintian.log"
    fail "lintian reports errors or warnings"
fi

echo "== apt resolves its dependencies"
apt-get install --simulate --no-install-recommends "$deb" > "$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt cannot install it"; }
grep -q '^Inst tidewell ' "$work/apt.log" || { cat "$work/apt.log"; fail "apt would not install tidewell"; }

echo "== unpacked into a scratch root"
root=$work/root
dpkg-deb -x "$deb" "$root"
for file in usr/bin/tidewell usr/bin/tidewell-cli usr/share/man/man1/tidewell.1.gz usr/share/man/man1/tidewell-cli.1.gz \
            usr/share/doc/tidewell/tidewell.html usr/share/doc/tidewell/copyright usr/share/icons/hicolor/scalable/apps/tidewell.svg; do
    [ -f "$root/$file" ] || fail "$file is missing"
done
for size in 16 22 24 32 48 64 128 256; do
    png=$root/usr/share/icons/hicolor/${size}x${size}/apps/tidewell.png
    [ "$(file -b "$png" | grep -o '[0-9]* x [0-9]*')" = "$size x $size" ] || fail "$png is not $size x $size"
done

echo "== desktop entry and metadata"
entries=("$root"/usr/share/applications/*.desktop)
[ ${#entries[@]} -eq 1 ] || fail "not one desktop entry"
desktop-file-validate "${entries[0]}" || fail "desktop-file-validate reports errors"
grep -qx 'MimeType=x-scheme-handler/ftp;.*' "${entries[0]}" || fail "the desktop entry does not open ftp:// links"
grep -qx 'Exec=tidewell %u' "${entries[0]}" || fail "the desktop entry does not hand the link to tidewell"
metainfo=("$root"/usr/share/metainfo/*.metainfo.xml)
[ ${#metainfo[@]} -eq 1 ] || fail "not one metainfo file"
appstreamcli validate --no-net "${metainfo[0]}" || fail "appstreamcli reports errors"
grep -q '<release version="1.2.0"' "${metainfo[0]}" || fail "the metadata has no release 1.2.0"

echo "== the installed programs"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/tidewell-package-bus  # no keyring of the user's
mkdir -p "$HOME"
[ "$("$root/usr/bin/tidewell-cli" --version)" = "tidewell-cli 1.2.0" ] || fail "tidewell-cli --version"
[ "$("$root/usr/bin/tidewell" --version)" = "tidewell 1.2.0" ] || fail "tidewell --version"
"$root/usr/bin/tidewell" --help > "$work/help.txt"
grep -qx "The guide: $root/usr/share/doc/tidewell/tidewell.html" "$work/help.txt" ||
    { cat "$work/help.txt"; fail "the installed tidewell does not find its guide"; }
"$root/usr/bin/tidewell-cli" help cp | grep -q '^usage: tidewell-cli cp' || fail "tidewell-cli help cp"
for page in tidewell tidewell-cli; do
    MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 > /dev/null | (! grep .) ||
        fail "man reports faults in $page(1)"
done

# Offscreen, given an address: the region for remote hosts logs in and lists that directory.
mkdir -p "$work/served/inside"
echo "hello" > "$work/served/inside/file.txt"
/usr/bin/python3 "$source/scripts/ftp_server.py" --root "$work/served" --log-commands > "$work/port" 2> "$work/server.log" &
server=$!
for _ in $(seq 1 50); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(head -n 1 "$work/port")
[ -n "$port" ] || fail "the FTP server did not start"
QT_QPA_PLATFORM=offscreen "$root/usr/bin/tidewell" "ftp://tester:secret@127.0.0.1:$port/inside" > "$work/tidewell.log" 2>&1 &
program=$!
listed=no
for _ in $(seq 1 200); do
    if sed -n '/<- CWD \/inside/,$p' "$work/server.log" | grep -q -- '-> 226 '; then listed=yes; break; fi
    kill -0 "$program" 2> /dev/null || break
    sleep 0.1
done
kill -0 "$program" 2> /dev/null || { cat "$work/tidewell.log"; fail "the installed tidewell ended at start"; }
[ "$listed" = yes ] || { cat "$work/tidewell.log" "$work/server.log"; fail "the installed tidewell did not list /inside"; }
kill "$program"
program=""
[ ! -e "$XDG_CONFIG_HOME/tidewell/profile.orv" ] || fail "an address made a profile"
echo "package: all checks passed"
