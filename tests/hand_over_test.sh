#!/usr/bin/env bash
# The command-line program (build/cli/path-system) as the package
# path-system-cli installs it: it links neither Qt nor FFmpeg, runs the
# runner and sweeps itself (the full program's bytes), and hands the window,
# the sweep's plot and movies to the programs of the other packages in
# ../libexec/path-system, with the arguments as given; where they are not
# installed it names the package that adds them. Each case by name.
#   hand_over_test.sh CLI FULL MOVIE
set -uo pipefail
cli=$1 full=$2 movie=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# Links of the packages' programs: the command line alone, and with stand-ins
# for the others that say who ran and with what.
mkdir -p "$work/alone/bin" "$work/alone/libexec/path-system" "$work/both/bin" "$work/both/libexec/path-system" \
  "$work/window/bin" "$work/window/libexec/path-system" "$work/out"
for root in alone both window; do cp "$cli" "$work/$root/bin/path-system"; done
stand_in() { printf '#!/bin/sh\necho "%s $*"\n' "$2" >"$1" && chmod +x "$1"; }
stand_in "$work/both/libexec/path-system/path-system" window
stand_in "$work/both/libexec/path-system/path-system-movie" movie
stand_in "$work/window/libexec/path-system/path-system" window

for library in $(readelf -d "$cli" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p'); do
  case $library in
    libQt*|libav*|libsw*) fail "the command-line program links $library" ;;
  esac
done
for library in $(readelf -d "$movie" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p'); do
  [[ $library == libQt* ]] && fail "the movie program links $library"
done

sweep=(--sweep --angle 30,150 --runs 2 --steps 40 --cell-size 10 --seed 5)
# name | installed | arguments | exit status | standard output and error (a prefix)
cases=(
  "the window, alone|alone||2|path-system: the window is in the package path-system (apt install path-system)"
  "window options, alone|alone|--seed 7 --paused|2|path-system: the window is in the package path-system"
  "a plot, alone|alone|${sweep[*]} --plot $work/out/p.png --csv $work/out/p.csv|2|path-system: --plot: this program draws no plots; the package path-system adds them"
  "a plot from a CSV, alone|alone|--sweep --from-csv $work/out/none.csv --plot $work/out/p.png|2|path-system: --plot: this program draws no plots"
  "a movie, alone|alone|--headless --steps 3 --movie $work/out/m.mkv|2|path-system: --movie: this program makes no movies; the package path-system-movie adds them"
  "a bad movie name is the runner's refusal|alone|--headless --steps 3 --movie $work/out/m.avi|2|path-system: --movie: $work/out/m.avi: not a movie name"
  "the window handed over|both|--seed 7 --paused|0|window --seed 7 --paused"
  "a plot handed over|both|${sweep[*]} --plot $work/out/p.png|0|window ${sweep[*]} --plot $work/out/p.png"
  "a movie handed over|both|--headless --steps 3 --movie $work/out/m.mkv|0|movie --headless --steps 3 --movie $work/out/m.mkv"
  "a movie by the window's program|window|--headless --steps 3 --movie $work/out/m.mkv|0|window --headless --steps 3 --movie $work/out/m.mkv"
  "--help handed over|both|--help|0|window --help"
  "--help, alone: the runner's and sweep's|alone|--help|0|usage: path-system [window options]"
  "a run is its own|both|--headless --steps 3 --seed 7|0|seed 7"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name root args status expected <<<"$row"
  # shellcheck disable=SC2086
  output=$("$work/$root/bin/path-system" $args 2>&1)
  got=$?
  [[ $got == "$status" ]] || { fail "$name: exit status $got, not $status: $output"; continue; }
  [[ $output == "$expected"* ]] || fail "$name: said \"$output\", not \"$expected...\""
done
help=$("$work/alone/bin/path-system" --help)
grep -q "^Sweep options:" <<<"$help" || fail "--help alone lists no sweep options"
grep -q "^Window options:" <<<"$help" && fail "--help alone lists window options it does not have"

# What it runs itself is the full program's, byte for byte; and in the build
# tree, as installed, the others' parts are theirs.
run_both() {
  local name=$1
  shift
  "$cli" "${@//OUT/$work/out/cli}" >"$work/out/cli.out" 2>/dev/null || { fail "$name: the command-line program failed"; return; }
  "$full" "${@//OUT/$work/out/full}" >"$work/out/full.out" 2>/dev/null || { fail "$name: the full program failed"; return; }
  cmp -s "$work/out/cli.out" "$work/out/full.out" || fail "$name: standard output differs"
  for file in "$work/out/full".*; do
    [[ $file == *.out ]] && continue
    cmp -s "$file" "${file/full/cli}" || fail "$name: ${file##*/} differs"
  done
  rm -f "$work/out/"{cli,full}.*
}
run_both "a trace and a snapshot" --headless --steps 200 --seed 7 --trace OUT.trace --snapshot OUT.png
run_both "a sweep's CSV" "${sweep[@]}" --csv OUT.csv
run_both "a movie, through path-system-movie" --headless --steps 30 --seed 7 --movie OUT.mkv
run_both "a sweep's plot, through path-system" "${sweep[@]}" --csv OUT.csv --plot OUT.png

if ((failures)); then
  echo "$failures case(s) failed"
  exit 1
fi
echo "all cases passed"
