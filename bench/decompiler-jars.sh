#!/bin/bash
# The decompiler's rates on jars no test names, as the README states them:
# each jar decompiled, compiled by javac and each error judged by its line
# (build/bench/DecompiledJarsJavac). Only jars of Debian's packages are
# read; a jar that is not installed is named and left out.
#   bench/decompiler-jars.sh [five|seven|twelve|jdk]...   (all four when none)
# five, seven: for Java 8 against Debian's Java libraries (/usr/share/java);
# twelve: for Java 8 against Maven's libraries (/usr/share/maven/lib, boot);
# jdk: five modules of the installed JDK 17, each compiled in its module.
# Extra options for the program (--unstated) go in DECOMPILER_JARS_OPTIONS.
set -e
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${MIROVEX_BUILD_DIR:-$ROOT/build}"
JDK="${JDK_HOME:-/usr/lib/jvm/java-17-openjdk-amd64}"
JAVA=/usr/share/java
cmake --build "$BUILD" --target DecompiledJarsJavac >/dev/null
PROGRAM="$BUILD/bench/DecompiledJarsJavac"
WORK="$BUILD/bench/decompiler-jars"
rm -rf "$WORK"
mkdir -p "$WORK"
cd "$WORK"
read -r -a EXTRA <<<"${DECOMPILER_JARS_OPTIONS:-}"

# The paths of the named jars that are installed; the others are named.
installed() {
  local jar
  for jar in "$@"; do
    if [ -f "$jar" ]; then echo "$jar"; else echo "not installed: $jar" >&2; fi
  done
}

joined() { local IFS=:; echo "$*"; }

debianLibraries() { joined "$JAVA"/*.jar; }
mavenLibraries() { joined /usr/share/maven/lib/*.jar /usr/share/maven/boot/*.jar; }

five() {
  echo "== five jars, Java 8, against Debian's Java libraries"
  mapfile -t jars < <(installed "$JAVA/commons-cli.jar" "$JAVA/commons-io.jar" "$JAVA/commons-lang3.jar" \
    "$JAVA/plexus-utils.jar" "$JAVA/maven-model-builder-3.x.jar")
  "$PROGRAM" "${EXTRA[@]}" --release 8 --classpath "$(debianLibraries)" "${jars[@]}"
}

seven() {
  echo "== seven jars, Java 8, against Debian's Java libraries"
  mapfile -t jars < <(installed "$JAVA/guice-4.2.3.jar" "$JAVA/jansi-2.4.0.jar" "$JAVA/maven-artifact-3.x.jar" \
    "$JAVA/maven-resolver-impl-1.6.3.jar" "$JAVA/commons-cli.jar" "$JAVA/commons-io.jar" "$JAVA/commons-lang3.jar")
  "$PROGRAM" "${EXTRA[@]}" --release 8 --classpath "$(debianLibraries)" "${jars[@]}"
}

twelve() {
  echo "== twelve jars, Java 8, against Maven's libraries"
  mapfile -t jars < <(installed "$JAVA/slf4j-api.jar" "$JAVA/plexus-interpolation.jar" \
    "$JAVA/plexus-classworlds.jar" "$JAVA/plexus-cipher.jar" "$JAVA/plexus-sec-dispatcher.jar" \
    "$JAVA/maven-settings-builder-3.x.jar" "$JAVA/maven-shared-utils.jar" "$JAVA/wagon-provider-api.jar" \
    "$JAVA/maven-resolver-util.jar" "$JAVA/maven-resolver-api.jar" "$JAVA/sisu-plexus.jar" "$JAVA/libintl.jar")
  "$PROGRAM" "${EXTRA[@]}" --release 8 --classpath "$(mavenLibraries)" "${jars[@]}"
}

# A module's classes, taken from its jmod into a jar named after it.
moduleJar() {
  local module="$1" jmod="$JDK/jmods/$1.jmod"
  if [ ! -f "$jmod" ]; then
    echo "not installed: $jmod" >&2
    return
  fi
  rm -rf "$WORK/$module"
  "$JDK/bin/jmod" extract --dir "$WORK/$module" "$jmod"
  "$JDK/bin/jar" cf "$WORK/$module.jar" -C "$WORK/$module/classes" .
  echo "$WORK/$module.jar"
}

jdk() {
  echo "== five modules of the JDK 17, each in its module"
  local jars=() module jar
  for module in java.logging java.prefs java.sql jdk.jartool java.net.http; do
    jar="$(moduleJar "$module")"
    [ -n "$jar" ] && jars+=("$jar")
  done
  "$PROGRAM" "${EXTRA[@]}" --in-module "${jars[@]}"
}

sets=("$@")
[ ${#sets[@]} -eq 0 ] && sets=(five seven twelve jdk)
for set in "${sets[@]}"; do
  case "$set" in
    five | seven | twelve | jdk) "$set" ;;
    *) echo "unknown set: $set (five, seven, twelve or jdk)" >&2; exit 2 ;;
  esac
done
