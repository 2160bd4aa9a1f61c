#!/bin/bash
# Measures every row of the README's "Speed beside the peers" table in one
# run: each bench program behind a row, with the arguments the row names,
# pinned to two processors, then the rows' figures (the peer's time over
# ours, in process / whole process) in the table's own form.
#
#   bench/run-readme-rows.sh [build-dir]
#
# MIROVEX_BENCH_CPUS picks the processors (default 0,1; taskset -c syntax);
# MIROVEX_BENCH_ROWS_OF=<logs folder> prints the rows of an earlier run's
# logs again without running anything; MIROVEX_BENCH_ONLY="label ..." runs
# only the programs of those labels (the first word of each "run" line).
# The full output of every program is kept in a folder whose name is printed
# first; the inputs the programs make (archives, pictures, a database) stay
# in <build-dir>/bench/readme-rows-inputs for the next run.
set -u

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build}" && pwd)"
BIN="$BUILD/bench"
CPUS="${MIROVEX_BENCH_CPUS:-0,1}"
LOGS="${MIROVEX_BENCH_ROWS_OF:-$(mktemp -d /tmp/readme-rows.XXXXXX)}"
INPUTS="$BIN/readme-rows-inputs"
if [ -z "${MIROVEX_BENCH_ROWS_OF:-}" ]; then
    cmake --build "$BUILD" --target benches || exit 1
fi
mkdir -p "$INPUTS"

export QT_QPA_PLATFORM=offscreen TZ=UTC
GB=(--benchmark_color=false)

echo "bench programs: $BIN"
echo "processors: $CPUS ($(taskset -c "$CPUS" nproc) of $(nproc))"
echo "logs: $LOGS"
echo "started: $(date -u '+%Y-%m-%d %H:%M:%S') UTC, load average $(cut -d' ' -f1-3 /proc/loadavg)"

# Runs one bench program pinned to the processors, in the inputs folder,
# its output into $LOGS/<label>.log; prints how long it took.
run() {
    local label=$1 program=$2
    shift 2
    if [ -n "${MIROVEX_BENCH_ONLY:-}" ] && [[ " $MIROVEX_BENCH_ONLY " != *" $label "* ]]; then return; fi
    if [ ! -x "$BIN/$program" ]; then
        echo "  $label: $BIN/$program is missing" | tee "$LOGS/$label.log"
        return
    fi
    local start=$SECONDS
    (cd "$INPUTS" && taskset -c "$CPUS" "$BIN/$program" "$@") > "$LOGS/$label.log" 2>&1
    local status=$?
    printf '  %-12s %-22s %4d s%s\n' "$label" "$program" $((SECONDS - start)) \
        "$([ $status -ne 0 ] && echo " (exit $status)")"
}

# From the first line of a log that matches a pattern, what the regular
# expression's group catches ("-" when nothing does).
grab() {
    local value
    value=$(grep -E -m1 -- "$2" "$LOGS/$1.log" 2>/dev/null | sed -nE "s#.*$3.*#\1#p")
    echo "${value:--}"
}

# The number after the last "ratio" on the first line that matches.
ratio() { grab "$1" "$2" 'ratio[^0-9]*([0-9]+\.[0-9]+)'; }

# A Google Benchmark program's ratio line for one pair of runs.
pair() { grab "$1" "^  $2[/ ].*vs $3[/ ]" ' ([0-9]+\.[0-9]+)$'; }

row() { printf '| %s | %s | %s | %s |\n' "$1" "$2" "$3" "$4"; }

if [ -z "${MIROVEX_BENCH_ROWS_OF:-}" ]; then
echo
echo "runs:"
run tar TarListBench
run zip ZipBench 10000 50000
run checkin RevisionCheckInBench 1000
run chain RevisionChainBench "${GB[@]}" --benchmark_min_time=0.1
run xml XmlParseBench siblings 1000000 3
run ctags ParserCCorpusBench usr gcc-linux
run odbc OdbcRecordsetBench 1000000
run heap HeapBench "${GB[@]}" --benchmark_filter='ParserMix' --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true
run string StringBench "${GB[@]}" --benchmark_filter='FreshTexts' --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true
run cppbuild CppBuildBench 3
run decompile DecompilerBench /usr/share/java/maven3-core.jar /usr/share/java/guava.jar
run fileaction FileActionBench /usr/include
run browser FileSetBrowserBench 100000
run graph GraphLayoutBench
run javap JavaListingBench /usr/share/java/maven3-core.jar
run pdb PdbBench
run viewer ViewerBench
run gzip5 GzipTarBench 5 2000
run gzip150 GzipTarBench 150 2000
run find FindInFilesBench /usr/include int
run http HTTPClientBench "${GB[@]}"
run jpeg JpegDecodeBench
run pe ParserPEBench
run peanalysis PEAnalysisBench
run translate X86TranslateBench
run clexer CLineTokenizerBench
run tokenizer TokenizerBench "${GB[@]}"
run archive ArchiveBench "${GB[@]}"
echo "finished: $(date -u '+%Y-%m-%d %H:%M:%S') UTC, load average $(cut -d' ' -f1-3 /proc/loadavg), $((SECONDS / 60)) min in all"
fi

echo
echo "rows (the peer's time over ours; in process | whole process):"
# The ratio on the n-th line of a log that matches.
nth() {
    local value
    value=$(grep -E -- "$2" "$LOGS/$1.log" 2>/dev/null | sed -n "$3p" | sed -nE 's#.*ratio ([0-9]+\.[0-9]+).*#\1#p')
    echo "${value:--}"
}
row "tar list, 45,221-entry tree / 18,000-file folder (\`TarListBench\`)" "\`tar -tf\`" \
    "$(nth tar '^  in this process' 1) / $(nth tar '^  in this process' 2)" \
    "$(nth tar '^  whole process' 1) / $(nth tar '^  whole process' 2)"
row "ZIP list, 10,000 members, 500 MB (157 MB packed) (\`ZipBench\`)" "\`unzip -l\`" "$(ratio zip '^list:')" "$(ratio zip '^list, whole')"
row "ZIP extract, the same archive (\`ZipBench\`)" "\`unzip -p\`" "$(ratio zip '^extract:')" "$(ratio zip '^extract, whole')"
row "1,000 check-ins keeping the lock, 5,000 lines (\`RevisionCheckInBench\`)" "\`ci -l\`" \
    "$(ratio checkin '^ours in this process')" "$(ratio checkin '^ours as whole processes')"
row "revision 1.1 out of 2,000 (\`RevisionChainBench\`)" "\`co -p\`" \
    "$(pair chain BM_OursArchive BM_PeerArchive)" "$(pair chain BM_OursArchiveProcess BM_PeerArchive)"
row "markup, 1,000,000 sibling elements (\`XmlParseBench\`)" "libxml2 / \`xmllint\`" \
    "$(ratio xml '^siblings 1000000 ') ($(grab xml '^siblings 1000000 ' 'ours +([0-9.]+) ms') ms)" \
    "$(ratio xml '^siblings 1000000, whole processes:')"
row "C-family parser over /usr/include, wall (processor) time (\`ParserCCorpusBench\`)" "ctags" \
    "$(grab ctags '^/usr/include +[0-9]+ files' '\| ratio ([0-9.]+) \|') ($(ratio ctags '^/usr/include +[0-9]+ files'))" \
    "$(ratio ctags '^/usr/include, whole')"
row "C-family parser over 1,546 GCC/Linux headers, wall (processor)" "ctags" \
    "$(grab ctags '^GCC/Linux +[0-9]+ files' '\| ratio ([0-9.]+) \|') ($(ratio ctags '^GCC/Linux +[0-9]+ files'))" \
    "$(ratio ctags '^GCC/Linux, whole')"
row "forward read of 1,000,000 SQLite rows as text (\`OdbcRecordsetBench\`)" "plain ODBC loop" \
    "$(grab odbc '^ratio \(plain' 'record set\): ([0-9.]+) ')" "$(ratio odbc '^whole process')"
row "heap alone, a parser's mix of 8-512 bytes, 1 / 4 threads (\`HeapBench\`)" "\`malloc\`" \
    "$(pair heap BM_GlobalAllocParserMix/real_time/threads:1 BM_MallocParserMix/real_time/threads:1) / $(pair heap BM_GlobalAllocParserMix/real_time/threads:4 BM_MallocParserMix/real_time/threads:4)" ""
row "heap with pools, the same mix, 1 / 4 threads (\`HeapBench\`)" "\`malloc\`" \
    "$(pair heap BM_GlobalAllocObjectParserMix/real_time/threads:1 BM_MallocParserMix/real_time/threads:1) / $(pair heap BM_GlobalAllocObjectParserMix/real_time/threads:4 BM_MallocParserMix/real_time/threads:4)" ""
row "\`String\` from 1-64 character texts that do not repeat (\`StringBench\`)" "\`std::string\`" \
    "$(pair string BM_StringFreshTexts BM_StdStringFreshTexts)" ""
row "C++ build of a small project (\`CppBuildBench\`)" "\`make -j1\`" "$(ratio cppbuild '^ratio \(make')" \
    "$(ratio cppbuild '^build the project, whole')"
row "decompiling maven-core's classes (\`DecompilerBench\`)" "procyon" "$(grab decompile '^ratio:' '[^0-9.]([0-9]+\.[0-9]+)x faster')" \
    "$(ratio decompile 'whole processes')"
row "tokenize and parse /usr/include (\`FileActionBench\`)" "\`find\` + \`wc -w\`" \
    "$(grab fileaction '^ratio \(peer' 'ours\): cold ([0-9.]+),')" "$(ratio fileaction 'whole processes')"
row "Files tree, a folder of 100,000 files (\`FileSetBrowserBench\`)" "\`ls -l\`" \
    "$(grab browser 'browser open and first paint' 'ours ([0-9.]+)\)')" "$(ratio browser 'whole processes')"
row "graph layout, 1,000 / 2,000 nodes (\`GraphLayoutBench\`)" "fdp" \
    "$(ratio graph '^1000 nodes, [0-9]+ edges') / $(ratio graph '^2000 nodes, [0-9]+ edges')" \
    "$(ratio graph '^1000 nodes, .* whole') / $(ratio graph '^2000 nodes, .* whole')"
row "bytecode listing of a jar (\`JavaListingBench\`)" "\`javap -c -p\`" "$(grab javap '^ratio' '[^0-9.]([0-9]+\.[0-9]+)x faster')" \
    "$(ratio javap 'whole processes')"
row "program database (\`PdbBench\`)" "\`llvm-pdbutil-14\`" "$(ratio pdb '^ratio')" "$(ratio pdb 'whole processes')"
row "first paint of a 100 MB text / binary file (\`ViewerBench\`)" "\`wc -l\`" \
    "$(grab viewer '^medians' 'TextFileEditor ([0-9.]+),') / $(grab viewer '^medians' 'BinaryFileViewer ([0-9.]+)')" \
    "$(ratio viewer '^TextFileEditor first paint, whole') / $(ratio viewer '^BinaryFileViewer first paint, whole')"
row "gzip, 5 MB (\`GzipTarBench 5 2000\`)" "\`gzip -dc\`" "$(ratio gzip5 '^decompress')" \
    "$(ratio gzip5 '^decompress the gzip file, whole')"
row "gzip, 150 MB, past 64 MiB through a temporary file (\`GzipTarBench 150 2000\`)" "\`gzip -dc\`" \
    "$(ratio gzip150 '^decompress')" "$(ratio gzip150 '^decompress the gzip file, whole')"
row "Find in Files, \"int\" over /usr/include, one run (\`FindInFilesBench\`)" "\`grep -rnwI\`" \
    "$(grab find '^ratio, peer time over ours' '\): ([0-9.]+)')" "$(ratio find 'whole processes')"
row "HTTP, chunked 64 MiB / 10,000 GETs (\`HTTPClientBench\`)" "curl" \
    "$(pair http BM_Ours/chunked64MiB BM_Peer/chunked64MiB) / $(pair http BM_Ours/keepalive10000 BM_Peer/keepalive10000)" \
    "$(pair http BM_OursProcess/chunked64MiB BM_Peer/chunked64MiB) / $(pair http BM_OursProcess/keepalive10000 BM_Peer/keepalive10000)"
jpeg() {
    local value
    value=$(grep -A4 "^JPEG 4000x3000 .* $1," "$LOGS/jpeg.log" 2>/dev/null | sed -nE "s/$2/\1/p")
    echo "${value:--}"
}
row "JPEG 4000x3000 baseline / progressive (\`JpegDecodeBench\`)" "\`djpeg\`, no SIMD" \
    "$(jpeg baseline '.*without SIMD ([0-9.]+)$') / $(jpeg progressive '.*without SIMD ([0-9.]+)$')" \
    "$(jpeg baseline '.*whole processes.*ratio ([0-9.]+)$') / $(jpeg progressive '.*whole processes.*ratio ([0-9.]+)$')"
row "PE trees of the MinGW runtime, 21 images, 94 MB (\`ParserPEBench\`)" "\`llvm-readobj-14\`" "$(ratio pe '^ratio')" "$(ratio pe 'whole processes')"
row "code analysis / translation of MinGW's i686 \`libstdc++-6.dll\` (\`PEAnalysisBench\`, \`X86TranslateBench\`)" "\`objdump -d\`" \
    "$(ratio peanalysis '^objdump') / $(ratio translate '^objdump')" \
    "$(ratio peanalysis 'whole processes') / $(ratio translate 'whole processes')"
row "C tokenizer, 10 MB of C (\`CLineTokenizerBench\`)" "stb_c_lexer" "$(ratio clexer '^ratio')" ""
row "tokenizer (\`TokenizerBench\`)" "\`string_view\` scanner" "$(pair tokenizer BM_Tokenizer BM_StringViewScanner)" ""
row "archive read / write (\`ArchiveBench\`)" "hand-written reader / writer" \
    "$(pair archive BM_ArchiveRead BM_PlainRead) / $(pair archive BM_ArchiveWrite BM_PlainWrite)" ""
