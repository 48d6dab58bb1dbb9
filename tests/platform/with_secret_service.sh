#!/bin/sh
# Runs a command inside a private D-Bus session with a fresh, unlocked gnome-keyring holding its
# files in a temporary folder (also the command's XDG_DATA_HOME), as a desktop session would.
set -eu
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
export HOME="$folder" XDG_DATA_HOME="$folder" XDG_CONFIG_HOME="$folder/config" XDG_CACHE_HOME="$folder/cache"
dbus-run-session -- sh -c 'printf "brevalo-test-keyring" | gnome-keyring-daemon --unlock --components=secrets >/dev/null && exec "$@"' sh "$@"
