#!/usr/bin/env bash
# A one-node Slurm on this machine, reachable on 127.0.0.1 only, to try the
# Slurm recipe of docs/sweeps.md end to end: Debian's slurm-wlm and munge,
# one node named localhost with this machine's CPUs, one partition.
# Not part of the tests. Run as root on Debian 12.
#
#   bash scripts/slurm-local.sh          # install, configure, start; then sinfo
#   bash scripts/slurm-local.sh stop     # stop the daemons this script started
#
# What it writes: /etc/slurm/slurm.conf (an existing one is kept as
# slurm.conf.before-local), state and logs under /var/lib/slurm-local.
set -euo pipefail

state=/var/lib/slurm-local
conf=/etc/slurm/slurm.conf

stop_slurm() {
  for daemon in slurmd slurmctld; do
    if [ -f "$state/$daemon.pid" ]; then
      pid=$(cat "$state/$daemon.pid")
      kill "$pid" 2>/dev/null && echo "stopped $daemon ($pid)" || true
      rm -f "$state/$daemon.pid"
    fi
  done
}

stop() {
  stop_slurm
  if [ -f "$state/munged.pid" ]; then
    pid=$(cat "$state/munged.pid")
    kill "$pid" 2>/dev/null && echo "stopped munged ($pid)" || true
    rm -f "$state/munged.pid"
  fi
}

if [ "${1:-}" = stop ]; then
  stop
  exit 0
fi

if ! command -v slurmctld >/dev/null || ! command -v munged >/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends slurm-wlm munge
fi

mkdir -p "$state/spool" "$state/ctld" "$state/munge"
chown munge:munge "$state/munge"

# munge: the key the package made, a socket of its own. Slurm signs every
# message with it; on several nodes every node needs the same key.
if [ ! -f /etc/munge/munge.key ]; then
  /usr/sbin/mungekey --create --keyfile /etc/munge/munge.key
  chown munge:munge /etc/munge/munge.key
  chmod 400 /etc/munge/munge.key
fi
mkdir -p /run/munge && chown munge:munge /run/munge
if ! munge -n >/dev/null 2>&1; then
  runuser -u munge -- /usr/sbin/munged --pid-file="$state/munge/munged.pid"
  sleep 1
  cp "$state/munge/munged.pid" "$state/munged.pid"
fi
munge -n | unmunge >/dev/null

cpus=$(nproc)
memory=$(awk '/MemTotal/ {print int($2 / 1024 / 2)}' /proc/meminfo)  # half the memory, in MB
if [ -f "$conf" ] && ! grep -q '^# slurm-local.sh' "$conf"; then
  cp "$conf" "$conf.before-local"
fi
cat > "$conf" <<EOF
# slurm-local.sh: one node, this machine, on 127.0.0.1 only
ClusterName=local
SlurmctldHost=localhost(127.0.0.1)
SlurmUser=root
SlurmdUser=root
# Bind to the address the names resolve to (127.0.0.1), not to every one.
CommunicationParameters=NoInAddrAny,NoCtldInAddrAny
AuthType=auth/munge
StateSaveLocation=$state/ctld
SlurmdSpoolDir=$state/spool
SlurmctldPidFile=$state/slurmctld.pid
SlurmdPidFile=$state/slurmd.pid
SlurmctldLogFile=$state/slurmctld.log
SlurmdLogFile=$state/slurmd.log
# Containers often lack the cgroup controllers Slurm's defaults want.
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
MpiDefault=none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
NodeName=localhost NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=$memory State=UNKNOWN
PartitionName=local Nodes=localhost Default=YES MaxTime=INFINITE State=UP
EOF

stop_slurm >/dev/null
sleep 1
/usr/sbin/slurmctld
/usr/sbin/slurmd -N localhost
for _ in $(seq 30); do
  sinfo -h -o %T 2>/dev/null | grep -qx idle && break
  sleep 1
done
sinfo
echo "Slurm on 127.0.0.1: one node 'localhost' with $cpus CPUs; stop it with: bash scripts/slurm-local.sh stop"
