#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset: clang, ASan + UBSan) into
# build-fuzz/ and runs each for a bounded time. Not part of CI.
# Usage: scripts/fuzz.sh [seconds per target, default 60] [target ...]
# Targets: int_parse headless_options sweep_options sweep_csv run_record replay
# (default: all). Each target starts from its seed corpus in fuzz/corpus/NAME
# (replay: the run records' corpus and dictionary) and keeps what it finds in
# build-fuzz/corpus/NAME; a crash is saved under
# build-fuzz/artifacts/NAME/ and makes the script fail. A unit may take up to
# 30 s before it counts as hanging: the targets write and flush real files,
# which a loaded machine can hold up for seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
((${#targets[@]})) || targets=(int_parse headless_options sweep_options sweep_csv run_record replay)

# clang and its runtime libraries (libFuzzer, sanitizers).
need=()
command -v clang++ >/dev/null || need+=(clang)
compgen -G "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null || need+=(libclang-rt-dev)
if ((${#need[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

cmake --preset fuzz
cmake --build --preset fuzz --target "${targets[@]/#/fuzz_}"

export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
failed=()
for target in "${targets[@]}"; do
  corpus=build-fuzz/corpus/$target
  artifacts=build-fuzz/artifacts/$target/
  mkdir -p "$corpus" "$artifacts"
  seeds=$target
  [[ $target == replay ]] && seeds=run_record
  dict=()
  [[ -f fuzz/$seeds.dict ]] && dict=(-dict="fuzz/$seeds.dict")
  # A command line fits in 512 bytes; a CSV needs room for a few rows.
  max_len=512
  [[ $target == sweep_csv ]] && max_len=4096
  log=build-fuzz/$target.log
  echo "== fuzz_$target for ${seconds} s (log: $log)"
  if build-fuzz/fuzz/fuzz_$target "$corpus" "fuzz/corpus/$seeds" "${dict[@]}" \
      -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -max_len="$max_len" \
      -artifact_prefix="$artifacts" -print_final_stats=1 >"$log" 2>&1; then
    grep -E '^Done [0-9]+ runs|stat::number_of_executed_units|stat::peak_rss_mb' "$log" || true
  else
    echo "fuzz_$target FAILED:"; tail -n 40 "$log"
    failed+=("$target")
  fi
done
if ((${#failed[@]})); then
  echo "findings in: ${failed[*]} (inputs under build-fuzz/artifacts/)"
  exit 1
fi
