#!/usr/bin/env bash
# Follows the Slurm recipe of docs/sweeps.md as written there (its blocks
# are read from the page), each block in a fresh shell, in a folder under
# the clone: the array and merge; a shard cancelled with a .partial left,
# the merge's command for it, and the recovery block; the no-wait block.
# Each ends in a merged CSV compared with the unsharded one (cmp). Needs a
# Slurm (scripts/slurm-local.sh) and the release build. Not part of the
# tests.
#   bash scripts/slurm-recipe.sh
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
status=0
page=docs/sweeps.md
work=$(mktemp -d "$root/build/slurm-recipe.XXXXXX")
trap '[[ $status == 0 ]] && rm -rf "$work"' EXIT
ln -s "$root/build" "$work/build"

# block_after TEXT: the first indented block after the line holding TEXT,
# without its indentation.
block_after() {
  awk -v text="$1" 'found && /^ +[^ ]/ {on = 1} on && /^$/ {exit}
    on {if (!indent) {match($0, /^ +/); indent = RLENGTH} print substr($0, indent + 1)}
    index($0, text) {found = 1}' "$page"
}
fresh() { env -i HOME="$HOME" PATH=/usr/bin:/bin bash -c "cd '$work' && $1"; }

block_after "The sweep and its shard count live in one file" |
  sed "s/^options=.*/options='--angle 0:180:30 --runs 4 --steps 300 --seed 42'/; s/^shards=.*/shards=4/" >"$work/sweep.env"
block_after '`sweep.sh`, one shard' >"$work/sweep.sh"
run=$(block_after "Run the array and merge:")
again=$(block_after "runs again alone with its index, and the merge follows:")
nowait=$(block_after '(`DependencyNeverSatisfied`):')
echo "sweep.env:"; sed 's/^/    /' "$work/sweep.env"
# shellcheck disable=SC1091
(. "$work/sweep.env" && cd "$work" && build/path-system --sweep $options --csv whole.csv 2>/dev/null)


same() {
  if cmp "$work/sweep.csv" "$work/whole.csv"; then echo "$1: the merged CSV equals the unsharded one (cmp)"
  else echo "FAIL $1: the merged CSV differs"; status=1; fi
}

echo "== the array and merge"
fresh "$run" >"$work/run.log" 2>&1 || { echo "FAIL the block failed:"; cat "$work/run.log"; status=1; }
same "the array and merge"

echo "== a cancelled shard: its .partial, the merge's command, the recovery block"
rows=$(cat "$work/shards/sweep-3.csv")
rm "$work/shards/sweep-3.csv" "$work/sweep.csv"
# As a task cancelled after one run leaves it: all up to the header, and a row.
awk '{print} /^run,/ {header = 1; next} header {exit}' <<<"$rows" >"$work/shards/sweep-3.csv.partial"
said=$(fresh ". ./sweep.env; build/path-system --sweep \$options --merge shards/sweep-*.csv --csv sweep.csv" 2>&1)
echo "merge: $said"
[[ $said == *"--shard 3/4 --resume shards/sweep-3.csv.partial --csv shards/sweep-3.csv" ]] ||
  { echo "FAIL the merge's command does not go on from the .partial"; status=1; }
fresh "$again" >"$work/again.log" 2>&1 || { echo "FAIL the block failed:"; cat "$work/again.log"; status=1; }
grep -h "resuming" "$work"/slurm-*_3.out || { echo "FAIL the task did not go on from the .partial"; status=1; }
same "the recovery block"

echo "== the no-wait block"
rm -rf "$work/shards" "$work/sweep.csv" && mkdir "$work/shards"
fresh "$nowait" >"$work/nowait.log" 2>&1 || { echo "FAIL the block failed:"; cat "$work/nowait.log"; status=1; }
for _ in $(seq 120); do
  [[ -z $(squeue -h) ]] && break
  sleep 1
done
same "the no-wait block"
exit "$status"
