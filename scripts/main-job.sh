#!/usr/bin/env bash
# The main job: on a fresh Debian machine, install what the build needs,
# build in build/, show the shipped demo machine through cnactl, and then a
# simulated machine made for the run.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "${NETZELAPI_JOBS:-$(nproc)}" --target cnactl cnasim tvzel sim_tvnic sim_tvvt

cnactl=build/tools/cnactl/cnactl
cnasim=build/tools/cnasim/cnasim
commands=("adapters" "ports" "port 0.0")

for command in "${commands[@]}"; do
    echo "\$ cnactl --demo $command"
    # shellcheck disable=SC2086 # the command is meant to split into words
    "$cnactl" --demo $command
    echo
done

machine=$(mktemp -d)
trap 'rm -rf "$machine"' EXIT
echo "\$ cnasim new $machine/host"
"$cnasim" new "$machine/host"
echo
# The host also shows the changes: a team, VLANs, a port test, the beacon.
# A simulated driver settles at once, so its pauses are shortened.
export NETZELAPI_TIME_SCALE=${NETZELAPI_TIME_SCALE:-0.02}
commands+=("team create active-backup 0.0 0.1" "teams" "vlans 1.0 set 10,20" "port 1.1 test loopback -c 3"
    "port 1.1 beacon on")
status=0
for command in "${commands[@]}"; do
    echo "\$ cnactl --host $machine/host $command"
    # shellcheck disable=SC2086
    "$cnactl" --host "$machine/host" $command || status=$?
    echo
done
exit "$status"
