#!/usr/bin/env bash
# cpack stops, naming the tool, when dpkg-shlibdeps or file is missing,
# and writes no package: without them the packages would have an empty
# Depends and install where their libraries are missing. Each tool is
# taken off a PATH that holds everything else of the machine's.
# usage: needs_tools.sh CPACK BUILD_DIR WORK_DIR
set -euo pipefail
cpack=$1 build=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
status=0

for tool in dpkg-shlibdeps file; do
    bin=$work/without-$tool/bin
    mkdir -p "$bin"
    for dir in /usr/local/bin /usr/bin /bin; do
        for program in "$dir"/*; do
            name=${program##*/}
            [ "$name" = "$tool" ] || [ -e "$bin/$name" ] || ln -s "$program" "$bin/$name"
        done
    done
    out=$work/without-$tool/packages
    got=0
    PATH=$bin "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$out" \
        >"$work/$tool.log" 2>&1 || got=$?
    if [ "$got" -eq 0 ]; then
        echo "FAIL: cpack without $tool ended with status 0"
        status=1
    fi
    grep -q "$tool not found" "$work/$tool.log" || {
        echo "FAIL: cpack without $tool does not name it:"
        cat "$work/$tool.log"
        status=1
    }
    debs=$(find "$out" -name '*.deb' 2>/dev/null || true)
    [ -z "$debs" ] || {
        echo "FAIL: cpack without $tool wrote $debs"
        status=1
    }
done
exit $status
