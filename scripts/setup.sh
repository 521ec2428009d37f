#!/usr/bin/env bash
# Installs what building, running and testing Tidewell needs on Debian 12, and nothing that is
# already there. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-qpa-plugins libqt6svg6 libgl-dev libx11-dev fonts-dejavu-core
  qtkeychain-qt6-dev libsecret-1-0 gnome-keyring dbus-daemon dbus-bin
  libpoco-dev libssl-dev libssh-dev openssh-server
  libgtest-dev libgmock-dev
  python3 python3-pyftpdlib python3-openssl python3-cryptography curl lftp rclone vsftpd
  xvfb xauth xdotool
  clang-14 libclang-rt-14-dev
  librsvg2-bin dpkg-dev file man-db lintian desktop-file-utils appstream
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "setup: installing ${missing[*]}"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
