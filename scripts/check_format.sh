#!/usr/bin/env bash
# Checks that the C++ files changed since the tree was last formatted as a
# whole (the last commit that touched .clang-format) follow .clang-format.
# With --all every tracked C++ file is checked.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "check_format: clang-format missing"; exit 1; }
if [[ "${1:-}" == --all ]]; then
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
  base=$(git log -1 --format=%H -- .clang-format 2>/dev/null || true)
  if [[ -z "$base" ]]; then
    mapfile -t files < <(git ls-files '*.cpp' '*.h')
  else
    mapfile -t files < <( { git diff --name-only "$base" -- '*.cpp' '*.h';
                            git ls-files --others --exclude-standard '*.cpp' '*.h'; } | sort -u)
  fi
fi
present=()
for f in "${files[@]}"; do [[ -f "$f" ]] && present+=("$f"); done
if ((${#present[@]} == 0)); then
  echo "check_format: no changed C++ files"
  exit 0
fi
if clang-format --dry-run -Werror "${present[@]}"; then
  echo "check_format: ${#present[@]} files follow .clang-format"
else
  echo "check_format: run clang-format -i on the files above"
  exit 1
fi
