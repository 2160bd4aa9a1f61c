#!/usr/bin/env bash
# Installs what is missing (Debian 12, as root), configures the build tree
# and builds. Shared by run.sh and test.sh:
#   setup.sh run    what the workbench needs to build and run, and the
#                   workbench alone is built;
#   setup.sh test   also the programs and libraries the tests and benches
#                   compare with, and the whole tree is built.
set -euo pipefail
MODE="${1:-test}"
case "$MODE" in run|test) ;; *) echo "usage: setup.sh [run|test]" >&2; exit 2 ;; esac

# To build the workbench, and the outside tools it drives: the JDK (Java
# builds, runs and the debugger), MinGW (C++ builds), diff (View Diff) and
# the ODBC drivers of SQLite and PostgreSQL.
RUN_PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  libgtest-dev libgmock-dev zlib1g-dev
  qt6-base-dev fonts-dejavu-core locales
  openjdk-17-jdk-headless
  gcc-mingw-w64-i686 g++-mingw-w64-i686 gcc-mingw-w64-x86-64
  binutils-mingw-w64-i686 binutils-mingw-w64-x86-64 mingw-w64-common
  diffutils
  unixodbc-dev libsqliteodbc odbc-postgresql
)

# The peers the tests and benches judge the workbench by.
TEST_PACKAGES=(
  libbenchmark-dev libcapstone-dev libstb-dev
  unzip zip libarchive-tools bsdextrautils xxd pigz
  libcommons-cli-java libjansi-java libmaven3-core-java openjdk-17-source
  imagemagick file python3 python3-pil libtiff-tools giflib-tools libgif-dev
  libjpeg-turbo-progs libjpeg62-turbo-dev
  libxml2-utils shared-mime-info xml-core w3c-sgml-lib python3-lxml libxml2-dev
  clang-14 lld-14 llvm-14 libclang-rt-14-dev
  python3-olefile libgsf-bin msitools
  gcab cabextract undbx
  gnucobol3
  mingw-w64-tools icoutils python3-pefile
  graphviz
  rcs sqlite3
  nginx-light curl
  postgresql-15
  universal-ctags
)

PACKAGES=("${RUN_PACKAGES[@]}")
[ "$MODE" = test ] && PACKAGES+=("${TEST_PACKAGES[@]}")

missing=()
for package in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${MIROVEX_BUILD_DIR:-$ROOT/build}"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE="${MIROVEX_BUILD_TYPE:-Release}" \
      -DMIROVEX_WERROR="${MIROVEX_WERROR:-OFF}" >/dev/null
if [ "$MODE" = run ]; then
  cmake --build "$BUILD" -j"$(nproc)" --target mirovex
else
  cmake --build "$BUILD" -j"$(nproc)"
fi
