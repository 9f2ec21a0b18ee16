#!/usr/bin/env bash
# The apply script over a real install tree (a `cmake --install` copy), killed with SIGKILL at
# points of its run: during the unpack, and at random moments from the check of the new tree
# through the swap to the clean-up. After every kill the install folder holds either the old
# tree or the new one, whole, and the program there loads its library; the apply run again
# then installs the new tree. The install's own files that the package lacks stay.
# Usage: test_apply_kills.sh BUILD_DIR PRINT_APPLY_SCRIPT
set -euo pipefail
build=$(realpath "$1")
print_script=$(realpath "$2")
work=$(mktemp -d)
script_pid=""
cleanup() {
    [ -n "$script_pid" ] && kill -9 -- "-$script_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
# Waits up to $1 seconds for the command that follows to succeed.
wait_for() {
    local seconds=$1
    shift
    for _ in $(seq $((seconds * 50))); do
        "$@" && return 0
        sleep 0.02
    done
    return 1
}

# The old tree (with a file of the user's own that no package carries) and the new one: a new
# file at the top, one in a new folder, and the program's library changed.
pristine=$work/pristine
cmake --install "$build" --prefix "$pristine" --strip >/dev/null
echo "mine" >"$pristine/user-note.txt"
mkdir -p "$work/stage"
cp -a "$pristine" "$work/stage/authenticator-2"
rm "$work/stage/authenticator-2/user-note.txt"
echo "build 2" >"$work/stage/authenticator-2/update-marker.txt"
mkdir -p "$work/stage/authenticator-2/data/extra"
echo "new" >"$work/stage/authenticator-2/data/extra/notes.txt"
printf '\0new build' >>"$work/stage/authenticator-2/data/libapp.so"
(cd "$work/stage" && zip -q -r -y "$work/authenticator-2.zip" authenticator-2)
snapshot() { (cd "$1" && find . \( -type f -o -type l \) -exec sha256sum {} + | sort -k 2); }
old_tree=$(snapshot "$pristine")
cp -a "$pristine/user-note.txt" "$work/stage/authenticator-2/"
new_tree=$(snapshot "$work/stage/authenticator-2")

install=$work/apps/tavero
updates=$work/updates
mkdir -p "$updates" "$work/apps"
# A process id that is no longer running: the app has ended.
gone=$(sh -c 'echo $$')
"$print_script" "$install" "$install/keywell" "$gone" 0 "$install.update-new" \
    "$updates/authenticator-2.zip" >"$updates/authenticator_apply.sh"

fresh() {
    rm -rf "$work/apps" "$updates/authenticator-2.zip" "$updates/authenticator-2.zip.log"
    mkdir -p "$work/apps"
    cp -a "$pristine" "$install"
    cp "$work/authenticator-2.zip" "$updates/"
}
traced() { grep -q -- "$1" "$work/trace" 2>/dev/null; }
# Runs the script traced (sh -x writes each command before it runs it), in a process group of its own, and kills the group once the trace
# shows $1, after a random delay of up to $2 ms.
run_and_kill() { # pattern max-delay-ms
    setsid sh -x "$updates/authenticator_apply.sh" 2>"$work/trace" &
    script_pid=$!
    wait_for 60 traced "$1" || fail "the script never reached '$1'"
    sleep "$(awk -v max="$2" -v seed="$RANDOM" 'BEGIN { srand(seed); printf "%.3f", rand() * max / 1000 }')"
    kill -9 -- "-$script_pid" 2>/dev/null || true
    wait "$script_pid" 2>/dev/null || true
    script_pid=""
}
check_install() { # case
    [ -d "$install" ] || fail "$1: no install folder"
    local now
    now=$(snapshot "$install")
    if [ "$now" = "$old_tree" ]; then
        state=old
    elif [ "$now" = "$new_tree" ]; then
        state=new
    else
        fail "$1: the install is neither the old tree nor the new one: $(diff <(echo "$old_tree") <(echo "$now") | head -n 5)"
    fi
    "$install/keywell" --check-install || fail "$1: the $state install does not start"
}

declare -A seen=([old]=0 [new]=0)
runs=0
# Killed while unpacking (the unpack's own trace goes with its output), then at random moments from the new tree's check to the end.
for point in "mkdir -p|250" "mkdir -p|250" $(for _ in $(seq 10); do echo "starts|700"; done); do
    pattern=${point%|*}
    delay=${point#*|}
    runs=$((runs + 1))
    fresh
    run_and_kill "$pattern" "$delay"
    check_install "kill $runs after '$pattern'"
    seen[$state]=$((seen[$state] + 1))
    [ "$state" = old ] || continue
    # Applied again, the update completes whatever the kill left behind.
    sh "$updates/authenticator_apply.sh"
    [ ! -e "$updates/authenticator-2.zip.log" ] ||
        fail "run $runs: the apply after a kill failed: $(cat "$updates/authenticator-2.zip.log")"
    check_install "run $runs applied again"
    [ "$state" = new ] || fail "run $runs: applied again, the install is still the old tree"
    [ ! -e "$install.update-new" ] && [ ! -e "$install.update-swap" ] ||
        fail "run $runs: work folders left beside the install"
    [ "$(snapshot "$install.update-old")" = "$old_tree" ] ||
        fail "run $runs: the replaced tree is not kept whole as the backup"
done
echo "killed the apply $runs times: the old tree ${seen[old]} times, the new one ${seen[new]} times, and it always started"
