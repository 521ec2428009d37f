#!/usr/bin/env bash
# Installs what is missing, builds, and starts Tidewell. A small FTP server on 127.0.0.1 runs
# beside it, serving build/demo-ftp (user "demo", password "demo"), and the host profile
# "Tidewell demo server" points at it, so there is something to connect to without a network.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh

demo=build/demo-ftp
if [ ! -d "$demo" ]; then
  mkdir -p "$demo/pub/docs" "$demo/pub/images" "$demo/upload"
  printf 'Welcome to the Tidewell demo server.\nDrag files between the regions to copy them.\n' > "$demo/README.txt"
  printf 'Tidewell copies files and whole directory trees between two machines.\n' > "$demo/pub/docs/about.txt"
  seq 1 20000 > "$demo/pub/docs/numbers.txt"
  head -c 2000000 /dev/urandom > "$demo/pub/images/noise.bin"
fi

port_file=$(mktemp)
/usr/bin/python3 scripts/ftp_server.py --root "$demo" --user demo --password demo > "$port_file" &
server=$!
trap 'kill "$server" 2>/dev/null || true; rm -f "$port_file"' EXIT
for _ in $(seq 1 50); do
  [ -s "$port_file" ] && break
  sleep 0.1
done
port=$(head -n 1 "$port_file")
./build/tidewell-cli ensure-profile "Tidewell demo server" "ftp://demo:demo@127.0.0.1:${port}/"
echo "Demo FTP server on 127.0.0.1:${port} (profile \"Tidewell demo server\")."

./build/tidewell "$@"
