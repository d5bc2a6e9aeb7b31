#!/usr/bin/env bash
# Builds the Debian packages (scripts/package.sh) and checks them and what
# they install, each check by name; ends with a failure when any check
# fails. Needs the release build (test.sh runs this after it) and the
# packages of deps.sh: desktop-file-utils, appstream, lintian, man-db.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/package.sh >/dev/null || { echo "FAIL packages build"; exit 1; }
packages=(path-system-cli path-system path-system-movie)
declare -A debs
for package in "${packages[@]}"; do
  found=(build/"${package}"_*_*.deb)
  if ((${#found[@]} != 1)) || [[ ! -f ${found[0]} ]]; then
    echo "FAIL packages build: expected one build/${package}_VERSION_ARCH.deb, found: ${found[*]}"
    exit 1
  fi
  debs[$package]=${found[0]}
done
deb=${debs[path-system]}
version=$(dpkg-deb -f "$deb" Version)
arch=$(dpkg-deb -f "$deb" Architecture)
app_id=$(sed -n 's/^PATH_SYSTEM_APP_ID:STRING=//p' build/CMakeCache.txt)
echo "packages: ${debs[*]} (version $version, $arch, application id $app_id)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# All three unpacked into one tree, as they install.
for package in "${packages[@]}"; do dpkg-deb -x "${debs[$package]}" "$work/root"; done
failures=0

# check NAME COMMAND...: runs the command, its output indented, and notes a
# failure under the check's name.
check() {
  local name=$1
  shift
  local output
  if output=$("$@" 2>&1); then
    echo "ok   $name"
    [[ -n $output ]] && sed 's/^/       /' <<<"$output"
  else
    echo "FAIL $name"
    sed 's/^/       /' <<<"$output"
    failures=$((failures + 1))
  fi
}

file_names_match() {
  local package
  for package in "${packages[@]}"; do
    [[ $(basename "${debs[$package]}") == "${package}_${version}_${arch}.deb" ]] || {
      echo "named $(basename "${debs[$package]}"), not ${package}_${version}_${arch}.deb"
      return 1
    }
    [[ $(dpkg-deb -f "${debs[$package]}" Version) == "$version" ]] || { echo "$package: another version"; return 1; }
  done
  [[ $version == $(sed -n 's/^version = "\(.*\)"$/\1/p' pyproject.toml) ]] || {
    echo "version $version is not pyproject.toml's"
    return 1
  }
}
check "each package is named PACKAGE_VERSION_ARCH.deb with the project's version" file_names_match

# What each package must hold: the command-line program with its manual
# page and docs; the window's program with its menu entry, icon (an SVG and
# the sizes menus, panels and docks ask for) and AppStream data; the movie
# program. Each its copyright file and changelog.
declare -A expected_files
expected_files[path-system-cli]="usr/bin/path-system usr/share/man/man1/path-system.1.gz
  usr/share/doc/path-system-cli/README.md usr/share/doc/path-system-cli/LICENSE usr/share/doc/path-system-cli/docs/sweeps.md"
expected_files[path-system]="usr/libexec/path-system/path-system usr/share/applications/$app_id.desktop
  usr/share/metainfo/$app_id.metainfo.xml usr/share/icons/hicolor/scalable/apps/path-system.svg"
for size in 16 22 24 32 48 64 128 256; do
  expected_files[path-system]+=" usr/share/icons/hicolor/${size}x${size}/apps/path-system.png"
done
expected_files[path-system-movie]="usr/libexec/path-system/path-system-movie"
for package in "${packages[@]}"; do
  expected_files[$package]+=" usr/share/doc/$package/copyright usr/share/doc/$package/changelog.gz"
done
holds_files() {
  local package listing missing=0 file
  for package in "${packages[@]}"; do
    listing=$(dpkg-deb -c "${debs[$package]}" | awk '{print $6}')
    for file in ${expected_files[$package]}; do
      grep -qxF "./$file" <<<"$listing" || { echo "$package: missing $file"; missing=1; }
    done
  done
  # No file in two packages: apt would refuse to install the second.
  local twice
  twice=$(for package in "${packages[@]}"; do dpkg-deb -c "${debs[$package]}" | awk '$1 !~ /^d/ {print $6}'; done |
    sort | uniq -d)
  [[ -z $twice ]] || { echo "in two packages: $twice"; missing=1; }
  return "$missing"
}
check "each package holds its program and files, and no file is in two" holds_files

png_sizes() {
  local bad=0
  for size in 16 22 24 32 48 64 128 256; do
    local png=$work/root/usr/share/icons/hicolor/${size}x${size}/apps/path-system.png
    local header
    header=$(file -b "$png")
    [[ $header == "PNG image data, $size x $size, "* ]] || { echo "$png: $header"; bad=1; }
  done
  return "$bad"
}
check "each PNG icon has the size of its folder" png_sizes

# Depends: what each program links (dpkg-shlibdeps), and the command-line
# package of the same version for the two that run through it. The
# command-line package pulls neither Qt nor FFmpeg, the movie package no Qt.
depends_from_binaries() {
  local package depends library bad=0
  declare -A wanted=(
    [path-system-cli]="zlib1g libc6 libstdc++6"
    [path-system]="libqt6widgets6 libqt6gui6 libqt6core6 zlib1g libavformat59 libavcodec59 libavutil57 libc6 libstdc++6"
    [path-system-movie]="libavformat59 libavcodec59 libavutil57 zlib1g libc6 libstdc++6")
  declare -A unwanted=([path-system-cli]="libqt6 libav" [path-system]="" [path-system-movie]="libqt6")
  for package in "${packages[@]}"; do
    depends=$(dpkg-deb -f "${debs[$package]}" Depends)
    echo "$package: Depends: $depends"
    for library in ${wanted[$package]}; do
      grep -q "\b$library\b" <<<"$depends" || { echo "$package: no dependency on $library"; bad=1; }
    done
    for library in ${unwanted[$package]}; do
      grep -q "\b$library" <<<"$depends" && { echo "$package: depends on $library"; bad=1; }
    done
    if [[ $package != path-system-cli ]] && ! grep -qF "path-system-cli (= $version)" <<<"$depends"; then
      echo "$package: does not depend on path-system-cli (= $version)"
      bad=1
    fi
  done
  return "$bad"
}
check "the run-time dependencies come from the binaries; none of Qt or FFmpeg for path-system-cli" depends_from_binaries

check "desktop-file-validate" desktop-file-validate "$work/root/usr/share/applications/$app_id.desktop"
check "appstreamcli validate" appstreamcli validate --no-net "$work/root/usr/share/metainfo/$app_id.metainfo.xml"

entry_matches() {
  local desktop=$work/root/usr/share/applications/$app_id.desktop
  local exec icon
  exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
  icon=$(sed -n 's/^Icon=//p' "$desktop")
  [[ -x $work/root/usr/bin/$exec ]] || { echo "Exec=$exec is not in usr/bin"; return 1; }
  [[ -f $work/root/usr/share/icons/hicolor/scalable/apps/$icon.svg ]] || { echo "Icon=$icon is not installed"; return 1; }
  grep -qF "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" \
    "$work/root/usr/share/metainfo/$app_id.metainfo.xml" || { echo "the metadata does not launch $app_id.desktop"; return 1; }
}
check "the menu entry runs the installed program with the installed icon" entry_matches

# lintian: errors fail; the warnings and others are shown.
lint() {
  local output status
  output=$(lintian --fail-on error --display-info --allow-root --tag-display-limit 0 "${debs[@]}" 2>&1)
  status=$?
  echo "$output"
  return "$status"
}
check "lintian finds no errors" lint

# One build packs into the same bytes each time: CPack run again into two
# other folders gives files equal to the first (time stamps, order, owners
# and modes of the members fixed). That a build in another folder compiles
# to the same programs is scripts/reproducible-build.sh's (too slow here).
same_bytes_again() {
  local again package bad=0
  for again in again-1 again-2; do
    bash scripts/package.sh "$work/$again" >/dev/null 2>&1 || { echo "packing again into $again failed"; return 1; }
    for package in "${packages[@]}"; do
      cmp "${debs[$package]}" "$work/$again/$(basename "${debs[$package]}")" || bad=1
    done
  done
  return "$bad"
}
check "the packages packed again are the same bytes" same_bytes_again

# Nothing in them names the folders they were built in, and every member
# carries the commit's time.
no_build_folders() {
  local found package times
  found=$(grep -rlaF -e "$root" -e "$root/build" "$work/root" || true)
  [[ -z $found ]] || { echo "naming $root: $found"; return 1; }
  for package in "${packages[@]}"; do
    times=$(TZ=UTC dpkg-deb -c "${debs[$package]}" | awk '{print $4, $5}' | sort -u)
    [[ $times == "$(date -u -d "@$(git log -1 --format=%ct)" '+%Y-%m-%d %H:%M')" ]] ||
      { echo "$package: members of other times than the commit's: $times"; return 1; }
  done
}
check "no build folder named inside the packages; every member of the commit's time" no_build_folders

# The installed program draws what the build tree's draws.
same_picture() {
  local prefix=$1
  "$root/build/path-system" --headless --seed 7 --steps 3 --snapshot "$work/build.png" || return 1
  "$prefix/bin/path-system" --headless --seed 7 --steps 3 --snapshot "$work/installed.png" || return 1
  cmp "$work/build.png" "$work/installed.png"
}
check "the packages' program gives the build tree's picture" same_picture "$work/root/usr"

cmake --install build --prefix "$work/prefix" >/dev/null
check "cmake --install: the installed program gives the build tree's picture" same_picture "$work/prefix"

# The manual page renders without warnings, names every option --help
# lists under the same heading, and points at the documentation where the
# package put it.
man_page() {
  local page=$1 docdir=$2 text
  text=$(MANWIDTH=200 man --warnings -E UTF-8 -l "$page" 2>"$work/man-warnings") || return 1
  if [[ -s $work/man-warnings ]]; then
    cat "$work/man-warnings"
    return 1
  fi
  local help section heading missing=0
  help=$("$root/build/path-system" --help)
  for section in Window Headless Sweep; do
    heading=$(tr '[:lower:]' '[:upper:]' <<<"$section")" OPTIONS"
    local body
    body=$(awk -v h="$heading" '$0 == h {on = 1; next} /^[A-Z]/ {on = 0} on' <<<"$text")
    [[ -n $body ]] || { echo "no section $heading"; missing=1; continue; }
    local options
    options=$(awk -v h="$section options:" '$0 == h {on = 1; next} /^[A-Z]/ {on = 0}
                on && /^  -/ {sub(/^  (-h, )?/, ""); print $1}' <<<"$help")
    [[ -n $options ]] || { echo "--help lists no $section options"; missing=1; }
    for option in $options; do
      grep -qE "^ +(-h, )?$option( |$)" <<<"$body" || { echo "$heading: $option is missing"; missing=1; }
    done
  done
  for part in "RUN RECORDS" "EXIT STATUS" "ENVIRONMENT" "FILES"; do
    grep -qx "$part" <<<"$text" || { echo "no section $part"; missing=1; }
  done
  grep -q "PATH_SYSTEM_KERNEL" <<<"$text" || { echo "PATH_SYSTEM_KERNEL is not described"; missing=1; }
  grep -qF "$docdir/README.md" <<<"$text" || { echo "the page does not name $docdir/README.md"; missing=1; }
  return "$missing"
}
check "man -l renders the package's page with every option of --help" \
  man_page "$work/root/usr/share/man/man1/path-system.1.gz" /usr/share/doc/path-system-cli
check "man -l renders the page cmake --install wrote for its prefix" \
  man_page "$work/prefix/share/man/man1/path-system.1.gz" "$work/prefix/share/doc/path-system-cli"

if ((failures)); then
  echo "$failures package check(s) failed"
  exit 1
fi
echo "all package checks passed"
