#!/usr/bin/env bash
# ThreadSanitizer over the concurrent tests, and each fuzz target for a short,
# bounded time. Called by CI after the main and sanitizer runs.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -d tests/concurrent ]; then
  [ -f build/tsan/build.ninja ] || cmake --preset tsan >/dev/null
  cmake --build build/tsan -j "$(nproc)" --target test_concurrent
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --test-dir build/tsan --output-on-failure -R '^concurrent$'
fi
if ls tests/fuzz/*.cpp >/dev/null 2>&1; then
  [ -f build/clang/build.ninja ] || cmake --preset clang >/dev/null
  cmake --build build/clang -j "$(nproc)" --target $(cd tests/fuzz && ls *.cpp | sed 's/\.cpp$//; s/^/fuzz_/')
  # A target's seeds, if it has any, are read from the tree; what the run
  # finds goes to a scratch folder, first on the line.
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  for f in build/clang/tests/fuzz_*; do
    [ -x "$f" ] || continue
    name=$(basename "$f")
    seeds="tests/fuzz/corpus/${name#fuzz_}"
    dirs=()
    if [ -d "$seeds" ]; then
      mkdir "$scratch/$name"
      dirs=("$scratch/$name" "$seeds")
    fi
    echo "fuzzing $name for 20 s"
    mkdir -p "$scratch/found/$name"
    if ! "$f" -max_total_time=20 -rss_limit_mb=2048 -artifact_prefix="$scratch/found/$name/" "${dirs[@]}" \
        >"$scratch/$name.log" 2>&1; then
      # What failed and the input that did it, so the finding can be replayed.
      echo "fuzz target $f failed"
      grep -E -A12 'ERROR|SUMMARY|deadly' "$scratch/$name.log" | head -40
      for found in "$scratch/found/$name"/*; do
        [ -f "$found" ] && { echo "input $(basename "$found"), base64:"; base64 -w0 "$found" | head -c 20000; echo; }
      done
      exit 1
    fi
  done
fi
