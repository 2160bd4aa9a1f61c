#!/bin/bash
# Decompiles maven-core (and guava's classes without invokedynamic) with
# ours and with Debian's procyon-decompiler, installed here when missing;
# then maven-core again as whole processes (ours: the bench program started
# again to read the jar itself), both with start-up, as the user waits.
set -e
if ! command -v procyon >/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends procyon-decompiler
fi
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${MIROVEX_BUILD_DIR:-$ROOT/build}"
cmake --build "$BUILD" --target DecompilerBench
"$BUILD/bench/DecompilerBench" "$@"
