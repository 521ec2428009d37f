#!/usr/bin/env bash
# Installs what is missing, builds, makes the Debian package (build/tidewell_VERSION_ARCH.deb)
# and installs it with apt-get: Tidewell in the desktop's menu, the handler of ftp:// links,
# with its manual pages and guide.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh
(cd build && cpack -G DEB -B . > /dev/null)
deb=$(ls -t build/tidewell_*.deb | head -n 1)  # the one just made
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "./$deb"
echo "Installed $deb: start Tidewell from the menu, or run tidewell."
