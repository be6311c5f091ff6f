#!/usr/bin/env bash
# Checks the Debian package as Debian's packagers and its users meet it:
# lintian, desktop-file-validate and appstreamcli find no error in it;
# `apt-get install ./PACKAGE.deb` installs it with its dependencies from
# Debian; the installed tolvane-cli tells its version and converts a picture,
# `man tolvane-cli` finds its page, and the installed Tolvane opens its window
# on an X server of its own; `apt-get remove` leaves none of its files behind.
#
#   tests/package/deb_check.sh build-deb/tolvane_VERSION_ARCH.deb
#
# The machine is left as it was found, also when a check fails: the package,
# and whatever its installation brought in, are removed again. A tolvane
# package installed before the check (say, by a run that was killed) is
# removed first. Runs apt-get as root, or through sudo.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
[[ $# -eq 1 && -f "$1" ]] || { echo "usage: tests/package/deb_check.sh PACKAGE.deb" >&2; exit 2; }
package=$(realpath "$1")
name=$(dpkg-deb --field "$package" Package)
version=$(dpkg-deb --field "$package" Version)

if [[ $(id -u) -eq 0 ]]; then
  sudo=()
else
  sudo=(sudo)
fi
apt() {
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -y -qq -o DPkg::Lock::Timeout=300 "$@"
}
fail() { echo "deb-check: $*" >&2; exit 1; }
status_of() { dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null || echo not-installed; }
installed_packages() {
  dpkg-query -W -f='${db:Status-Status} ${binary:Package}\n' | sed -n 's/^installed //p' | sort
}

work=$(mktemp -d)
pids=()
restore() {
  local pid
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  if [[ $(status_of "$name") != not-installed ]]; then
    apt purge "$name" >/dev/null || echo "deb-check: could not remove $name" >&2
  fi
  if [[ -s "$work/brought" ]]; then
    echo "deb-check: removing what the installation brought in:" $(cat "$work/brought")
    apt purge $(cat "$work/brought") >/dev/null ||
      echo "deb-check: could not remove what the installation brought in" >&2
  fi
  rm -rf "$work"
}
trap restore EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

echo "== deb-check: the validators on $(basename "$package")"
lintian --fail-on error --display-info "$package"
dpkg-deb --extract "$package" "$work/contents"
for entry in "$work"/contents/usr/share/applications/*.desktop; do
  desktop-file-validate "$entry"
done
# The component is named after the program, as its desktop entry is; a
# reverse domain name would claim a domain the project does not have. That
# one warning is held as a note; any other warning or error fails.
for metadata in "$work"/contents/usr/share/metainfo/*.xml; do
  appstreamcli validate --no-net --override=cid-desktopapp-is-not-rdns=info "$metadata"
done

echo "== deb-check: apt-get install ./$(basename "$package")"
if [[ $(status_of "$name") != not-installed ]]; then
  echo "deb-check: $name is installed already; removing it first"
  apt purge "$name" >/dev/null
fi
# What the installation brings in besides the package is noted right after
# it, so that the restore removes that and not what someone installs later.
installed_packages >"$work/before"
installed=0
(cd "$(dirname "$package")" && apt install --no-install-recommends "./$(basename "$package")") &&
  installed=1
installed_packages | comm -13 "$work/before" - | grep -v -E "^$name(:|$)" >"$work/brought" || true
[[ $installed -eq 1 ]] || fail "apt-get install ./$(basename "$package") failed"
[[ $(dpkg-query -W -f='${db:Status-Status} ${Version}' "$name") == "installed $version" ]] ||
  fail "$name $version is not installed"
dpkg-query -L "$name" >"$work/files"

echo "== deb-check: the installed programs"
cli=/usr/bin/tolvane-cli
[[ $("$cli" --version) == "tolvane-cli $version" ]] || fail "$cli --version: $("$cli" --version)"
[[ $(man -w tolvane-cli) == /usr/share/man/man1/tolvane-cli.1.gz ]] ||
  fail "man tolvane-cli finds $(man -w tolvane-cli 2>&1)"
man -P cat tolvane-cli 2>/dev/null | grep -q '^EXIT STATUS' || fail "man tolvane-cli shows no page"

# A bitmap wider than 2048 pixels is reduced and written beside it; the
# reduction, made a PNG by `raster`, has the reduced size.
. "$root/tests/windows/random_bitmap.sh"
random_bitmap 4096 30 >"$work/wide.bmp"
"$cli" convert "$work/wide.bmp" >"$work/convert.out"
printf '%s\n' "$work/wide.bmp" "4096 x 30" "> $work/wide_2048.bmp" "> 2048 x 15" |
  diff - "$work/convert.out" || fail "tolvane-cli convert printed other lines"
[[ $("$cli" raster "$work/wide_2048.bmp" "$work/wide.png") == "2048 x 15" ]] ||
  fail "tolvane-cli raster does not see the reduction's size"
[[ $(od -An -tx1 -j16 -N8 "$work/wide.png" | tr -d ' ') == 000008000000000f ]] ||
  fail "the PNG written is not 2048 x 15"

# The window: Tolvane started by the name its desktop entry runs, on an X
# server of its own, must show a window of its process.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 200); do
  [[ -s "$work/display" ]] && break
  sleep 0.1
done
[[ -s "$work/display" ]] || fail "Xvfb gave no display within 20 seconds"
display=:$(head -n1 "$work/display")
command=$(sed -n 's/^Exec=//p' "$work"/contents/usr/share/applications/tolvane.desktop)
[[ $(PATH=/usr/bin:/bin command -v "$command") == /usr/bin/Tolvane ]] ||
  fail "the desktop entry runs $command, which is not the installed /usr/bin/Tolvane"
(cd "$work" && exec env -u QT_QPA_PLATFORM DISPLAY="$display" PATH=/usr/bin:/bin "$command") \
  >"$work/window.log" 2>&1 &
window_pid=$!
pids+=("$window_pid")
window=$(DISPLAY=$display timeout 30 xdotool search --sync --onlyvisible --pid "$window_pid" |
  head -n1) || true
if [[ -z "$window" ]]; then
  cat "$work/window.log" >&2
  fail "the installed Tolvane showed no window within 30 seconds"
fi
geometry=$(DISPLAY=$display xwininfo -id "$window" | sed -n 's/^ *\(Width\|Height\): //p' | tr '\n' ' ')
kill -0 "$window_pid" 2>/dev/null || fail "the installed Tolvane ended after showing its window"
echo "deb-check: the installed Tolvane shows its window \"$(DISPLAY=$display xdotool getwindowname "$window")\"," \
  "$geometry(width, height)"

echo "== deb-check: apt-get remove $name"
apt remove "$name"
[[ $(status_of "$name") == not-installed ]] || fail "$name is $(status_of "$name") after its removal"
# Every file is gone; a folder may stay only where another package has it.
left=()
while IFS= read -r path; do
  if [[ -d "$path" && ! -L "$path" ]]; then
    dpkg-query -S "$path" >/dev/null 2>&1 || left+=("$path")
  elif [[ -e "$path" || -L "$path" ]]; then
    left+=("$path")
  fi
done <"$work/files"
[[ ${#left[@]} -eq 0 ]] || fail "left behind after apt-get remove: ${left[*]}"
echo "deb-check: installed, ran and removed $name $version without a trace"
