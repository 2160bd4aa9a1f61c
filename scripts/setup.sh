#!/usr/bin/env bash
# Installs what the build and the tests need (Debian 12, as root) and
# configures the build tree. Shared by run.sh and test.sh.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
  qt6-base-dev fonts-dejavu-core
  gcc-mingw-w64-i686 g++-mingw-w64-i686 libcapstone-dev
  gcc-mingw-w64-x86-64
  locales openjdk-17-jdk-headless
  binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  unzip libcommons-cli-java libjansi-java libmaven3-core-java
  libstb-dev
  imagemagick bsdextrautils
  zip libarchive-tools
  python3-pil libtiff-tools giflib-tools libgif-dev
  libjpeg-turbo-progs libjpeg62-turbo-dev
  python3 libxml2-utils shared-mime-info xml-core w3c-sgml-lib
  clang-14 lld-14 llvm-14
  pigz python3-olefile libgsf-bin msitools
  python3-lxml libxml2-dev
  gcab cabextract undbx xxd
  gnucobol3
  mingw-w64-tools mingw-w64-common
  icoutils python3-pefile
  graphviz
  rcs diffutils
  nginx-light curl
  unixodbc-dev libsqliteodbc odbc-postgresql postgresql-15
  universal-ctags openjdk-17-source
)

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
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE="${MIROVEX_BUILD_TYPE:-Release}" >/dev/null
cmake --build "$BUILD" -j"$(nproc)"
