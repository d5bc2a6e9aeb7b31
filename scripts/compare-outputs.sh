#!/usr/bin/env bash
# Writes a fixed set of the program's outputs into a folder, so that two
# builds can be compared byte for byte (diff -r): traces, snapshots, frames,
# sweep CSVs, plots, run records and replays, the --help texts, the
# messages and exit statuses of refused command lines and records, and,
# given a Python with the path_system package, the Python module's rows,
# defaults and docstrings.
#
#   scripts/compare-outputs.sh PROGRAM OUT [PYTHON]
#   diff -r before/ after/
set -uo pipefail
program=$(realpath "$1")
out=$2
python=${3:-}
mkdir -p "$out"
cd "$out" || exit 2

# One command's standard output, error and exit status under a name.
keep() {
  local name=$1
  shift
  "$@" >"$name.out" 2>"$name.err"
  echo $? >"$name.status"
}

# Help texts.
keep help "$program" --help
keep headless-help "$program" --headless --help
keep sweep-help "$program" --sweep --help

# Traces and pictures.
keep trace-a "$program" --headless --seed 7 --steps 300 --trace trace-a.csv
keep trace-b "$program" --headless --seed 11 --steps 200 --agents 3 --angle 90 --wiggle 20 --selection roulette \
  --cell-size 2 --trace trace-b.csv
keep trace-stdout "$program" --headless --seed 3 --steps 50 --trace -
keep snapshot "$program" --headless --seed 5 --steps 400 --cell-size 7 --snapshot snapshot.png
mkdir -p frames
keep frames "$program" --headless --seed 9 --steps 30 --every 10 --cell-size 5 --frames frames

# Run records: replays, their plain command lines, and refused records.
cat >walk.run <<'EOF'
path-system run version 1
seed 7
cell-size 4
agents 2
steps 300
angle 157
wiggle 0
selection hill
at 101 angle 90
at 151 wiggle 20
at 201 selection roulette
end
EOF
keep replay "$program" --headless --replay walk.run --trace replay.csv
keep replay-command "$program" --headless --replay walk.run --print-command
printf 'path-system run version 1\nseed 7\ncell-size 4\nagents 1\nsteps 10\nangle 157\nwiggle 0\nselection hill\nend\n' >plain.run
keep replay-plain-command "$program" --headless --replay plain.run --print-command
n=0
while IFS= read -r record; do
  n=$((n + 1))
  printf '%b' "$record" >"bad-$n.run"
  keep "bad-record-$n" "$program" --headless --replay "bad-$n.run"
done <<'EOF'
path-system run version 2\n
path-system run version 1\nseed 7\ncell-size 11\n
path-system run version 1\nseed 7\ncell-size 4\nagents 0\n
path-system run version 1\nseed 7\ncell-size 4\nagents 1\nsteps 10\nangle 181\n
path-system run version 1\nseed 7\ncell-size 4\nagents 1\nsteps 10\nangle 157\nwiggle 0\nselection greedy\n
path-system run version 1\nseed 7\ncell-size 4\nagents 1\nsteps 10\nangle 157\nwiggle 0\nselection hill\nat 5 speed 3\nend\n
path-system run version 1\nseed 7\ncell-size 4\nagents 1\nsteps 10\nangle 157\nwiggle 0\nselection hill\nat 5 wiggle 200\nend\n
path-system run version 1\nseed 7\ncell-size 4\nagents 1\nsteps 10\nangle 157\nwiggle 0\nselection hill\nat 12 angle 3\nend\n
path-system run version 1\nseed 7\ncell-size 4\nagents 1\nsteps 10\nangle 157\nwiggle 0\n
path-system run version 1\nseed 18446744073709551616\n
path-system run version 1\ncell-size 4\n
EOF

# Refused command lines.
n=0
while IFS= read -r line; do
  n=$((n + 1))
  # shellcheck disable=SC2086
  keep "bad-args-$n" "$program" $line
done <<'EOF'
--headless --angle 181
--headless --angle -1
--headless --angle x
--headless --wiggle 200
--headless --cell-size 0
--headless --cell-size 11
--headless --agents 0
--headless --steps -1
--headless --selection greedy
--headless --seed -1
--headless --seed 18446744073709551616
--headless --threads 3
--headless --every 2
--headless --replay walk.run --angle 90
--headless --print-command
--headless --frobnicate
--sweep --angle 0:200:10
--sweep --angle 10:0
--sweep --angle 5,5
--sweep --wiggle 0:10:0
--sweep --selection hill,greedy
--sweep --selection hill,hill
--sweep --cell-size 0
--sweep --runs 0
--sweep --shard 1/2
--sweep --plot p.png --plot-kind heat
--sweep --plot-kind pie
--sweep --from-csv x.csv
--sweep --angle
--paused --cell-size 11
EOF

# Sweeps: CSVs, a shard and its merge, plots, the summary.
keep sweep-a "$program" --sweep --angle 0:180:45 --wiggle 0,30 --runs 3 --steps 200 --seed 1 --jobs 2 --csv sweep-a.csv
keep sweep-b "$program" --sweep --selection hill,roulette --cell-size 3,6 --agents 2 --runs 2 --steps 150 --seed 5 \
  --jobs 1 --csv sweep-b.csv --plot sweep-b.png
keep sweep-heat "$program" --sweep --angle 60:180:60 --wiggle 0,45,90 --runs 2 --steps 100 --seed 2 --jobs 2 \
  --csv sweep-heat.csv --plot sweep-heat.png --plot-kind heat
keep sweep-stdout "$program" --sweep --angle 90,157 --runs 2 --steps 80 --seed 3 --jobs 1
keep shard-0 "$program" --sweep --angle 0:180:90 --runs 2 --steps 60 --seed 4 --shard 0/2 --csv shard-0.csv --jobs 1
keep shard-1 "$program" --sweep --angle 0:180:90 --runs 2 --steps 60 --seed 4 --shard 1/2 --csv shard-1.csv --jobs 1
keep merge "$program" --sweep --angle 0:180:90 --runs 2 --steps 60 --seed 4 --csv merged.csv --merge shard-1.csv shard-0.csv
keep from-csv "$program" --sweep --from-csv sweep-a.csv --plot from-csv.png
# A CSV as written before the sweep_seed column came: every column but it.
sed 's/,[^,]*$//' sweep-a.csv >sweep-old.csv
keep from-old-csv "$program" --sweep --from-csv sweep-old.csv --plot from-old-csv.png
# Refused rows.
n=0
while IFS= read -r edit; do
  n=$((n + 1))
  sed "$edit" sweep-a.csv >"bad-$n.csv"
  keep "bad-csv-$n" "$program" --sweep --from-csv "bad-$n.csv" --plot "bad-$n.png"
done <<'EOF'
2s/^0,0,/0,200,/
2s/,hill,/,greedy,/
3s/,0\.[0-9]*,/,0.5,/
1s/angle/angel/
2s/$/,7/
2s/,[^,]*$//
EOF

if [ -n "$python" ]; then
  "$python" - >python.out 2>python.err <<'EOF'
import inspect
import numpy
import path_system as ps

print("TRACE_COLUMNS", ps.TRACE_COLUMNS)
print("SWEEP_COLUMNS", ps.SWEEP_COLUMNS)
for name in ps.__all__:
    thing = getattr(ps, name)
    if callable(thing):
        try:
            print(name, inspect.signature(thing))
        except (TypeError, ValueError):
            print(name, "(no signature)")
        print(thing.__doc__)
print(ps.World.__init__.__doc__, inspect.signature(ps.World.__init__))
w = ps.World(seed=7, angle=120, agents=2)
t = w.trace(40, frame=False)
print(t.dtype)
print(t.tolist())
print(repr(w))
w.wiggle = 15
w.selection = "roulette"
w.step(25)
print(w.field.tobytes().hex()[:4000], w.visited.sum(), w.agents)
print(w.picture().tobytes()[:3000].hex())
columns = ps.sweep(angle=range(0, 181, 90), wiggle=[0, 20], runs=2, steps=100, seed=3, frame=False)
for name, values in columns.items():
    print(name, values.dtype, values.tolist())
print(ps.sweep_csv(columns), end="")
frame = ps.sweep(angle="0:180:90", runs=2, steps=100, seed=3)
print(frame.dtypes)
print(frame.to_string())
print(ps.sweep_run(3, angle=[90, 157], runs=2, steps=50, seed=2))
print(ps.sweep_run_count(angle=[90, 157], selection="hill,roulette", runs=3))
rows = [ps.sweep_run(i, angle=[90, 157], runs=2, steps=50, seed=2) for i in (3, 1, 0, 2)]
print(ps.sweep_rows(rows, frame=False))
for bad in ({"angle": 181}, {"selection": "greedy"}, {"cell_size": 0}):
    try:
        ps.World(**bad)
    except ValueError as e:
        print("ValueError", e)
    try:
        ps.sweep(**bad)
    except ValueError as e:
        print("ValueError", e)
EOF
  echo $? >python.status
fi

# What differs from run to run: the time a sweep took.
sed -i -E 's/, [0-9]+\.[0-9]+ s$/, T s/' ./*.err
