#!/usr/bin/env bash
# Sets up, builds and runs every test suite: the C++ tests (with AddressSanitizer and
# UndefinedBehaviorSanitizer), short runs of the fuzz targets, the UI tests, and the tests of the
# real program in a window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)

echo "== C++ tests (sanitizers)"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
# The data-protection tests talk to a real Secret Service: a keyring daemon in a private bus.
dbus-run-session -- scripts/with-keyring.sh ctest --preset asan -j "$jobs"

echo "== Fuzz targets (${FUZZ_SECONDS:=15} s each)"
FUZZ_BUILD_JOBS=$jobs scripts/fuzz.sh "$FUZZ_SECONDS"

echo "== UI tests"
(cd ui && npx tsc --noEmit -p . && npx vitest run)

echo "== The program in a window"
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
cmake --preset e2e >/dev/null
cmake --build --preset e2e -j "$jobs"
scripts/with-display.sh node --test --test-concurrency=1 tests/e2e/
