#!/usr/bin/env bash
# Fails unless each Windows executable's header says what the program needs:
# large-address-aware (4 GiB of address space on 64-bit Windows instead of 2),
# Windows 10 as the lowest system (operating system and subsystem version
# 10.0), and every resource it carries in Japanese (0x411), the language of
# its version block.
#
#   tests/app_win32/check_header.sh OBJDUMP PROGRAM.exe...
set -euo pipefail
objdump=$1
shift
status=0
fail() {
  echo "$name: $*" >&2
  status=1
}
for program in "$@"; do
  name=$(basename "$program")
  header=$("$objdump" -p "$program")
  grep -q '^[[:space:]]*large address aware$' <<<"$header" || fail "not large-address-aware"
  for field in MajorOSystemVersion MinorOSystemVersion MajorSubsystemVersion MinorSubsystemVersion; do
    expected=10
    [[ $field == Minor* ]] && expected=0
    value=$(awk -v field="$field" '$1 == field { print $2 }' <<<"$header")
    [[ "$value" == "$expected" ]] || fail "$field is ${value:-missing}, not $expected"
  done
  # The entries of each language table name the languages of one resource.
  languages=$(awk '/Language Table:/ { table = 1; next }
                   table && match($0, /Entry: ID: 0x[0-9a-f]+/) {
                     print substr($0, RSTART + 11, RLENGTH - 11); next
                   }
                   { table = 0 }' <<<"$header" | sort -u | tr '\n' ' ')
  for language in $languages; do
    [[ "$language" == 0x000411 ]] || fail "carries a resource in language $language, not Japanese"
  done
done
exit $status
