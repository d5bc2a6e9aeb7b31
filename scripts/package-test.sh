#!/usr/bin/env bash
# Builds the Debian package (scripts/package.sh) and checks it and what it
# installs, each check by name; ends with a failure when any check fails.
# Needs the release build (test.sh runs this after it) and the packages of
# deps.sh: desktop-file-utils, appstream, lintian, man-db.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/package.sh >/dev/null || { echo "FAIL package builds"; exit 1; }
debs=(build/path-system_*_*.deb)
if ((${#debs[@]} != 1)) || [[ ! -f ${debs[0]} ]]; then
  echo "FAIL package builds: expected one build/path-system_VERSION_ARCH.deb, found: ${debs[*]}"
  exit 1
fi
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
arch=$(dpkg-deb -f "$deb" Architecture)
app_id=$(sed -n 's/^PATH_SYSTEM_APP_ID:STRING=//p' build/CMakeCache.txt)
echo "package: $deb (version $version, $arch, application id $app_id)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"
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

file_name_matches() {
  [[ $(basename "$deb") == "path-system_${version}_${arch}.deb" ]] || {
    echo "named $(basename "$deb"), not path-system_${version}_${arch}.deb"
    return 1
  }
  [[ $version == $(sed -n 's/^version = "\(.*\)"$/\1/p' pyproject.toml) ]] || {
    echo "version $version is not pyproject.toml's"
    return 1
  }
}
check "the package is named path-system_VERSION_ARCH.deb with the project's version" file_name_matches

# What the package must hold: the program, its menu entry, its icon as an
# SVG and in the sizes menus, panels and docks ask for, the manual page, the
# AppStream data, and the README, licence and copyright file.
expected_files=(
  usr/bin/path-system
  "usr/share/applications/$app_id.desktop"
  "usr/share/metainfo/$app_id.metainfo.xml"
  usr/share/icons/hicolor/scalable/apps/path-system.svg
  usr/share/man/man1/path-system.1.gz
  usr/share/doc/path-system/README.md
  usr/share/doc/path-system/LICENSE
  usr/share/doc/path-system/copyright
  usr/share/doc/path-system/changelog.gz
)
for size in 16 22 24 32 48 64 128 256; do
  expected_files+=("usr/share/icons/hicolor/${size}x${size}/apps/path-system.png")
done
holds_files() {
  local listing missing=0
  listing=$(dpkg-deb -c "$deb" | awk '{print $6}')
  for file in "${expected_files[@]}"; do
    grep -qxF "./$file" <<<"$listing" || { echo "missing: $file"; missing=1; }
  done
  return "$missing"
}
check "the package holds the program, menu entry, icons, manual page, metadata and docs" holds_files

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

depends_from_binary() {
  local depends
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "Depends: $depends"
  # dpkg-shlibdeps names the libraries the binary links.
  for library in libqt6widgets6 libqt6gui6 libqt6core6 zlib1g libavformat59 libavcodec59 libavutil57 libc6 libstdc++6; do
    grep -q "\b$library\b" <<<"$depends" || { echo "no dependency on $library"; return 1; }
  done
}
check "the run-time dependencies come from the binary" depends_from_binary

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
  output=$(lintian --fail-on error --display-info --allow-root --tag-display-limit 0 "$deb" 2>&1)
  status=$?
  echo "$output"
  return "$status"
}
check "lintian finds no errors" lint

# The installed program draws what the build tree's draws.
same_picture() {
  local prefix=$1
  "$root/build/path-system" --headless --seed 7 --steps 3 --snapshot "$work/build.png" || return 1
  "$prefix/bin/path-system" --headless --seed 7 --steps 3 --snapshot "$work/installed.png" || return 1
  cmp "$work/build.png" "$work/installed.png"
}
check "the package's program gives the build tree's picture" same_picture "$work/root/usr"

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
  man_page "$work/root/usr/share/man/man1/path-system.1.gz" /usr/share/doc/path-system
check "man -l renders the page cmake --install wrote for its prefix" \
  man_page "$work/prefix/share/man/man1/path-system.1.gz" "$work/prefix/share/doc/path-system"

if ((failures)); then
  echo "$failures package check(s) failed"
  exit 1
fi
echo "all package checks passed"
