#!/usr/bin/env bash
# Installs the Debian package on a clean Debian 12 and runs it there: makes a
# minimal Debian 12 (bookworm) root with debootstrap, installs
# build/path-system_*.deb into it with apt, and checks that the program runs
# headless (the build tree's picture, bit for bit), that its window opens
# under Xvfb from the menu entry's command, and that the menu entry, icon
# and manual page are in place.
#
# Not part of the tests: it downloads a base system (about 300 MB unpacked)
# from Debian's archive. Run as root, after scripts/package.sh:
#   bash scripts/clean-debian-install.sh [MIRROR]
# MIRROR defaults to http://deb.debian.org/debian.
set -euo pipefail
cd "$(dirname "$0")/.."
root_dir=$PWD
mirror=${1:-http://deb.debian.org/debian}

if ((EUID != 0)); then
  echo "run as root: debootstrap and chroot need it" >&2
  exit 2
fi
debs=(build/path-system_*_*.deb)
if [[ ! -f ${debs[0]} ]]; then
  echo "no build/path-system_*.deb: run bash scripts/package.sh first" >&2
  exit 2
fi
deb=${debs[0]}

work=$(mktemp -d /var/tmp/path-system-clean.XXXXXX)
target=$work/root
mounts=("$target/dev/pts" "$target/dev" "$target/proc")
cleanup() {
  local mount busy=0
  for mount in "${mounts[@]}"; do
    if mountpoint -q "$mount" 2>/dev/null; then umount -l "$mount" || true; fi
  done
  for mount in "${mounts[@]}"; do
    if mountpoint -q "$mount" 2>/dev/null; then busy=1; fi
  done
  # Never remove through a mount: the host's /dev is bound into the root.
  if ((busy)); then
    echo "left $work behind: still mounted" >&2
  else
    rm -rf --one-file-system "$work"
  fi
}
trap cleanup EXIT

echo "== debootstrap bookworm from $mirror into $target"
debootstrap --variant=minbase bookworm "$target" "$mirror" >"$work/debootstrap.log" 2>&1 || {
  tail -20 "$work/debootstrap.log"
  exit 1
}
mount -t proc proc "$target/proc"
mount --bind /dev "$target/dev"
mount --bind /dev/pts "$target/dev/pts"
in_root() { chroot "$target" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

echo "== apt install ./$(basename "$deb")"
cp "$deb" "$target/tmp/"
in_root apt-get update -qq
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "/tmp/$(basename "$deb")" \
  >"$work/apt.log" 2>&1 || {
  tail -30 "$work/apt.log"
  exit 1
}
grep -E "^(Setting up|Unpacking) path-system" "$work/apt.log"
in_root dpkg-query -W -f='installed: ${Package} ${Version} ${Status}\n' path-system

status=0
fail() { echo "FAIL $*"; status=1; }

echo "== the installed files"
entries=("$target"/usr/share/applications/*.desktop)
[[ -f ${entries[0]} ]] || fail "no menu entry in /usr/share/applications"
entry=${entries[0]}
echo "menu entry: ${entry#"$target"}"
icon=$(sed -n 's/^Icon=//p' "$entry")
app_id=$(basename "$entry" .desktop)
for file in /usr/bin/path-system "/usr/share/icons/hicolor/scalable/apps/$icon.svg" \
  "/usr/share/icons/hicolor/48x48/apps/$icon.png" /usr/share/man/man1/path-system.1.gz \
  "/usr/share/metainfo/$app_id.metainfo.xml" /usr/share/doc/path-system/copyright; do
  [[ -f $target$file ]] && echo "present: $file" || fail "missing: $file"
done

echo "== headless"
in_root path-system --headless --seed 7 --steps 3 --snapshot /tmp/clean.png
build/path-system --headless --seed 7 --steps 3 --snapshot "$work/build.png"
if cmp "$target/tmp/clean.png" "$work/build.png"; then
  echo "the snapshot of --headless --seed 7 --steps 3 is the build tree's, byte for byte"
else
  fail "the snapshot differs from the build tree's"
fi
in_root path-system --headless --seed 7 --steps 3000 --snapshot /tmp/clean-3000.png
build/path-system --headless --seed 7 --steps 3000 --snapshot "$work/build-3000.png"
cmp "$target/tmp/clean-3000.png" "$work/build-3000.png" && echo "so is that of 3000 steps" ||
  fail "the snapshot of 3000 steps differs"

echo "== the window from the menu entry, under Xvfb"
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends xvfb xauth man-db \
  >"$work/apt-tools.log" 2>&1 || {
  tail -20 "$work/apt-tools.log"
  exit 1
}
command=$(sed -n 's/^Exec=//p' "$entry")
echo "Exec=$command"
output=$(in_root xvfb-run -a -s "-screen 0 1024x768x24" sh -c "$command --quit-after 3" 2>"$work/window.err") ||
  fail "the window exited with status $? ($(head -5 "$work/window.err"))"
echo "window: $output"
[[ $output =~ ^steps:\ ([0-9]+)$ ]] && ((BASH_REMATCH[1] > 0)) || fail "expected 'steps: N' with N > 0"

echo "== man path-system"
page=$(in_root env MANWIDTH=80 man path-system 2>&1) || fail "man path-system failed"
head -12 <<<"$page"
grep -q -- "--headless" <<<"$page" || fail "the manual page does not show --headless"

if ((status)); then
  echo "clean Debian 12 install: FAILED"
else
  echo "clean Debian 12 install: passed"
fi
exit "$status"
