#!/usr/bin/env bash
# Builds the fuzz targets (fuzz preset: clang, libFuzzer, ASan + UBSan) and runs them side by side
# for FUZZ_SECONDS each (default 600), starting from the checked-in seeds in fuzz/corpus/<target>/.
# New inputs collect in build/fuzz/corpus/<target>/, findings in build/fuzz/findings/, logs in
# build/fuzz/logs/. With target names as arguments, only those. Non-zero exit on any finding.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

scripts/set-up.sh fuzz

targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=(fuzz_results fuzz_efficiency fuzz_unchecked fuzz_agents fuzz_setup_text)
fi
seconds=${FUZZ_SECONDS:-600}

cmake --preset fuzz
cmake --build --preset fuzz -j "$(nproc)"

out=build/fuzz
mkdir -p "$out/findings" "$out/logs"
for target in "${targets[@]}"; do
  mkdir -p "$out/corpus/$target"
  "$out/bin/$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$out/findings/$target-" \
    "$out/corpus/$target" "fuzz/corpus/$target" >"$out/logs/$target.log" 2>&1 &
done
echo "fuzzing ${targets[*]} for ${seconds}s each; logs in $out/logs/"
wait || true

found=0
for target in "${targets[@]}"; do
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/logs/$target.log" | tail -n 1)
  findings=$(find "$out/findings" -name "$target-*" | wc -l)
  printf '%-18s %12s executions  %d findings\n' "$target" "${runs:-?}" "$findings"
  found=$((found + findings))
done
((found == 0))
