# Sourced by the measuring scripts: a temporary home with the seeded settings store (no first-run
# dialogs), removed on exit, and the program started there on the offscreen platform.
seeded_home=$(mktemp -d)
trap 'rm -rf "$seeded_home"' EXIT
mkdir -p "$seeded_home/config/Tirvane"
cp "$(dirname "$0")/common/seeded-settings.ini" "$seeded_home/config/Tirvane/Quavermont.ini"

# start_seeded program args...: starts the program in the background; its pid is in $seeded_pid.
start_seeded() {
    HOME="$seeded_home" XDG_CONFIG_HOME="$seeded_home/config" XDG_DATA_HOME="$seeded_home/data" \
        XDG_RUNTIME_DIR="$seeded_home" QT_QPA_PLATFORM=offscreen "$@" 2>/dev/null &
    seeded_pid=$!
}
