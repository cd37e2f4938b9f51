#!/bin/sh
# format.sh [--check]: runs clang-format (.clang-format) over the C and C++
# files of module/, harness/, tools/ and tests/, in place; with --check it
# changes nothing and fails, naming each place, when a file differs from its
# formatted self.  include/ and examples/ keep their authors' style (their
# own .clang-format turns formatting off), and code clang-format would
# mangle (assembler in macros) sits between "clang-format off" and "on".
set -e
cd "$(dirname "$0")/.."
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  files=$(git ls-files -- module harness tools tests | grep -E '\.(c|cpp|h|hpp)$')
else
  files=$(find module harness tools tests -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) | sort)
fi
if [ "${1:-}" = --check ]; then
  if ! clang-format --dry-run --Werror $files; then
    echo "format: the files above differ from their clang-format layout: run make format" >&2
    exit 1
  fi
else
  clang-format -i $files
fi
