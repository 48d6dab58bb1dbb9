#!/bin/sh
# Installs the program into a temporary root as the package lays it out, hides the source and the
# build folders, and starts the installed program offscreen to its first painted frame: it must
# find its fonts, curriculum and privacy text beside itself, show its window icon, and ignore its
# command line (-reverse would turn the layout right to left).
#   installed_program_starts.sh <build folder> <source folder>
set -eu
build=$(cd "$1" && pwd -P)
source=$(cd "$2" && pwd -P)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/usr" --strip >/dev/null
for f in usr/bin/Brevalo usr/share/applications/brevalo.desktop \
         usr/share/icons/hicolor/16x16/apps/brevalo.png usr/share/icons/hicolor/256x256/apps/brevalo.png \
         usr/share/brevalo/assets/fonts/roboto/LICENSE.txt usr/share/brevalo/assets/fonts/material-icons/LICENSE.txt; do
  [ -s "$work/$f" ] || { echo "not installed: $f"; exit 1; }
done
# One program and its data: no library of its own beside it.
extra=$(find "$work/usr" -type f ! -path "$work/usr/bin/Brevalo" ! -path "$work/usr/share/*")
[ -z "$extra" ] || { echo "installed besides the program and its data: $extra"; exit 1; }
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$work/usr/share/applications/brevalo.desktop"
fi
mkdir -p "$work/home/data" "$work/home/config" "$work/home/runtime"
chmod 700 "$work/home/runtime"

run() {
  env -i PATH=/usr/bin:/bin HOME="$work/home" QT_QPA_PLATFORM=offscreen \
    XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config" XDG_RUNTIME_DIR="$work/home/runtime" \
    BREVALO_REPORT_FIRST_FRAME= "$@"
}

# The source and build folders are covered by empty ones in a mount namespace of the test's own.
if unshare --user --map-root-user --mount true 2>/dev/null; then
  hidden="$work/hidden"
  cat >"$hidden.sh" <<INNER
mount -t tmpfs none "$source" || exit 3
if [ -d "$build" ]; then mount -t tmpfs none "$build" || exit 3; fi
[ ! -e "$source/CMakeLists.txt" ] && [ ! -e "$build/CMakeCache.txt" ] || exit 3
cd /
exec "$work/usr/bin/Brevalo" -reverse -style Windows
INNER
  out=$(run unshare --user --map-root-user --mount sh "$hidden.sh")
else
  echo "cannot hide the source folder here (no user namespaces)"
  exit 77
fi
echo "$out"
echo "$out" | grep -q '^first-frame ' || { echo "no painted frame reported"; exit 1; }
for expected in direction=ltr window_icon=1 app_fonts=5 missing=none; do
  echo "$out" | grep -q " $expected" || { echo "expected $expected"; exit 1; }
done
