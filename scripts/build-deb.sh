#!/usr/bin/env bash
# Builds the Debian package of the Linux program into build-deb/:
# a Release build with Debian's hardening flags, packed by cpack as
# build-deb/tolvane_<version>_<arch>.deb.
#
#   scripts/build-deb.sh
#
# Installs what is missing first (scripts/install-deb-deps.sh). The package's
# dependencies are found by dpkg-shlibdeps from the libraries the programs
# link; see cmake/debian_package.cmake.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

[[ $# -eq 0 ]] || { echo "usage: scripts/build-deb.sh" >&2; exit 2; }

./scripts/install-deb-deps.sh

build=$root/build-deb
jobs=${TOLVANE_JOBS:-$(nproc)}
# The flags Debian builds its own packages with: fortified functions, stack
# protection, read-only relocations bound at start, and paths in the debug
# information relative to the source tree.
flag() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }

echo "== Debian package build (build-deb)"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOLVANE_DEB_PACKAGE=ON \
  -DTOLVANE_BUILD_TESTS=OFF -DTOLVANE_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$(flag CPPFLAGS) $(flag CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(flag LDFLAGS)" >/dev/null
cmake --build "$build" -j "$jobs"

rm -f "$build"/tolvane_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
package=$(find "$build" -maxdepth 1 -name 'tolvane_*.deb')
[[ -n "$package" ]] || { echo "build-deb: cpack made no package" >&2; exit 1; }
echo "== $package"
