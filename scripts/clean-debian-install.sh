#!/usr/bin/env bash
# Installs the Debian packages on a clean Debian 12 and runs them there:
# makes a minimal Debian 12 (bookworm) root with debootstrap and, as an
# ordinary user there:
#   1. path-system-cli alone: its footprint (the packages apt adds and the
#      disk they take), a headless run and a sweep against the build tree's
#      bytes, --version, and --plot and --movie naming the packages that add
#      them;
#   2. path-system-movie: a movie, the build tree's bytes;
#   3. path-system: the window from the menu entry's command under Xvfb (a
#      screenshot, copied out as SCREENSHOT), a sweep's plot, the menu
#      entry, icon and manual page;
#   4. apt purge of all three: nothing of them left.
#
# Not part of the tests: it downloads a base system (about 300 MB unpacked)
# from Debian's archive. Run as root, after scripts/package.sh:
#   bash scripts/clean-debian-install.sh [MIRROR] [SCREENSHOT]
# MIRROR defaults to http://deb.debian.org/debian, SCREENSHOT to
# build/clean-debian-window.png. With PATH_SYSTEM_CLEAN_BASE=FOLDER, a root
# debootstrap made before (debootstrap --variant=minbase bookworm FOLDER) is
# copied instead of made again.
set -euo pipefail
cd "$(dirname "$0")/.."
root_dir=$PWD
mirror=${1:-http://deb.debian.org/debian}
screenshot=${2:-build/clean-debian-window.png}

if ((EUID != 0)); then
  echo "run as root: debootstrap and chroot need it" >&2
  exit 2
fi
declare -A debs
for package in path-system-cli path-system path-system-movie; do
  found=(build/"${package}"_*_*.deb)
  if [[ ! -f ${found[0]} ]]; then
    echo "no build/${package}_*.deb: run bash scripts/package.sh first" >&2
    exit 2
  fi
  debs[$package]=${found[0]}
done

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

if [[ -n ${PATH_SYSTEM_CLEAN_BASE:-} ]]; then
  echo "== a copy of the debootstrap root $PATH_SYSTEM_CLEAN_BASE"
  cp -a "$PATH_SYSTEM_CLEAN_BASE" "$target"
else
  echo "== debootstrap bookworm from $mirror into $target"
  debootstrap --variant=minbase bookworm "$target" "$mirror" >"$work/debootstrap.log" 2>&1 || {
    tail -20 "$work/debootstrap.log"
    exit 1
  }
fi
mount -t proc proc "$target/proc"
mount --bind /dev "$target/dev"
mount --bind /dev/pts "$target/dev/pts"
in_root() { chroot "$target" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }
# An ordinary user's login, in a folder of its own.
in_root useradd --create-home --shell /bin/bash walker
as_user() {
  chroot --userspec=walker:walker "$target" env -i PATH=/usr/bin:/bin HOME=/home/walker USER=walker LANG=C.UTF-8 \
    sh -c 'cd "$HOME" && exec "$@"' sh "$@"
}
apt_install() {
  in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$@" >"$work/apt.log" 2>&1 || {
    tail -30 "$work/apt.log"
    exit 1
  }
}
for package in "${!debs[@]}"; do cp "${debs[$package]}" "$target/tmp/"; done
deb_in_root() { echo "/tmp/$(basename "${debs[$1]}")"; }
in_root apt-get update -qq

status=0
fail() { echo "FAIL $*"; status=1; }
# same NAME ROOT_FILE BUILD_FILE: the root's output is the build tree's, byte for byte.
same() {
  if cmp "$target$2" "$3"; then echo "$1: the build tree's, byte for byte"; else fail "$1 differs from the build tree's"; fi
}

# install_measured PACKAGE: installs its .deb with apt (Recommends too, as
# apt does by default) and says what that added: $count packages ($added)
# and $grown kB of the root (du, without apt's caches).
root_kb() {
  du -skx --exclude="$target/tmp" --exclude="$target/var/cache/apt" --exclude="$target/var/lib/apt/lists" "$target" |
    cut -f1
}
install_measured() {
  local before after kb_before
  before=$(in_root dpkg-query -W -f='${Package}\n' | sort)
  kb_before=$(root_kb)
  apt_install "$(deb_in_root "$1")"
  grep -E "^Setting up $1 |additional disk space" "$work/apt.log" || true
  after=$(in_root dpkg-query -W -f='${Package}\n' | sort)
  grown=$(($(root_kb) - kb_before))
  added=$(comm -13 <(echo "$before") <(echo "$after"))
  count=$(grep -c . <<<"$added")
  echo "$1: packages installed: $count, $grown kB more on disk (du)"
}

echo "== 1. path-system-cli alone: what it adds"
install_measured path-system-cli
echo "they are: $(tr '\n' ' ' <<<"$added")"
disk_before=0 disk_after=$grown
((count <= 20)) || fail "path-system-cli brings $count packages, more than 20"
((disk_after - disk_before <= 25 * 1024)) || fail "path-system-cli takes more than 25 MB"
if grep -qiE "^(libqt6|libav|qt6)" <<<"$added"; then fail "path-system-cli brings Qt or FFmpeg: $added"; fi

as_user path-system --headless --seed 7 --steps 3000 --snapshot clean.png
build/path-system --headless --seed 7 --steps 3000 --snapshot "$work/build.png"
same "the snapshot of --headless --seed 7 --steps 3000" /home/walker/clean.png "$work/build.png"
sweep=(--sweep --angle 30,150 --wiggle 0:20:10 --runs 2 --steps 60 --cell-size 10 --seed 77)
as_user path-system "${sweep[@]}" --csv sweep.csv 2>/dev/null
build/path-system "${sweep[@]}" --csv "$work/sweep.csv" 2>/dev/null
same "a sweep's CSV" /home/walker/sweep.csv "$work/sweep.csv"
version=$(as_user path-system --version 2>&1) && echo "--version: $version" || fail "--version: $version"
said=$(as_user path-system "${sweep[@]}" --csv plotted.csv --plot plot.png 2>&1) || true
[[ $said == *"package path-system adds them"* ]] && echo "--plot without the window: $said" || fail "--plot: $said"
said=$(as_user path-system --headless --steps 30 --seed 7 --movie walk.mkv 2>&1) || true
[[ $said == *"package path-system-movie"* ]] && echo "--movie without movies: $said" || fail "--movie: $said"
said=$(as_user path-system 2>&1) || true
[[ $said == *"package path-system "* ]] && echo "the window without it: $said" || fail "no window: $said"

echo "== 2. path-system-movie"
install_measured path-system-movie
as_user path-system --headless --steps 30 --seed 7 --movie walk.mkv 2>/dev/null || fail "--movie failed"
build/path-system --headless --steps 30 --seed 7 --movie "$work/walk.mkv" 2>/dev/null
same "a movie (--movie walk.mkv)" /home/walker/walk.mkv "$work/walk.mkv"

echo "== 3. path-system: the window"
install_measured path-system
entries=("$target"/usr/share/applications/*.desktop)
[[ -f ${entries[0]} ]] || fail "no menu entry in /usr/share/applications"
entry=${entries[0]}
echo "menu entry: ${entry#"$target"}"
icon=$(sed -n 's/^Icon=//p' "$entry")
app_id=$(basename "$entry" .desktop)
for file in /usr/bin/path-system /usr/libexec/path-system/path-system /usr/libexec/path-system/path-system-movie \
  "/usr/share/icons/hicolor/scalable/apps/$icon.svg" "/usr/share/icons/hicolor/48x48/apps/$icon.png" \
  /usr/share/man/man1/path-system.1.gz "/usr/share/metainfo/$app_id.metainfo.xml"; do
  [[ -f $target$file ]] && echo "present: $file" || fail "missing: $file"
done
as_user path-system "${sweep[@]}" --csv plotted.csv --plot plot.png 2>/dev/null || fail "--plot failed"
build/path-system "${sweep[@]}" --csv "$work/plotted.csv" --plot "$work/plot.png" 2>/dev/null
same "a sweep's plot" /home/walker/plot.png "$work/plot.png"

apt_install --no-install-recommends xvfb xauth man-db
command=$(sed -n 's/^Exec=//p' "$entry" | sed 's/ %[fFuU]//')
echo "Exec: $command"
# The screen's framebuffer is a file (-fbdir): copied while the window shows.
output=$(as_user xvfb-run -a -s "-screen 0 1024x768x24 -fbdir /tmp" \
  sh -c "$command --quit-after 4 & sleep 3; cp /tmp/Xvfb_screen0 screen.xwd; wait" 2>"$work/window.err") ||
  fail "the window exited with status $? ($(head -5 "$work/window.err"))"
echo "window: $output"
[[ $output =~ steps:\ ([0-9]+) ]] && ((BASH_REMATCH[1] > 0)) || fail "expected 'steps: N' with N > 0"
if [[ -f $target/home/walker/screen.xwd ]] && convert "xwd:$target/home/walker/screen.xwd" "$screenshot"; then
  echo "screenshot of the window: $screenshot"
else
  fail "no screenshot"
fi

page=$(as_user env MANWIDTH=80 man path-system 2>&1) || fail "man path-system failed"
head -12 <<<"$page"
grep -q -- "--headless" <<<"$page" || fail "the manual page does not show --headless"

echo "== 4. apt purge"
in_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q path-system path-system-movie path-system-cli \
  >"$work/purge.log" 2>&1 || { tail -20 "$work/purge.log"; fail "apt purge failed"; }
grep -E "^(Removing|Purging)" "$work/purge.log"
left=$(in_root dpkg-query -W -f='${Package} ${Status}\n' 'path-system*' 2>/dev/null | grep -v "not-installed" || true)
[[ -z $left ]] || fail "still known to dpkg: $left"
for file in /usr/bin/path-system /usr/libexec/path-system /usr/share/doc/path-system /usr/share/doc/path-system-cli \
  /usr/share/doc/path-system-movie /usr/share/man/man1/path-system.1.gz "/usr/share/applications/$app_id.desktop"; do
  [[ -e $target$file ]] && fail "left after purge: $file"
done
echo "nothing of the packages left"

if ((status)); then
  echo "clean Debian 12 install: FAILED"
else
  echo "clean Debian 12 install: passed"
fi
exit "$status"
