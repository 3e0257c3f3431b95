#!/usr/bin/env bash
# The install layouts of a build tree: `cmake --install` (stripped program, desktop entry with an
# absolute Exec, icon, AppStream data, the polkit action in /usr/share/polkit-1/actions whatever
# the prefix), the two CPack packages, and the per-user package's install.sh in a temporary home.
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
id=app.velmoran.oxle
failures=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@" >/dev/null 2>&1; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
stripped() { ! file -L "$1" | grep -q 'with debug_info'; }
validate_entry() { if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$1"; fi; }

# --- cmake --install into a staging folder, with a prefix other than /usr
DESTDIR="$work/stage" cmake --install "$build" --prefix /opt/oxle >/dev/null
stage=$work/stage
check "program under the prefix, stripped" stripped "$stage/opt/oxle/bin/oxle"
check "desktop entry names the absolute program" grep -qx 'Exec=/opt/oxle/bin/oxle' "$stage/opt/oxle/share/applications/$id.desktop"
check "desktop entry names the window class" grep -qx "StartupWMClass=$id" "$stage/opt/oxle/share/applications/$id.desktop"
check "desktop entry is valid" validate_entry "$stage/opt/oxle/share/applications/$id.desktop"
check "hicolor icon" test -s "$stage/opt/oxle/share/icons/hicolor/256x256/apps/$id.png"
check "AppStream data is valid" appstreamcli validate --no-net "$stage/opt/oxle/share/metainfo/$id.metainfo.xml"
check "polkit action where polkit reads it" cmp "$stage/usr/share/polkit-1/actions/$id.policy" "$(dirname "$0")/../../data/$id.policy"
check "no update marker in the system install" test ! -e "$stage/opt/oxle/bin/Oxle.self-update"

# --- the packages
(cd "$build" && cpack --config CPackConfig.cmake >/dev/null)
deb=$(ls "$build"/packages/oxle_*_amd64.deb)
tgz=$(ls "$build"/packages/oxle-*-linux-x86_64.tar.gz)
fields=$(dpkg-deb -f "$deb" Depends Recommends)
check ".deb depends on the media plug-ins and the certificate authorities" \
  bash -c "grep -q 'gstreamer1.0-plugins-good' <<<'$fields' && grep -q 'gstreamer1.0-libav' <<<'$fields' && grep -q 'ca-certificates' <<<'$fields'"
check ".deb recommends a keyring, a polkit agent and the portal" \
  bash -c "grep -q 'Recommends:.*gnome-keyring.*polkit-1-auth-agent.*xdg-desktop-portal' <<<'$fields'"
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
check ".deb holds /usr/bin/oxle and the polkit action" \
  bash -c "grep -qx './usr/bin/oxle' <<<'$contents' && grep -qx './usr/share/polkit-1/actions/$id.policy' <<<'$contents'"
check ".deb carries no update marker" bash -c "! grep -q 'Oxle.self-update' <<<'$contents'"

# --- the per-user package, installed into a temporary home without the root step
home=$work/home
mkdir -p "$home" "$work/unpacked"
tar -xzf "$tgz" -C "$work/unpacked"
top=$(ls "$work/unpacked")
check "tarball holds one folder with the program, the marker and the version" \
  test -x "$work/unpacked/$top/oxle" -a -f "$work/unpacked/$top/Oxle.self-update" -a -f "$work/unpacked/$top/version"
check "tarball program is stripped" stripped "$work/unpacked/$top/oxle"
version=$(cat "$work/unpacked/$top/version")
HOME=$home XDG_DATA_HOME= "$work/unpacked/$top/install.sh" --no-polkit >"$work/install.log"
root=$home/.local/lib/$id
check "install.sh lays out the version folder and the current link" \
  test "$(readlink "$root/current")" = "$version" -a -x "$root/$version/oxle" -a -f "$root/$version/Oxle.self-update"
entry=$home/.local/share/applications/$id.desktop
check "per-user entry starts the program by the stable path" grep -qx "Exec=\"$root/current/oxle\"" "$entry"
check "per-user entry is valid" validate_entry "$entry"
check "per-user icon and AppStream data" test -s "$home/.local/share/icons/hicolor/256x256/apps/$id.png" -a -s "$home/.local/share/metainfo/$id.metainfo.xml"
check "the skip switch says what it skipped" grep -q "Skipped the Vault's polkit action" "$work/install.log"
# Installing again (the same version) keeps one folder and the link.
HOME=$home "$work/unpacked/$top/install.sh" --no-polkit >/dev/null
check "a second install leaves one version folder" test "$(ls -A "$root" | tr '\n' ' ')" = "$version current "

if ((failures)); then
  echo "$failures install checks failed"
  exit 1
fi
echo "all install checks passed"
