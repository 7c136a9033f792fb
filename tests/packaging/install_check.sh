#!/usr/bin/env bash
# The build tree installed into a temporary prefix and packaged by CPack: the layout a Linux
# desktop expects, the desktop entry and the metainfo as their validators read them, the
# icon at every theme size, and the run-time dependencies the .deb declares.
# Usage: install_check.sh BUILD_DIR APP_ID
set -euo pipefail
build=$1
id=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "install_check: $*" >&2
  exit 1
}

prefix=$tmp/usr
cmake --install "$build" --prefix "$prefix" >/dev/null
# bin/vantle leads to the program, which finds its web-process extension beside itself.
[ "$(readlink -f "$prefix/bin/vantle")" = "$prefix/libexec/vantle/vantle" ] ||
  fail "bin/vantle does not lead to libexec/vantle/vantle"
[ -x "$prefix/libexec/vantle/vantle" ] || fail "the program is not installed"
[ -f "$prefix/libexec/vantle/webext/libvantle_webext.so" ] || fail "the web-process extension is missing"

desktop=$prefix/share/applications/$id.desktop
desktop-file-validate "$desktop"
grep -qx "Icon=$id" "$desktop" || fail "the desktop entry names another icon"
grep -qx "Exec=vantle" "$desktop" || fail "the desktop entry starts another program"
metainfo=$prefix/share/metainfo/$id.metainfo.xml
appstreamcli validate --no-net "$metainfo"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fail "the metainfo does not launch the desktop entry"

icons=$prefix/share/icons/hicolor
[ -f "$icons/scalable/apps/$id.svg" ] || fail "the scalable icon is missing"
for size in 16 24 32 48 64 128 256 512; do
  png=$icons/${size}x${size}/apps/$id.png
  [ -f "$png" ] || fail "no ${size}px icon"
  # A PNG's width and height are the big-endian words at bytes 16 and 20.
  read -r w h < <(python3 -c 'import struct,sys; print(*struct.unpack(">II", open(sys.argv[1],"rb").read()[16:24]))' "$png")
  [ "$w $h" = "$size $size" ] || fail "the ${size}px icon is ${w}x${h}"
done

# Unstripped and uncompressed: the files and the control data are what is checked.
cpack -G DEB -B "$tmp/package" --config "$build/CPackConfig.cmake" \
  -D CPACK_STRIP_FILES=OFF -D CPACK_DEBIAN_COMPRESSION_TYPE=none >/dev/null
deb=$(echo "$tmp"/package/vantle_*.deb)
[ -f "$deb" ] || fail "CPack made no .deb"
depends=$(dpkg-deb -f "$deb" Depends)
for dep in libwebkit2gtk-4.1-0 libgtk-3-0 libsecret-1-0 libsqlite3-0 libcurl4 libicu72 ffmpeg git \
  gstreamer1.0-plugins-good gstreamer1.0-libav; do
  grep -Eq "(^|, )$dep( |,|$)" <<<"$depends" || fail "the package does not depend on $dep: $depends"
done
contents=$(dpkg-deb -c "$deb")
grep -q " \./usr/share/applications/$id\.desktop$" <<<"$contents" ||
  fail "the package holds no desktop entry"
grep -q " \./usr/bin/vantle -> \.\./libexec/vantle/vantle$" <<<"$contents" ||
  fail "the package holds no bin/vantle link"
