#!/usr/bin/env bash
# Follows the GNU parallel recipe of docs/sweeps.md in a fresh shell with
# one node refusing connections, then its recovery as the merge prints it,
# and checks that the merged CSV is the unsharded sweep's, byte for byte.
# Needs the nodes of scripts/ssh-local.sh (node1, node3) and the release
# build; adds the host name nodedown (127.0.0.1 port 1: refused) to
# ~/.ssh/config. Not part of the tests (it needs an sshd).
#   bash scripts/parallel-recipe.sh [PROGRAM]   (default build/path-system)
set -uo pipefail
cd "$(dirname "$0")/.."
program=${1:-build/path-system}
if ! grep -q '^Host nodedown' ~/.ssh/config 2>/dev/null; then
  printf '# parallel-recipe.sh: a node that refuses connections\nHost nodedown\n  HostName 127.0.0.1\n  Port 1\n  BatchMode yes\n' >>~/.ssh/config
fi
work=$(mktemp -d "$PWD/build/parallel-recipe.XXXXXX")
trap 'rm -rf "$work"' EXIT
options='--angle 0:180:30 --runs 4 --steps 300 --seed 42'
"$program" --sweep $options --csv "$work/whole.csv" 2>/dev/null || { echo "FAIL the unsharded sweep"; exit 1; }

# fresh COMMANDS: runs them in a new login-less shell in the work folder.
fresh() { env -i HOME="$HOME" PATH=/usr/bin:/bin bash -c "cd '$work' && $1"; }

status=0
for hosts in 1/node1,1/nodedown,1/node3 1/nodedown; do
  echo "== nodes $hosts"
  rm -f "$work"/shard-*.csv "$work/shards.csv" "$work/sweep.csv"
  fresh "options='$options'; seq 0 2 | parallel -S $hosts --keep-order \
    \"cd $PWD && $program --sweep \$options --shard {}/3\" > shards.csv" 2>"$work/parallel.err"
  echo "parallel: exit status $? ($(grep -c . "$work/parallel.err") lines on standard error)"
  echo "shards.csv: $(grep -c '^[0-9]' "$work/shards.csv") rows"
  said=$(fresh "$PWD/$program --sweep $options --merge shards.csv --csv sweep.csv" 2>&1)
  echo "merge: $said"
  # The recovery as printed: the commands after "too: " (or "again: "), with
  # the program's path for path-system; then the merge of shards.csv with
  # the CSVs they wrote.
  commands=${said#*too: }
  [[ $commands == "$said" ]] && commands=${said#*again: }
  [[ $commands == "$said" ]] && { echo "FAIL the merge printed no command"; status=1; continue; }
  commands=${commands//path-system --sweep/$PWD/$program --sweep}
  fresh "$commands" 2>/dev/null || { echo "FAIL the printed commands failed: $commands"; status=1; continue; }
  files=$(cd "$work" && ls shard-*.csv 2>/dev/null | tr '\n' ' ')
  if [[ -z $files ]]; then
    cp "$work/sweep.csv" "$work/merged.csv"  # the whole sweep run again
  else
    fresh "$PWD/$program --sweep $options --merge shards.csv $files--csv merged.csv" ||
      { echo "FAIL the merge with $files"; status=1; continue; }
  fi
  if cmp "$work/merged.csv" "$work/whole.csv"; then
    echo "merged CSV (shards.csv $files) equals the unsharded one (cmp)"
  else
    echo "FAIL the merged CSV differs from the unsharded one"
    status=1
  fi
  rm -f "$work/merged.csv"
done
exit "$status"
