#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$ROOT/scripts/setup.sh" test
cd "${MIROVEX_BUILD_DIR:-$ROOT/build}"
QT_QPA_PLATFORM=offscreen TZ=UTC ctest -j"$(nproc)" --output-on-failure --timeout 300
