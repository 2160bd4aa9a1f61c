#!/usr/bin/env bash
# Rebuilds tests/winbin/data/demangled-names.txt, the demangler's fixture:
# every external symbol that clang makes of the C++ sources in
# tests/winbin/data/demangle for 32-bit Windows, each with llvm-undname's
# reading of it. The tests read the committed file and need neither tool.
# Needs clang-14, llvm-nm-14 and llvm-undname-14 (Debian: clang-14, llvm-14).
#
# A line is: decorated name, a tab, the reading; "!" stands for a name that
# llvm-undname does not read. An import's "__imp_" prefix is left out of
# what llvm-undname is given, as the linker does.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
DATA="$ROOT/tests/winbin/data"
OUT="$DATA/demangled-names.txt"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for source in "$DATA"/demangle/*.cpp; do
  clang-14 --target=i686-pc-windows-msvc -c -O0 -o "$work/$(basename "$source" .cpp).obj" "$source"
done
llvm-nm-14 --extern-only "$work"/*.obj | awk 'NF >= 2 && $NF !~ /:$/ { print $NF }' | LC_ALL=C sort -u > "$work/names"

{
  echo "# Decorated names from clang-14 --target=i686-pc-windows-msvc and their llvm-undname-14 readings."
  echo "# Made by tools/make-demangled-names.sh from tests/winbin/data/demangle/*.cpp; do not edit."
  while IFS= read -r name; do
    reading="$(llvm-undname-14 "${name#__imp_}" 2>/dev/null | sed -n 2p || true)"
    printf '%s\t%s\n' "$name" "${reading:-!}"
  done < "$work/names"
} > "$OUT"
echo "$(grep -vc '^#' "$OUT") names written to $OUT"
