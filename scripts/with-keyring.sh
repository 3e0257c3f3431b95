#!/usr/bin/env bash
# Runs a command with an unlocked gnome-keyring on the current D-Bus session (started by
# dbus-run-session), so tests reach a real Secret Service without any prompt.
set -euo pipefail
export OXLE_TEST_KEYRING=1
eval "$(printf '' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
export GNOME_KEYRING_CONTROL
exec "$@"
