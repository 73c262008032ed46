#!/usr/bin/env bash
# Every name the uartlink archive exports (each function and variable in
# its symbol table) has a manual page in section 3 of MANDIR, and
# `man NAME` shows uartlink(3) or a page of its own.
# usage: exported_pages.sh NM ARCHIVE MANDIR
set -euo pipefail
nm=$1 archive=$2 mandir=$3
status=0

# Defined global symbols: code (T), data (D, B, C), read-only data (R);
# names in the implementation's space (the sanitizers' __odr_asan.*) are
# the compiler's, not the library's.
mapfile -t names < <("$nm" --defined-only -g "$archive" |
    awk 'NF == 3 && $2 ~ /^[TDBCR]$/ && $3 !~ /^__/ { print $3 }' | sort -u)
[ "${#names[@]}" -gt 0 ] || {
    echo "FAIL: $nm finds no exported names in $archive"
    exit 1
}
for name in "${names[@]}"; do
    page=$(MANPATH=$mandir man -w -s 3 "$name" 2>/dev/null) || {
        echo "FAIL: $name is exported by $archive but has no page in $mandir/man3"
        status=1
        continue
    }
    title=$(MANPATH=$mandir MANWIDTH=80 man -P cat -s 3 "$name" 2>/dev/null |
        awk 'NF { print $1; exit }')
    case $title in
    "uartlink(3)" | "$name(3)") ;;
    *) echo "FAIL: man $name shows '$title' ($page), not uartlink(3) or $name(3)"
        status=1 ;;
    esac
done
[ "$status" -ne 0 ] || echo "pages for all ${#names[@]} exported names: ${names[*]}"
exit $status
