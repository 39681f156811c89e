#!/usr/bin/env bash
# Formats the project's own C++ sources with clang-format and the house style in
# .clang-format (our VST 2.4 definitions under platform/ keep their own layout).
#
#   tools/format.sh           rewrite the files in place
#   tools/format.sh --check   list what would change, exit 1 if anything would
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t files < <(git ls-files '*.cpp' '*.h' | grep -v '^platform/vst2/pluginterfaces/')

if [ "${1:-}" = "--check" ]; then
    clang-format --dry-run --Werror "${files[@]}"
else
    clang-format -i "${files[@]}"
fi
