#!/usr/bin/env bash
# Runs a command with an unlocked gnome-keyring on the current D-Bus session (started by
# dbus-run-session), so tests reach a real Secret Service without any prompt.
#
# The daemon keeps its keyrings in a private folder, never in the user's own. Fed an empty line,
# `--unlock` creates the `login` collection with an empty password, unlocked, and makes it the
# default alias.
set -euo pipefail
keyring_home=$(mktemp -d "${TMPDIR:-/tmp}/oxle-keyring-XXXXXX")
trap 'rm -rf "$keyring_home"' EXIT
mkdir -p "$keyring_home/run"
eval "$(printf '\n' | HOME="$keyring_home" XDG_DATA_HOME="$keyring_home/share" \
  XDG_CACHE_HOME="$keyring_home/cache" XDG_RUNTIME_DIR="$keyring_home/run" \
  gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
export GNOME_KEYRING_CONTROL OXLE_TEST_KEYRING=1
"$@"
