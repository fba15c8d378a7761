#!/bin/sh
# Print throughput against pr: runs print_bench and says whether printing a
# 631-page listing stays within 1.5 times the time `pr -l 66` takes for it.
#
#   bench/print_bench.sh [BUILD_DIR]     (default build-bench)
set -eu
build="${1:-build-bench}"
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
"$build/bench/print_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_out="$out" --benchmark_out_format=json
python3 - "$out" <<'PY'
import json, sys
runs = {b["run_name"]: b["real_time"] for b in json.load(open(sys.argv[1]))["benchmarks"]
        if b.get("aggregate_name") == "median"}
def median(prefix):
    return next(t for name, t in runs.items() if name.startswith(prefix))
ours, pr, cat = median("PrintListing/"), median("pr_l66/"), median("cat/")
ratio = ours / pr
print(f"print: {ours:.1f} ms, pr -l 66: {pr:.1f} ms, cat: {cat:.1f} ms; print / pr = {ratio:.2f} (goal 1.50)")
sys.exit(0 if ratio <= 1.5 else 1)
PY
