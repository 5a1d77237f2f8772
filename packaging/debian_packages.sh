#!/bin/sh
# Builds the Debian packages (debian/: libstroven1, libstroven-dev,
# stroven-tools) with dpkg-buildpackage from a copy of the source, since the
# build writes into its tree and its packages beside it, and gathers the
# .debs, the .changes and the .buildinfo in OUT.
#   packaging/debian_packages.sh OUT [JOBS]
set -eu
out=$1
jobs=${2:-$(nproc 2>/dev/null || echo 2)}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$out"
out=$(cd "$out" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/stroven-debian.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/stroven-tools"
# The source as a clean clone has it: no build trees, no git store.
(cd "$source_dir" && tar -c --exclude=./build --exclude=./.git --exclude='./obj-*' .) |
    tar -x -C "$scratch/stroven-tools"
if ! (cd "$scratch/stroven-tools" && dpkg-buildpackage -b -us -uc -j"$jobs") >"$scratch/build.log" 2>&1; then
    tail -40 "$scratch/build.log" >&2
    echo "debian_packages: dpkg-buildpackage failed" >&2
    exit 1
fi
rm -f "$out"/*.deb "$out"/*.changes "$out"/*.buildinfo
mv "$scratch"/*.deb "$scratch"/*.changes "$scratch"/*.buildinfo "$out"/
