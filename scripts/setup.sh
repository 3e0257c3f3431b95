#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build, run and test Oxle. Safe to run again:
# it only installs what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  # build
  g++ cmake ninja-build pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev nlohmann-json3-dev libfmt-dev libbrotli-dev libsodium-dev
  libsecret-1-dev libcurl4-openssl-dev libtag1-dev libicu-dev libpolkit-gobject-1-dev libarchive-dev
  libgtest-dev libgmock-dev libssl-dev
  nodejs npm
  # run: media playback in the web view; the certificate authorities of HTTPS requests
  gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav ca-certificates
  # tests: a display, a window manager, X tools, the WebDriver of the web view, a keyring, and
  # openssl for the certificate authority of local HTTPS servers
  openssl xvfb openbox x11-utils x11-xserver-utils xdotool imagemagick webkit2gtk-driver gnome-keyring dbus dbus-bin dbus-x11
  # tests: the vault's unlock against a real polkit daemon on a private system bus
  polkitd
  # tests: a stand-in desktop portal on a private bus, and a compositing manager
  python3-dbus python3-gi xcompmgr
  # packages (CPack): the library scan of the .deb
  dpkg-dev
  # tests: update packages signed as releases are, and the checks of the install layouts
  minisign file desktop-file-utils appstream
  # tests: the fuzzer
  afl++
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# A machine may bring its own Node.js; use it when it is new enough.
if command -v node >/dev/null && node -e 'process.exit(+process.versions.node.split(".")[0] >= 20 ? 0 : 1)'; then
  missing=("${missing[@]/nodejs/}")
  missing=("${missing[@]/npm/}")
fi
read -r -a missing <<< "${missing[*]:-}"
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi

scripts/ui-deps.sh
