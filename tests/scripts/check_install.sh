#!/usr/bin/env bash
# Installs the build into a private prefix, then builds a consumer with
# find_package and another with pkg-config, and runs both.
set -euo pipefail
build_dir=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
lib=$(find "$work/prefix" -name 'libnetzelapi.so.0' | head -1)
libdir=$(dirname "$lib")
test -f "$work/prefix/include/netzelapi.h"
test -f "$libdir/pkgconfig/netzelapi.pc"
test -f "$work/prefix/share/man/man1/cnactl.1"
test -f "$work/prefix/share/man/man1/cnasim.1"
test -f "$work/prefix/share/bash-completion/completions/cnactl"

cmake -S "$source_dir/tests/install" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/consumer" >/dev/null
LD_LIBRARY_PATH=$libdir "$work/consumer/consumer" "$work/cmake.log" | grep -qx '00.00.61'
grep -q '^netZELAPI log file set to ' "$work/cmake.log"
grep -q 'cnaLoadLibrary()' "$work/cmake.log"

PKG_CONFIG_PATH=$libdir/pkgconfig
export PKG_CONFIG_PATH
cc -std=c11 "$source_dir/tests/install/consumer.c" $(pkg-config --cflags --libs netzelapi) -o "$work/pc_consumer"
LD_LIBRARY_PATH=$libdir "$work/pc_consumer" "$work/pc.log" | grep -qx '00.00.61'
echo "install: find_package and pkg-config consumers work"
