#!/usr/bin/env bash
# Builds and starts the reference maker web service on 127.0.0.1:8787 (the app's default service
# URL), with its demo web sign-in at http://127.0.0.1:8787/demo/. Pairings survive restarts in
# ${XDG_STATE_HOME:-~/.local/state}/keywell/maker-service.sqlite. Extra arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
scripts/build.sh build
state_dir=${XDG_STATE_HOME:-$HOME/.local/state}/keywell
mkdir -p "$state_dir"
chmod 700 "$state_dir"
# The JSON state of earlier versions moves to the database's name; the service takes it over.
if [ -f "$state_dir/maker-service.json" ] && [ ! -e "$state_dir/maker-service.sqlite" ]; then
    mv "$state_dir/maker-service.json" "$state_dir/maker-service.sqlite"
fi
exec build/service/maker-service --listen 127.0.0.1:8787 --data service/data \
    --state "$state_dir/maker-service.sqlite" "$@"
