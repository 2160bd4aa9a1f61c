#!/usr/bin/env bash
# Installs what is missing, builds, and starts the workbench.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$ROOT/scripts/setup.sh"
BUILD="${MIROVEX_BUILD_DIR:-$ROOT/build}"
if [ ! -x "$BUILD/app/mirovex" ]; then
  echo "Built the Larkobj library and its tests; the workbench program is not part of this build yet."
  exit 0
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset): start Mirovex from a desktop session." >&2
  exit 1
fi
exec "$BUILD/app/mirovex" "$@"
