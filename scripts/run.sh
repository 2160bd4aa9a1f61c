#!/usr/bin/env bash
# Installs what is missing, builds, and starts the workbench.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$ROOT/scripts/setup.sh" run
BUILD="${MIROVEX_BUILD_DIR:-$ROOT/build}"
if [ ! -x "$BUILD/app/mirovex" ]; then
  echo "The build made no workbench program ($BUILD/app/mirovex)." >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset): start Mirovex from a desktop session." >&2
  exit 1
fi
exec "$BUILD/app/mirovex" "$@"
