#!/usr/bin/env bash
# Screenshots of the lock, codes and settings screens in some languages, under Xvfb, with
# scratch data folders, so that each script can be checked by eye (glyphs, cut-off or
# overlapping texts):  OUT_DIR/<code>-lock.png, <code>-codes.png, <code>-settings.png,
# <code>-settings-end.png (the settings list scrolled to its end) and <code>-lock-wait.png (locked
# again after five wrong PINs).
# Usage: scripts/i18n-screenshots.sh [OUT_DIR] [CODE...]   (default build/screenshots, hi ta bn or)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/screenshots}
shift || true
codes=("$@")
[ ${#codes[@]} -gt 0 ] || codes=(hi ta bn or)
mkdir -p "$out"
scripts/setup-deps.sh
scripts/build.sh build >/dev/null
source scripts/xvfb-session.sh
begin_xvfb_session 1300x740x24

# The tabs and the lock are reached by their shortcuts: their places move with the layout.
for code in "${codes[@]}"; do
    export KEYWELL_DATA_DIR=$scratch/$code/data KEYWELL_CONFIG_DIR=$scratch/$code/config
    build/bench/seed_data 7 123456 >/dev/null
    # The stored language, as the language picker would have written it.
    python3 - "$KEYWELL_CONFIG_DIR/settings.ini" "$code" <<'EOF'
import sys
from pathlib import Path
path, code = Path(sys.argv[1]), sys.argv[2]
lines = path.read_text().splitlines() if path.exists() else []
if "[General]" not in lines:
    lines = ["[General]"] + lines
lines = [l for l in lines if not l.startswith("app_lang=")]
lines.insert(lines.index("[General]") + 1, "app_lang=" + code)
path.parent.mkdir(parents=True, exist_ok=True)
path.write_text("\n".join(lines) + "\n")
EOF
    start_app
    window=$(wait_window)
    sleep 1
    import -window "$window" "$out/$code-lock.png"
    type_pin "$window" 123456 0.15
    sleep 1.5
    import -window "$window" "$out/$code-codes.png"
    xdotool key --window "$window" ctrl+3
    sleep 1
    import -window "$window" "$out/$code-settings.png"
    # Over the scroll bar: a wheel over the language chooser would change the language.
    xdotool mousemove --window "$window" 1272 400
    for _ in $(seq 30); do xdotool click 5; done
    sleep 0.5
    import -window "$window" "$out/$code-settings-end.png"
    # Locked again, five wrong PINs: the back-off countdown and the red message.
    xdotool key --window "$window" ctrl+l
    sleep 0.8
    for _ in 1 2 3 4 5; do type_pin "$window" 000000 0.15; sleep 0.4; done
    sleep 0.5
    import -window "$window" "$out/$code-lock-wait.png"
    stop_app
done
echo "Saved in $out: ${codes[*]/%/-*.png}"
