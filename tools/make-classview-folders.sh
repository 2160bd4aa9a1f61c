#!/usr/bin/env bash
# Writes the two big folders a ClassView walk parses, in the shapes the
# ClassView tests write small:
#   <out>/c<count>  small C files: a system include, a struct, a one-line
#                   static function and a function with a loop of its own;
#   <out>/j<count>  small Java classes that all implement Runnable.
# Usage: tools/make-classview-folders.sh <out> [count, default 20000]
set -euo pipefail

out="${1:?usage: $0 <out> [count]}"
count="${2:-20000}"
c="$out/c$count"
j="$out/j$count"
mkdir -p "$c" "$j"
for ((i = 0; i < count; ++i)); do
  printf '#include <stdio.h>\nstruct rec%d { int a; double b; };\nstatic int twice%d(int x) { return 2 * x; }\nint sum%d(const int* v, int n) {\n    int total = 0;\n    for (int i = 0; i < n; ++i)\n        total += twice%d(v[i]);\n    return total;\n}\n' \
    "$i" "$i" "$i" "$i" > "$c/rec$i.c"
  printf 'public class Job%d implements Runnable {\n    private int count;\n    public void run() { count += %d; }\n}\n' \
    "$i" "$i" > "$j/Job$i.java"
done
echo "$c"
echo "$j"
