#!/usr/bin/env bash
# Builds the OBJ reader's fuzz target with clang (the fuzz preset), replays the seed corpus
# (tests/fuzz/corpus and the shipped models/) and every saved crash input, then fuzzes:
#   scripts/fuzz.sh [seconds, default 60]     BUILD_DIR chooses the build tree (build-fuzz/)
# A new crash input lands in build-fuzz/artifacts/; keep it in tests/fuzz/crashes/.
set -euo pipefail
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
build=$(build_dir "$top/build-fuzz")
seconds=${1:-60}
"$top/scripts/install-deps.sh" --test --clang
(cd "$top" && cmake --preset fuzz -B "$build" >/dev/null)
cmake --build "$build" --target objloader_fuzz -j "$(job_count)"
fuzz="$build/tests/fuzz/objloader_fuzz"
echo "Replaying the corpus, the models and saved crash inputs"
"$fuzz" -runs=0 "$top/tests/fuzz/corpus" "$top/models"
crashes=("$top"/tests/fuzz/crashes/*)
[ -e "${crashes[0]}" ] && "$fuzz" "${crashes[@]}"
echo "Fuzzing for $seconds s"
work="$build/corpus"
mkdir -p "$work" "$build/artifacts"
cp -n "$top"/tests/fuzz/corpus/* "$top"/models/*.obj "$work/"
"$fuzz" "$work" -max_total_time="$seconds" -max_len=16384 -artifact_prefix="$build/artifacts/" -print_final_stats=1
