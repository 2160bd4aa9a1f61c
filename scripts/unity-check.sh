#!/usr/bin/env bash
# Lists what one source of a program library would show the sources after it
# when the library is built in batches (a unity build): an internal name
# (a static or anonymous-namespace function, variable or class member) that
# more than one of its sources defines, a using-directive at file scope, and
# a macro a source defines and never undefines. An unqualified call could
# bind to another source's helper and still compile, so each must go.
#
# It reads a tree whose libraries were built one object per source, with
# debug lines (where a name is defined) and every static function kept:
#
#   cmake -S . -B build-check -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMIROVEX_UNITY_BUILD=OFF \
#         -DCMAKE_CXX_FLAGS_DEBUG="-g -O0 -fkeep-static-functions"
#   ninja -C build-check MirovexApp MirovexJava ...   (the libraries to check)
#   scripts/unity-check.sh build-check [MirovexJava ...]
#
# Without library names it checks every library under app/. It prints one
# line per finding and exits 1 if there is any.
set -euo pipefail

if [[ $# -lt 1 || ! -f "$1/CMakeCache.txt" ]]; then
    echo "usage: $0 BUILD_DIR [LIBRARY...]  (BUILD_DIR: a configured, built tree)" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
shift
source_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
if grep -q '^MIROVEX_UNITY_BUILD:BOOL=ON' "$build/CMakeCache.txt"; then
    echo "$build builds in batches: configure it with -DMIROVEX_UNITY_BUILD=OFF" >&2
    exit 2
fi

libraries=("$@")
if [[ ${#libraries[@]} -eq 0 ]]; then
    for dir in "$build"/app/CMakeFiles/Mirovex*.dir; do
        [[ -d $dir ]] && libraries+=("$(basename "$dir" .dir)")
    done
fi

# An internal name defined in a source file (not a header: a header's name
# is the same one in every source), its return type, parameters, template
# arguments and clones stripped, counted once per defining source; a
# function's own statics and lambdas are left out, no other source can name
# them. Debug lines place every function; a constant they do not place
# counts as its object's own where it is in an anonymous namespace (two
# constants of one name in a batch fail to compile, they cannot bind wrongly).
repeated_names() {
    local objects=("$@")
    for object in "${objects[@]}"; do
        nm -C -l --defined-only "$object" | awk -F'\t' -v object="$object" '
            $1 ~ /^[0-9a-f]+ [tdbr] / {
                name = substr($1, 20)
                file = $2; sub(/:[0-9]+$/, "", file)
                if (file == "" && name ~ /^\(anonymous namespace\)::/) file = object
                sub(/\.o$/, "", file)
                sub(/^.*\/CMakeFiles\/[^\/]*\.dir\//, "", file)
                sub(/^.*\/app\//, "", file)
                if (file !~ /\.(cpp|cc)$/) next
                gsub(/\(anonymous namespace\)::/, "", name)
                sub(/ \[clone [^]]*\]$/, "", name)
                if (name ~ /\)::/ || name ~ />::/ || name ~ /{lambda/ || name ~ /^__static_initialization_and_destruction_/) next
                cut = index(name, "("); if (cut > 1) name = substr(name, 1, cut - 1)
                while (gsub(/<[^<>]*>/, "", name)) {}
                sub(/^.* /, "", name)
                print name "\t" file
            }'
    done | sort -u | awk -F'\t' '
        { count[$1]++; files[$1] = files[$1] " " $NF }
        END { for (n in count) if (count[n] > 1) print n ":" files[n] }' | sort | sed 's| | app/|g'
}

# A using-directive outside every named namespace: a source's own
# namespace (<Stem>Local) keeps it to that source, an anonymous one does not
# (a batch has one). Namespaces open and close at the start of a line.
file_scope_usings() {
    awk '/^namespace [A-Za-z_][A-Za-z0-9_:]* \{/ { named[++depth] = 1; next }
         /^namespace \{/ { named[++depth] = 0; next }
         /^}  \/\/ namespace/ { if (depth > 0) depth--; next }
         /^using namespace / {
             inside = 0
             for (i = 1; i <= depth; i++) if (named[i]) inside = 1
             if (!inside) print FNR ":" $0
         }' "$1"
}

status=0
for library in "${libraries[@]}"; do
    dir="$build/app/CMakeFiles/$library.dir"
    if [[ ! -d $dir ]]; then
        echo "$library: no such library under $build/app" >&2
        exit 2
    fi
    mapfile -t objects < <(find "$dir" -name '*.cpp.o' | sort)
    if [[ ${#objects[@]} -eq 0 ]]; then
        echo "$library: not built in $build" >&2
        exit 2
    fi
    while IFS= read -r line; do
        echo "$library: internal name defined by more than one source: $line"
        status=1
    done < <(repeated_names "${objects[@]}")
    for object in "${objects[@]}"; do
        relative=${object#"$dir/"}
        source="$source_dir/app/${relative%.o}"
        [[ -f $source ]] || continue
        while IFS= read -r line; do
            echo "$library: using-directive at file scope: app/${relative%.o}:$line"
            status=1
        done < <(file_scope_usings "$source")
        while IFS= read -r macro; do
            if ! grep -Eq "^[[:space:]]*#[[:space:]]*undef[[:space:]]+$macro\b" "$source"; then
                echo "$library: macro left defined: app/${relative%.o}: $macro"
                status=1
            fi
        done < <(sed -nE 's/^[[:space:]]*#[[:space:]]*define[[:space:]]+([A-Za-z_][A-Za-z0-9_]*).*/\1/p' "$source")
    done
done
exit $status
