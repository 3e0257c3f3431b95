#!/usr/bin/env bash
# Installs the UI's packages exactly as locked; skipped when the lock has not changed since the
# last install.
set -euo pipefail
cd "$(dirname "$0")/../ui"
stamp=node_modules/.oxle-lock.sha256
want=$(sha256sum package-lock.json | cut -d' ' -f1)
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$want" ]; then
  npm ci --no-audit --no-fund --loglevel=error
  echo "$want" > "$stamp"
fi
