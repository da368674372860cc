#!/usr/bin/env bash
# Runs the tests of the WinINet session (a Windows program, under Wine) against the project's Linux test FTP
# server: starts one server per kind the tests need (tests/support/servers/ftp_server.py, each on a free
# loopback port with a home folder of its own), hands their addresses to the tests in the environment
# (ORVANCOM_FTP_<KIND>=port|home|command log), and ends the servers by their pids whatever the outcome.
# Usage: wininet_servers.sh SERVER_SCRIPT WINE_RUN TEST_PROGRAM [ARGUMENTS...]
set -u
script=$1 wine_run=$2
shift 2
base=$(mktemp -d "${TMPDIR:-/tmp}/orvancom-wininet.XXXXXX")
pids=()
finish() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
    rm -rf "$base"
}
trap finish EXIT
trap 'exit 143' TERM INT

# start KIND [SERVER OPTIONS...]
start() {
    local kind=$1 dir=$base/$1
    shift
    mkdir -p "$dir/home"
    /usr/bin/python3 "$script" --home "$dir/home" --port-file "$dir/port" --log "$dir/commands.log" "$@" \
        </dev/null >/dev/null 2>"$dir/server.out" &
    pids+=($!)
    for _ in $(seq 750); do
        [ -s "$dir/port" ] && break
        sleep 0.02
    done
    if [ ! -s "$dir/port" ]; then
        echo "the FTP server \"$kind\" did not start: $(cat "$dir/server.out")" >&2
        exit 1
    fi
    export "ORVANCOM_FTP_${kind^^}=$(cat "$dir/port")|$dir/home|$dir/commands.log"
}

start plain
start hostile --extra-name ../fora.usr --extra-name sub/dentro.usr --extra-name '..\win.usr' \
    --extra-name 'a|b.usr' --extra-name $'x\x1b[2Jy.usr' --extra-name outro.adm
start norename --refuse-rename-over
start noactive --refuse-active
start diesget --stop-after-bytes 1048576 --count-only download
start diesput --stop-after-bytes 1048576 --count-only upload
start stall --stall-on DELE

"$wine_run" "$@"
