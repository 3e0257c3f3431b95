#!/bin/sh
# Installs this per-user package of Oxle for the current user:
#   the program      ~/.local/lib/app.velmoran.oxle/VERSION, reached through the link "current"
#   menu entry, icon and AppStream data in the XDG data folder (~/.local/share)
#   the Vault's polkit action in /usr/share/polkit-1/actions, with one pkexec or sudo step
#
#   ./install.sh              install, asking once for the polkit action
#   ./install.sh --no-polkit  install without it (the Vault then says why it cannot unlock)
#
# This copy updates itself from Oxle's signed release feed.
set -eu

usage() {
  sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'
}

polkit=yes
for arg in "$@"; do
  case $arg in
    --no-polkit) polkit=no ;;
    -h | --help) usage; exit 0 ;;
    *) echo "install.sh: unknown option $arg" >&2; usage >&2; exit 2 ;;
  esac
done

fail() {
  echo "install.sh: $*" >&2
  exit 1
}

here=$(cd "$(dirname "$0")" && pwd -P)
id=app.velmoran.oxle
[ -n "${HOME:-}" ] || fail "HOME is not set."
[ -x "$here/oxle" ] && [ -f "$here/Oxle.self-update" ] && [ -f "$here/version" ] ||
  fail "run this script from the unpacked Oxle package."
version=$(cat "$here/version")
case $version in
  *[!0-9.]* | '' | .* | *. | *..*) fail "the package names no valid version ($version)." ;;
esac

root="$HOME/.local/lib/$id"
data="${XDG_DATA_HOME:-$HOME/.local/share}"
# The desktop entry names the program by its absolute path, quoted; characters that the entry
# format would read as markup are refused rather than escaped.
case "$root$data" in
  *[\"\`\$\\%]* | *'
'*) fail "the folder $root holds a character a menu entry cannot name; set HOME to another folder." ;;
esac

mkdir -p "$root"
incoming=$(mktemp -d "$root/.incoming-XXXXXX")
trap 'rm -rf "$incoming"' EXIT
cp -R "$here/." "$incoming/"
chmod -R u+rwX,go+rX,go-w "$incoming"
rm -rf "${root:?}/$version"
mv "$incoming" "$root/$version"
trap - EXIT
# One rename switches the link, so a program started meanwhile finds one version or the other.
ln -sfn "$version" "$root/.current.new"
mv -T "$root/.current.new" "$root/current"
# Folders of earlier versions are removed by this version the first time it starts.

program="$root/current/oxle"
mkdir -p "$data/applications" "$data/icons/hicolor/256x256/apps" "$data/metainfo"
entry="$data/applications/$id.desktop"
while IFS= read -r line; do
  case $line in
    Exec=*) printf 'Exec="%s"\n' "$program" ;;
    *) printf '%s\n' "$line" ;;
  esac
done < "$here/share/applications/$id.desktop.in" > "$entry.tmp"
mv "$entry.tmp" "$entry"
cp "$here/share/icons/hicolor/256x256/apps/$id.png" "$data/icons/hicolor/256x256/apps/$id.png"
cp "$here/share/metainfo/$id.metainfo.xml" "$data/metainfo/$id.metainfo.xml"
command -v update-desktop-database >/dev/null 2>&1 && update-desktop-database -q "$data/applications" || true
command -v gtk-update-icon-cache >/dev/null 2>&1 && gtk-update-icon-cache -q -t "$data/icons/hicolor" || true

echo "Oxle $version is installed in $root; it is in your menu, and it updates itself."

# polkit reads actions only from /usr/share/polkit-1/actions, so this one step needs root.
policy="$here/share/polkit-1/actions/$id.policy"
target=/usr/share/polkit-1/actions/$id.policy
if [ "$polkit" = no ]; then
  echo "Skipped the Vault's polkit action; the Vault stays locked until $target is installed."
  exit 0
fi
if cmp -s "$policy" "$target" 2>/dev/null; then
  exit 0
fi
echo "The Vault asks polkit to confirm it is you; its action goes to $target (needs root once)."
if [ "$(id -u)" -eq 0 ]; then
  set -- install -m 0644 "$policy" "$target"
elif command -v pkexec >/dev/null 2>&1; then
  set -- pkexec install -m 0644 "$policy" "$target"
elif command -v sudo >/dev/null 2>&1; then
  set -- sudo install -m 0644 "$policy" "$target"
else
  echo "Neither pkexec nor sudo is here: as root, run  install -m 0644 '$policy' $target" >&2
  exit 0
fi
if ! "$@"; then
  echo "The polkit action was not installed; the Vault says why it cannot unlock. As root, run" >&2
  echo "  install -m 0644 '$policy' $target" >&2
fi
