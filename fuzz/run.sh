#!/usr/bin/env bash
# Builds the fuzz targets of the input readers (clang, libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer) and runs each one for SECONDS seconds on its
# seed corpus.  Any crash, hang, leak or sanitizer report fails the script; the
# input that caused it is kept in the work folder.
#
#   fuzz/run.sh [SECONDS] [TARGET...]     (default 20 s, every target)
#
# Targets: params, map, signal, source_file, initial_field.  Build folder:
# $WAVE2D_FUZZ_BUILD (default build-fuzz); inputs found are kept in
# <build>/fuzz-work/<target>/, reports in <build>/fuzz-work/<target>.log.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(params map signal source_file initial_field)
build=${WAVE2D_FUZZ_BUILD:-build-fuzz}

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DWAVE2D_FUZZ=ON -DWAVE2D_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target $(printf 'fuzz_%s ' "${targets[@]}")

# Absolute paths: the targets work in a private run directory of their own.
work="$PWD/$build/fuzz-work"
failed=0
for target in "${targets[@]}"; do
  mkdir -p "$work/$target"
  options=(-max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -max_len=4096
           -print_final_stats=1 -artifact_prefix="$work/$target-")
  [ -f "fuzz/$target.dict" ] && options+=(-dict="$PWD/fuzz/$target.dict")
  echo "== $target: $seconds s"
  # New inputs go to the work folder; the seed corpus in the tree stays as is.
  if "$PWD/$build/fuzz/fuzz_$target" "${options[@]}" "$work/$target" "$PWD/fuzz/corpus/$target" \
       >"$work/$target.log" 2>&1; then
    grep -E '^stat::number_of_executed_units|^Done ' "$work/$target.log" || true
  else
    failed=1
    echo "fuzz_$target failed; report in $work/$target.log:"
    tail -n 40 "$work/$target.log"
  fi
done
exit $failed
