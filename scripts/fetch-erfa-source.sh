#!/usr/bin/env bash
# ERFA's C sources for the Windows host's build, which cannot use Debian's liberfa-dev (built for
# Linux only): Debian's own source package of the version liberfa-dev is, fetched by apt from
# bookworm's source index and unpacked into build/erfa-source/ (the win32 preset builds it there).
#   scripts/fetch-erfa-source.sh [FOLDER]     default build/erfa-source
# apt reads a sources list of this script's own (a deb-src line for bookworm, signed by Debian's
# archive key) with lists and cache under FOLDER, so the system's apt configuration is neither
# needed nor changed, and no root either; apt checks the signed index and every file's checksum
# against it as it does for the system's own sources. Does nothing when FOLDER already holds
# that version. Fails with one line, leaving no half-unpacked tree, where it cannot.
set -euo pipefail
cd "$(dirname "$0")/.."

folder=${1:-build/erfa-source}
# The version of Debian 12's liberfa-dev, whose liberfa.a the Linux host links: both hosts then
# run the same ERFA.
version=2.0.0
debian_version=2.0.0-1
tree=$folder/erfa-$version

fail() {
  echo "fetch-erfa-source: $*" >&2
  exit 1
}

if [ -f "$tree/src/erfa.h" ] && [ "$(cat "$folder/version" 2>/dev/null)" = "$debian_version" ]; then
  exit 0
fi
for tool in apt-get dpkg-source; do
  command -v $tool >/dev/null 2>&1 || fail "$tool is not installed (Debian packages apt and dpkg-dev; scripts/packages.sh list test)"
done
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
[ -f $keyring ] || fail "no $keyring to check Debian's index with (Debian package debian-archive-keyring)"

apt_dir=$(realpath -m "$folder/apt")
rm -rf "$apt_dir" "$tree" "$folder/version"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/parts" "$apt_dir/download"
cat >"$apt_dir/sources.list" <<SOURCES
deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm main
SOURCES
apt_options=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/parts"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
  -o "APT::Sandbox::User=$(id -un)" -o "Debug::NoLocking=1" -q
)
apt-get "${apt_options[@]}" update >"$apt_dir/update.log" 2>&1 ||
  fail "apt-get update of Debian's source index failed: $(grep -E '^(E|W):' "$apt_dir/update.log" | head -n 1)"
(cd "$apt_dir/download" && apt-get "${apt_options[@]}" source --download-only "erfa=$debian_version") \
  >"$apt_dir/source.log" 2>&1 ||
  fail "apt-get source erfa=$debian_version failed: $(grep -E '^(E|W):' "$apt_dir/source.log" | head -n 1)"
# The checksums apt checked come from the signed index; dpkg-source checks the files against
# the .dsc once more as it unpacks.
unpacked=$apt_dir/unpacked
dpkg-source -x "$apt_dir/download/erfa_$debian_version.dsc" "$unpacked" >"$apt_dir/unpack.log" 2>&1 ||
  fail "dpkg-source could not unpack erfa_$debian_version.dsc: $(tail -n 1 "$apt_dir/unpack.log")"
[ -f "$unpacked/src/erfa.h" ] || fail "erfa_$debian_version's source holds no src/erfa.h"
mv "$unpacked" "$tree"
echo "$debian_version" >"$folder/version"
echo "-- ERFA $debian_version's source (Debian's, checked against bookworm's signed index) in $tree"
