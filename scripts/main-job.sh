#!/usr/bin/env bash
# The main job: on a fresh Debian machine, install what the build needs,
# build in build/, and show the shipped demo machine through cnactl.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "${NETZELAPI_JOBS:-$(nproc)}" --target cnactl

cnactl=build/tools/cnactl/cnactl
for command in "adapters" "ports" "port 0.0"; do
    echo "\$ cnactl --demo $command"
    # shellcheck disable=SC2086 # the command is meant to split into words
    "$cnactl" --demo $command
    echo
done
