#!/bin/sh
# Runs a command inside a private D-Bus session with a fresh, unlocked gnome-keyring holding its
# files in a temporary folder (also the command's XDG_DATA_HOME), as a desktop session would.
# The command starts once the keyring answers on the bus: on a loaded machine the daemon can still
# be registering when the unlock returns.
set -eu
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
export HOME="$folder" XDG_DATA_HOME="$folder" XDG_CONFIG_HOME="$folder/config" XDG_CACHE_HOME="$folder/cache"
dbus-run-session -- sh -c '
printf "brevalo-test-keyring" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
tries=0
until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; do
  tries=$((tries + 1))
  if [ "$tries" -gt 600 ]; then
    echo "the keyring never answered on the bus" >&2
    exit 1
  fi
  sleep 0.1
done
exec "$@"' sh "$@"
