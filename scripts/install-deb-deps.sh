#!/usr/bin/env bash
# Installs the Debian packages that making and checking the Debian package
# needs, when missing, besides the Linux build's: dpkg-dev and file for
# cpack's dependency lookup (dpkg-shlibdeps), the validators Debian's
# packagers run (lintian, desktop-file-validate, appstreamcli), and an X
# server with the tools to find the installed program's window on it.
set -euo pipefail
cd "$(dirname "$0")"

packages=(
  dpkg-dev file
  lintian desktop-file-utils appstream
  xvfb xdotool x11-utils
)
./install-deps.sh "${packages[@]}"
