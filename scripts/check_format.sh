#!/usr/bin/env bash
# Fails, naming the files, when a C++ file of the tree is not laid out as
# .clang-format says; `scripts/check_format.sh --fix` lays them out. Every
# tracked file is checked: it takes a second, and a fresh clone has no
# notion of which files changed.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--fix" ]; then
  git ls-files -z '*.cpp' '*.h' | xargs -0 -P"$(nproc)" -n40 clang-format -i
  exit 0
fi
if ! out=$(git ls-files -z '*.cpp' '*.h' | xargs -0 -P"$(nproc)" -n40 clang-format --dry-run --Werror 2>&1); then
  files=$(echo "$out" | grep -E '^[^ ].*: (error|warning):' | cut -d: -f1 | sort -u || true)
  # No file named: clang-format itself failed; say what it said.
  if [ -z "$files" ]; then echo "$out" >&2; exit 1; fi
  echo "$files" | sed 's/^/not formatted: /' >&2
  echo "run scripts/check_format.sh --fix" >&2
  exit 1
fi
