#!/usr/bin/env bash
# Builds the fuzz targets (preset fuzz) and runs each with AFL++ for a bounded time, starting from
# its seeds in tests/fuzz/seeds/NAME.
#   scripts/fuzz.sh [SECONDS] [NAME...]     SECONDS per target (default 60); every target by default
# An input that crashes a target is copied to tests/fuzz/crashes/NAME/, where the replay test
# (ctest, preset asan) keeps running it once the fault is mended; the script then fails. The
# fuzzer's own output stays in build/fuzz/runs/NAME.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${FUZZ_BUILD_JOBS:-$(nproc)}" >/dev/null

# The sanitizers stop at the first fault and leave the stack to the replay; AFL++ needs no CPU
# frequency check, no core binding (the machine may be shared) and no crash pattern of its own.
export AFL_USE_ASAN=1 AFL_NO_UI=1 AFL_SKIP_CPUFREQ=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1
export AFL_NO_AFFINITY=1
export ASAN_OPTIONS=abort_on_error=1:symbolize=0:detect_leaks=0:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:symbolize=0

if (($#)); then
  names=("$@")
else
  names=()
  for f in tests/fuzz/*_fuzz.cpp; do
    n=$(basename "$f" .cpp)
    names+=("${n%_fuzz}")
  done
fi

failed=0
for name in "${names[@]}"; do
  program=build/fuzz/fuzz/${name}_fuzz
  seeds=tests/fuzz/seeds/$name
  out=build/fuzz/runs/$name
  rm -rf "$out"
  mkdir -p "$(dirname "$out")"
  if [ ! -d "$seeds" ]; then
    echo "$name: no seeds in $seeds"
    failed=1
    continue
  fi
  # A dictionary of the target's tokens: tests/fuzz/NAME.dict, else the JSON tokens.
  dict=tests/fuzz/$name.dict
  [ -f "$dict" ] || dict=tests/fuzz/json.dict
  if ! afl-fuzz -i "$seeds" -o "$out" -x "$dict" -V "$seconds" -t 2000 -- "$program" \
      >"$out.log" 2>&1; then
    echo "$name: the fuzzer stopped with an error (see $out.log):"
    tail -n 5 "$out.log" | sed 's/\x1b\[[0-9;]*[A-Za-z]//g'
    failed=1
    continue
  fi
  stats=$out/default/fuzzer_stats
  runs=$(awk -F: '/^execs_done/ { gsub(/ /, "", $2); print $2 }' "$stats")
  corpus=$(awk -F: '/^corpus_count/ { gsub(/ /, "", $2); print $2 }' "$stats")
  crashes=0
  for crash in "$out"/default/crashes/id:*; do
    [ -e "$crash" ] || continue
    crashes=$((crashes + 1))
    mkdir -p "tests/fuzz/crashes/$name"
    cp "$crash" "tests/fuzz/crashes/$name/$(sha1sum "$crash" | cut -c1-16)"
  done
  hangs=$(find "$out/default/hangs" -name 'id:*' 2>/dev/null | wc -l)
  echo "$name: $runs runs in ${seconds} s, corpus $corpus, crashes $crashes, hangs $hangs"
  if ((crashes)); then
    echo "  kept in tests/fuzz/crashes/$name/; replay: build/asan/oxle_${name}_fuzz_replay tests/fuzz/crashes/$name"
    failed=1
  fi
  if ((hangs)); then echo "  inputs slower than 2 s: $out/default/hangs/"; fi
done
exit $failed
