#!/bin/sh
# Makes the Debian package from a build folder and has lintian check it: no error may remain, and
# the package carries its copyright file and changelog and no maintainer script.
#   package_passes_lintian.sh <build folder>
set -eu
build=$(cd "$1" && pwd -P)
for tool in lintian dpkg-shlibdeps cpack dpkg-deb; do
  command -v "$tool" >/dev/null || { echo "no $tool here"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A build without a maintainer of its own gets a stand-in with an address, as scripts/package
# would be given one.
maintainer=$(sed -n 's/^BREVALO_MAINTAINER:STRING=//p' "$build/CMakeCache.txt")
[ -n "$maintainer" ] || maintainer="Proves de Brevalo <proves@example.org>"
(cd "$build" && cpack -G DEB -B "$work" -D "CPACK_DEBIAN_PACKAGE_MAINTAINER=$maintainer" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/*.deb)
dpkg-deb -c "$deb" >"$work/contents"
for f in ./usr/bin/Brevalo ./usr/share/doc/brevalo/copyright ./usr/share/doc/brevalo/changelog.gz; do
  grep -q " $f\$" "$work/contents" || { echo "not in the package: $f"; exit 1; }
done
dpkg-deb -e "$deb" "$work/control"
for script in preinst postinst prerm postrm triggers; do
  [ ! -e "$work/control/$script" ] || { echo "the package has a $script"; exit 1; }
done
# lintian refuses to run as root without this; it reads the package only.
lintian --allow-root --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || true
cat "$work/lintian.log"
if grep -q '^E: ' "$work/lintian.log"; then
  echo "lintian reports errors"
  exit 1
fi
