#!/bin/sh
# Reads every class of the installed JDK's module image with both class-file
# readers, in the sanitizer tree, and prints the count and the time.
#   tools/class-file-sweep.sh [build-dir]    (default build-fuzz)
# The build dir needs the ClassFileSweep program: build-fuzz (sanitizers,
# -DMIROVEX_FUZZ=ON) or build (plain, benchmarks on) both make it.
set -eu
build=${1:-build-fuzz}
sweep=
for candidate in "$build/fuzz/ClassFileSweep" "$build/bench/ClassFileSweep"; do
    [ -x "$candidate" ] && sweep=$candidate
done
[ -n "$sweep" ] || { echo "no ClassFileSweep in $build: cmake --build $build --target ClassFileSweep" >&2; exit 2; }
java_home=$(dirname "$(dirname "$(readlink -f "$(command -v javac)")")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && jimage extract "$java_home/lib/modules")
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} "$sweep" "$work"
