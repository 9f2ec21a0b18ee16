#!/usr/bin/env bash
# Installs the per-user archive made by scripts/package.sh under the user's home, the kind of
# install that self-update can replace: the program folder in ~/.local/share/tavero-authenticator,
# the commands linked from ~/.local/bin, the menu entry (which also opens "olvaauthenticator"
# links) and the icons in ~/.local/share. Needs no root. Usage: scripts/install-user.sh ARCHIVE.zip
set -euo pipefail
archive=$(realpath "${1:?usage: scripts/install-user.sh ARCHIVE.zip}")
data_home=${XDG_DATA_HOME:-$HOME/.local/share}
bin_home=$HOME/.local/bin
target=$data_home/tavero-authenticator
app_id=app.tavero.authenticator

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if command -v unzip >/dev/null; then
    unzip -q "$archive" -d "$work"
else
    python3 -m zipfile -e "$archive" "$work"
fi
top=$(find "$work" -mindepth 1 -maxdepth 1 -type d)
[ "$(printf '%s\n' "$top" | wc -l)" -eq 1 ] && [ -x "$top/keywell" ] || {
    echo "install-user.sh: $archive is not a TAVERO Authenticator archive" >&2
    exit 1
}
chmod +x "$top/keywell" "$top/keywell-cli"

# Replace the program folder in one step, so a running copy or a failed copy leaves a whole one.
mkdir -p "$data_home"
rm -rf "$target.new"
cp -a "$top" "$target.new"
rm -rf "$target.old"
[ -e "$target" ] && mv "$target" "$target.old"
mv "$target.new" "$target"
rm -rf "$target.old"

mkdir -p "$bin_home" "$data_home/applications"
ln -sfn "$target/keywell" "$bin_home/keywell"
ln -sfn "$target/keywell-cli" "$bin_home/keywell-cli"
sed "s|^Exec=.*|Exec=\"$target/keywell\" %u|" "$target/share/applications/$app_id.desktop" \
    >"$data_home/applications/$app_id.desktop"
cp -r "$target/share/icons" "$data_home/"
command -v update-desktop-database >/dev/null &&
    update-desktop-database -q "$data_home/applications" || true
command -v xdg-mime >/dev/null &&
    xdg-mime default "$app_id.desktop" x-scheme-handler/olvaauthenticator || true
echo "Installed in $target"
