#!/usr/bin/env bash
# Self-update as a user's machine sees it: the installed program (a `cmake --install` copy in a
# scratch folder) finds a newer build offered by the maker service on 127.0.0.1, downloads it
# once the home screen is up, and installs it when it is ended the way a session ends it
# (SIGTERM, which closes the window); the next start clears the download record. A package that
# fails its checks (changed archive, signature over another build or by another key, wrong size)
# changes nothing in the install folder and nothing is applied.
# Runs under a private Xvfb display; the keypad is clicked where build/bench/ui_geometry says.
# Usage: test_self_update.sh BUILD_DIR SOURCE_DIR
set -eEuo pipefail
# Any command that stops the test names itself, so a failure is never silent.
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND (status $?)" >&2' ERR
build=$(realpath "$1")
source=$(realpath "$2")
work=$(mktemp -d)
app_pid="" service_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill -9 "$app_pid" 2>/dev/null || true
    [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null || true
    stop_xvfb 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/app.log" ] && tail -n 20 "$work/app.log" >&2
    exit 1
}
# Waits up to $1 seconds for the command that follows to succeed.
wait_for() {
    local seconds=$1
    shift
    for _ in $(seq $((seconds * 10))); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# Only a build that trusts the development key (the test command's builds do) takes packages
# signed with it; any other build is right to refuse them all.
dev_key=$(openssl pkey -in "$source/scripts/dev-release-key.pem" -pubout -outform DER |
    tail -c 32 | base64)
if [ "$(sed -n 's/^KEYWELL_RELEASE_PUBLIC_KEY:[A-Z]*=//p' "$build/CMakeCache.txt")" != "$dev_key" ]; then
    echo "skipped: this build does not trust the development key (configure it with" \
        "-DKEYWELL_RELEASE_PUBLIC_KEY=$dev_key, as scripts/test.sh does)"
    exit 77
fi

running=$("$build/host/keywell" --version | sed -n 's/.* build \([0-9][0-9]*\) .*/\1/p')
[ -n "$running" ] || fail "keywell --version names no build number"
next=$((running + 1))
name=authenticator-$next

# The installed program, and the next build: the same tree with a new file at the top, a new
# file in a new folder and one file changed, so that mirroring shows in each.
install=$work/install
cmake --install "$build" --prefix "$install" --strip >/dev/null
mkdir -p "$work/stage"
cp -a "$install" "$work/stage/$name"
echo "build $next" >"$work/stage/$name/update-marker.txt"
mkdir -p "$work/stage/$name/data/extra"
echo "new in $next" >"$work/stage/$name/data/extra/notes.txt"
desktop_file=$(cd "$install" && find share/applications -name '*.desktop' | head -n 1)
echo "# build $next" >>"$work/stage/$name/$desktop_file"
snapshot() { (cd "$install" && find . -type f -exec sha256sum {} + | sort -k 2); }
before=$(snapshot)

# The maker service on a free loopback port, serving the registry and the package.
data=$work/service-data
mkdir -p "$data"
"$build/service/maker-service" --listen 127.0.0.1:0 --data "$data" >"$work/service.log" 2>&1 &
service_pid=$!
wait_for 10 grep -q "listening on" "$work/service.log" || fail "the maker service did not start"
service=$(sed -n 's/.*listening on \(http:[^ ]*\).*/\1/p' "$work/service.log" | head -n 1)
service=${service%/}
package_url=$service/static/$name.zip
key=$source/scripts/dev-release-key.pem
offer=$("$source/scripts/release-pack.sh" "$build/cli/keywell-cli" "$work/stage" "$name" "$next" \
    "$key" "$package_url" "$work/$name.zip")
openssl genpkey -algorithm ed25519 -out "$work/other-key.pem" 2>/dev/null

# Serves the reference registry with OFFER (a JSON object, or null for none) as this app's
# "linux" map, and ARCHIVE as the package.
serve() { # offer archive
    python3 - "$source/service/data/olva-apps.json" "$data/olva-apps.json" "$1" <<'PY'
import json, sys
registry = json.load(open(sys.argv[1], encoding="utf-8"))
offer = json.loads(sys.argv[3])
for app in registry["apps"]:
    if app["id"] == "authenticator":
        app.pop("linux", None)
        if offer is not None:
            app["linux"] = offer
json.dump(registry, open(sys.argv[2], "w", encoding="utf-8"), ensure_ascii=False)
PY
    cp "$2" "$data/$name.zip"
}
with_member() { # offer key value(JSON)
    python3 -c 'import json,sys; o=json.loads(sys.argv[1]); o[sys.argv[2]]=json.loads(sys.argv[3]); print(json.dumps(o))' "$@"
}
member() { python3 -c 'import json,sys; print(json.loads(sys.argv[1])[sys.argv[2]])' "$@"; }

. "$source/scripts/xvfb-session.sh"
start_xvfb 1300x740x24
UI_GEOMETRY=$(QT_QPA_PLATFORM=offscreen "$build/bench/ui_geometry" 2>/dev/null)
[ -n "$UI_GEOMETRY" ] || fail "build/bench/ui_geometry printed no places"
export UI_GEOMETRY BUILD_DIR=$build KEYWELL_MASTER_KEY=file KEYWELL_SERVICE_URL=$service

# A user with a PIN, in folders of their own.
use_user() { # folder
    local home=$work/$1
    export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache \
        XDG_DATA_HOME=$home/.local/share KEYWELL_DATA_DIR=$home/data \
        KEYWELL_CONFIG_DIR=$home/config
    if [ ! -d "$home" ]; then
        mkdir -p "$home"
        "$build/bench/seed_data" 0 123456 </dev/null >/dev/null
    fi
}
settings() { cat "$KEYWELL_CONFIG_DIR/settings.ini" 2>/dev/null || true; }
has_ready_record() { settings | grep -Eq '^olva(\.|~2e)update(\.|~2e)ready='; }
update_folder() { find "$XDG_CACHE_HOME" -type d -name olva_updates 2>/dev/null | head -n 1; }
download_started() { [ -n "$(update_folder)" ]; }
download_settled() { ! ls "$(update_folder)"/*.part >/dev/null 2>&1; }

# Starts the installed program and unlocks it: the home screen's first frame starts the check.
start_unlocked() {
    "$install/keywell" </dev/null >"$work/app.log" 2>&1 &
    app_pid=$!
    local window
    window=$(wait_window) || true
    [ -n "$window" ] || fail "the installed program showed no window"
    sleep 1
    type_pin "$window" 123456
}
# Ends the program as a session does and waits for it.
end_app() {
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended before it was asked to"
    kill -TERM "$app_pid"
    local status=0
    wait "$app_pid" || status=$?
    app_pid=""
    [ "$status" -eq 0 ] || fail "the program ended with status $status on SIGTERM"
}

# Packages that fail their checks: nothing kept, nothing applied, the install folder unchanged.
size=$(member "$offer" size)
flipped=$work/flipped.zip
cp "$work/$name.zip" "$flipped"
python3 -c 'import sys; f = open(sys.argv[1], "r+b"); f.seek(int(sys.argv[2])); b = f.read(1); f.seek(-1, 1); f.write(bytes([b[0] ^ 0x01]))' \
    "$flipped" $((size / 2))
other_build_sig=$(member "$("$build/cli/keywell-cli" release-sign --key "$key" \
    --build $((next + 1)) --url "$package_url" "$work/$name.zip")" sig)
other_key_sig=$(member "$("$build/cli/keywell-cli" release-sign --key "$work/other-key.pem" \
    --build "$next" --url "$package_url" "$work/$name.zip")" sig)
while IFS='|' read -r case offer_used archive; do
    echo "-- $case"
    serve "$offer_used" "$archive"
    use_user "user-${case// /-}"
    start_unlocked
    wait_for 30 download_started || fail "$case: no download started"
    wait_for 30 download_settled || fail "$case: the download did not end"
    sleep 2
    end_app
    sleep 2
    has_ready_record && fail "$case: a package that fails its checks was kept for installing"
    settings | grep -Eq '^olva(\.|~2e)update(\.|~2e)tried=' && fail "$case: an update was applied"
    ls "$(update_folder)" | grep -q . && fail "$case: left in the update folder: $(ls "$(update_folder)")"
    [ "$(snapshot)" = "$before" ] || fail "$case: the install folder changed"
done <<EOF
flipped byte in the archive|$offer|$flipped
signature over another build|$(with_member "$offer" sig "\"$other_build_sig\"")|$work/$name.zip
signature by another key|$(with_member "$offer" sig "\"$other_key_sig\"")|$work/$name.zip
stated size one byte larger|$(with_member "$offer" size $((size + 1)))|$work/$name.zip
EOF

# The signed package: downloaded, recorded, installed on SIGTERM.
echo "-- signed package"
serve "$offer" "$work/$name.zip"
use_user user-update
start_unlocked
wait_for 30 has_ready_record || fail "the signed package was not downloaded"
[ -f "$(update_folder)/$name.zip" ] || fail "no package in the update folder"
end_app
wait_for 30 test -f "$install/update-marker.txt" || fail "the update was not installed"
wait_for 10 test ! -e "$(update_folder)/$name.zip" || fail "the package was not removed"
diff -r "$work/stage/$name" "$install" >/dev/null || fail "the install folder is not the new tree"
[ -d "$install.update-old" ] || fail "the replaced tree was not kept until the new version started"

# The next start (the registry now offers nothing newer) clears the download record.
echo "-- next start"
has_ready_record || fail "the download record is gone before the next start"
serve null "$work/$name.zip"
start_unlocked
wait_for 30 bash -c '! grep -Eq "^olva(\.|~2e)update(\.|~2e)ready=" "$0"' \
    "$KEYWELL_CONFIG_DIR/settings.ini" || fail "the next start kept olva.update.ready"
wait_for 30 test ! -e "$install.update-old" || fail "the new version's start kept the replaced tree"
end_app
echo "self-update installs a signed package and refuses altered ones"
