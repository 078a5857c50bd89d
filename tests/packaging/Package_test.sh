#!/usr/bin/env bash
# The Debian package of a built tree: cpack makes it (from what the build
# has already compiled, so this takes seconds), dpkg-deb unpacks it, and its
# files, fields and metadata are checked, with desktop-file-validate,
# appstreamcli, groff, rsvg-convert (the scalable icon) and lintian.
#   Package_test.sh CPACK-CONFIG VERSION PROGRAM-NAME APPLICATION-TITLE QT-VERSION
# Exits 77 (skipped) with a message where one of the tools is missing.
set -uo pipefail
config=$1 version=$2 program=$3 title=$4 qt=$5
for tool in cpack dpkg-deb dpkg-shlibdeps desktop-file-validate appstreamcli groff rsvg-convert compare lintian; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (tools/install-deps installs it)"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failed=0
pass() { echo "PASS: $1"; passed=$((passed + 1)); }
fail() { echo "FAIL: $1"; failed=$((failed + 1)); }
# expect NAME COMMAND...: the command succeeds (its output is shown when it does not).
expect() {
  local name=$1
  shift
  if "$@" >"$work/out" 2>&1; then pass "$name"; else fail "$name"; cat "$work/out"; fi
}

cpack --config "$config" -G DEB -B "$work/out-deb" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
deb="$work/out-deb/zerv2htm_${version}_amd64.deb"
[[ -f $deb ]] || { echo "FAIL: no $deb"; ls "$work/out-deb"; exit 1; }
dpkg-deb -x "$deb" "$work/root"
root=$work/root

# Every file of the package, and nothing else.
expected="./usr/bin/$program
./usr/share/applications/zerv2htm.desktop
./usr/share/doc/zerv2htm/changelog.gz
./usr/share/doc/zerv2htm/copyright
./usr/share/icons/hicolor/32x32/apps/zerv2htm.png
./usr/share/icons/hicolor/scalable/apps/zerv2htm.svg
./usr/share/man/man1/zerv2htm.1.gz
./usr/share/metainfo/local.zerv2htm.zerv2htm.metainfo.xml"
[[ $program != zerv2htm ]] && expected+=$'\n'"./usr/share/man/man1/$program.1.gz"
actual=$(cd "$root" && find . \( -type f -o -type l \) | LC_ALL=C sort)
expect "the package holds exactly its files" test "$actual" == "$(LC_ALL=C sort <<<"$expected")"
[[ $actual == "$(LC_ALL=C sort <<<"$expected")" ]] || diff <(echo "$actual") <(LC_ALL=C sort <<<"$expected")

field() { dpkg-deb -f "$deb" "$1"; }
expect "Package: zerv2htm" test "$(field Package)" == zerv2htm
expect "Version: $version, the project's" test "$(field Version)" == "$version"
expect "Architecture: amd64" test "$(field Architecture)" == amd64
expect "Depends ties Qt's ABI: qt6-base-abi (= $qt)" grep -qF "qt6-base-abi (= $qt)" <<<"$(field Depends)"
depends_on() { [[ ", $(field Depends)" == *", $1 "* ]]; }
for library in libqt6widgets6 libqt6gui6 libqt6core6 libc6 libstdc++6; do
  expect "Depends from dpkg-shlibdeps: $library" depends_on "$library"
done
expect "a real description" test "$(field Description | wc -l)" -ge 5
expect "the program is stripped" sh -c \
  "file '$root/usr/bin/$program' | grep -q 'ELF 64-bit.*, stripped'"

desktop=$root/usr/share/applications/zerv2htm.desktop
expect "desktop-file-validate" desktop-file-validate "$desktop"
expect "desktop entry starts the program" grep -qx "Exec=$program" "$desktop"
expect "desktop entry names the window class: the title $title" grep -qx "StartupWMClass=$title" "$desktop"
expect "desktop entry names the icon" grep -qx "Icon=zerv2htm" "$desktop"
expect "desktop action \"Export as UTF-8\" starts the window so" sh -c \
  "grep -qx 'Actions=ExportUtf8;' '$desktop' && grep -qx 'Name=Export as UTF-8' '$desktop' &&
   grep -qx 'Exec=$program --charset=utf-8' '$desktop'"
icon=$root/usr/share/icons/hicolor/32x32/apps/zerv2htm.png
svg=$root/usr/share/icons/hicolor/scalable/apps/zerv2htm.svg
expect "the icon is 32 x 32" sh -c "file '$icon' | grep -q '32 x 32'"
# The scalable icon is the same picture: at 32 pixels it is the 32 x 32 icon,
# pixel for pixel, and it is drawn at every size a desktop asks for.
rsvg-convert -w 32 -h 32 "$svg" -o "$work/icon-32.png" 2>"$work/rsvg.log" || cat "$work/rsvg.log"
expect "the scalable icon at 32 pixels is the 32 x 32 icon" sh -c \
  "[ \"\$(compare -metric AE '$work/icon-32.png' '$icon' null: 2>&1)\" = 0 ]"
for size in 16 24 48 64 128 256; do
  expect "the scalable icon drawn at $size x $size" sh -c \
    "rsvg-convert -w $size -h $size '$svg' -o '$work/icon-$size.png' && file '$work/icon-$size.png' | grep -q '$size x $size'"
done
metainfo=$root/usr/share/metainfo/local.zerv2htm.zerv2htm.metainfo.xml
expect "appstreamcli validate" appstreamcli validate --no-net "$metainfo"
expect "metainfo: release $version, launched by the desktop entry" sh -c \
  "grep -q '<release version=\"$version\"' '$metainfo' && grep -q '>zerv2htm.desktop</launchable>' '$metainfo'"
expect "metainfo names the icon" grep -qF '<icon type="stock">zerv2htm</icon>' "$metainfo"

man=$root/usr/share/man/man1/zerv2htm.1.gz
zcat "$man" | groff -man -ww -z >"$work/groff.log" 2>&1
expect "groff -man -ww: no warning" test ! -s "$work/groff.log"
[[ -s $work/groff.log ]] && cat "$work/groff.log"
page=$(zcat "$man" | groff -man -Tutf8 2>/dev/null | col -b)
for section in NAME SYNOPSIS DESCRIPTION FILES ENVIRONMENT; do
  expect "manual page section $section" grep -qx "$section" <<<"$page"
done
for topic in aliases.ini ZERV2HTM_ALIASES XDG_CONFIG_HOME LC_NUMERIC LC_MONETARY LC_TIME TABLE.htm; do
  expect "manual page tells of $topic" grep -qF "$topic" <<<"$page"
done
expect "changelog names version $version" sh -c "zcat '$root/usr/share/doc/zerv2htm/changelog.gz' | head -n 1 | grep -qF '($version)'"
expect "copyright in the machine-readable format" grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  "$root/usr/share/doc/zerv2htm/copyright"

# lintian: no error and no warning (as root it says so; that line is not a finding).
lintian --pedantic "$deb" 2>&1 | grep -v 'running with root privileges' >"$work/lintian.log"
expect "lintian: no finding" test ! -s "$work/lintian.log"
[[ -s $work/lintian.log ]] && cat "$work/lintian.log"

echo "$passed passed, $failed failed"
((failed == 0))
