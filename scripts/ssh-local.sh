#!/usr/bin/env bash
# Three ssh "nodes" on this machine, node1, node2 and node3, all of them an
# sshd listening on 127.0.0.1 only, to try the GNU parallel recipe of
# docs/sweeps.md end to end. Sets up what every ssh host list needs: a key
# without a passphrase, that key authorised, and the host key known, so
# that ssh asks nothing. Not part of the tests. Run as root on Debian 12.
#
#   bash scripts/ssh-local.sh          # install, configure, start; then ssh node1 true
#   bash scripts/ssh-local.sh stop     # stop the sshd this script started
#
# What it writes: an sshd configuration and host key under
# /var/lib/ssh-local, ~/.ssh/id_ed25519 (when there is none), a line in
# ~/.ssh/authorized_keys and ~/.ssh/known_hosts, and a block in
# ~/.ssh/config that names the three nodes.
set -euo pipefail

state=/var/lib/ssh-local
port=2222

if [ "${1:-}" = stop ]; then
  if [ -f "$state/sshd.pid" ]; then
    pid=$(cat "$state/sshd.pid")
    kill "$pid" 2>/dev/null && echo "stopped sshd ($pid)" || true
    rm -f "$state/sshd.pid"
  fi
  exit 0
fi

if [ ! -x /usr/sbin/sshd ] || ! command -v parallel >/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends openssh-server openssh-client parallel
fi

mkdir -p "$state" /run/sshd
[ -f "$state/host_ed25519" ] || ssh-keygen -q -t ed25519 -N '' -f "$state/host_ed25519"
cat > "$state/sshd_config" <<EOF
ListenAddress 127.0.0.1
Port $port
HostKey $state/host_ed25519
PidFile $state/sshd.pid
PasswordAuthentication no
KbdInteractiveAuthentication no
PubkeyAuthentication yes
PermitRootLogin prohibit-password
UsePAM no
EOF
if [ -f "$state/sshd.pid" ] && kill -0 "$(cat "$state/sshd.pid")" 2>/dev/null; then
  kill "$(cat "$state/sshd.pid")"
  sleep 1
fi
/usr/sbin/sshd -f "$state/sshd_config"

# The user's side. GNU parallel runs plain ssh: a passphrase, a password
# prompt or an unknown host key would stop every shard.
mkdir -p ~/.ssh && chmod 700 ~/.ssh
[ -f ~/.ssh/id_ed25519 ] || ssh-keygen -q -t ed25519 -N '' -f ~/.ssh/id_ed25519
touch ~/.ssh/authorized_keys && chmod 600 ~/.ssh/authorized_keys
grep -qxF "$(cat ~/.ssh/id_ed25519.pub)" ~/.ssh/authorized_keys || cat ~/.ssh/id_ed25519.pub >> ~/.ssh/authorized_keys
for _ in $(seq 10); do
  keys=$(ssh-keyscan -p "$port" 127.0.0.1 2>/dev/null) && [ -n "$keys" ] && break
  sleep 1
done
touch ~/.ssh/known_hosts
grep -qF "$(echo "$keys" | head -1)" ~/.ssh/known_hosts || echo "$keys" >> ~/.ssh/known_hosts
touch ~/.ssh/config
if ! grep -q '^# ssh-local.sh' ~/.ssh/config; then
  cat >> ~/.ssh/config <<EOF
# ssh-local.sh: three names for the sshd on 127.0.0.1
Host node1 node2 node3
  HostName 127.0.0.1
  Port $port
  BatchMode yes
EOF
fi
chmod 600 ~/.ssh/config

for node in node1 node2 node3; do ssh "$node" 'echo "$(hostname): $SSH_CONNECTION"'; done
echo "ssh nodes node1 node2 node3 on 127.0.0.1:$port; stop the sshd with: bash scripts/ssh-local.sh stop"
