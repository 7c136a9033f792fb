#!/usr/bin/env bash
# Installs everything the build, the app and the tests need on Debian 12.
# Idempotent: packages already present are skipped, npm ci runs only when the lock changed.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  # build
  build-essential cmake ninja-build pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev libsecret-1-dev libsqlite3-dev sqlite3
  libcurl4-openssl-dev nlohmann-json3-dev libicu-dev libssl-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # the application icon, rendered from its SVG; the package's library dependencies
  librsvg2-bin dpkg-dev
  # formatting and lint checks
  clang-format
  # data converted at build time (dictionary of the word segmenter)
  python3 python3-jieba
  bubblewrap xdg-dbus-proxy
  # run time
  ffmpeg gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
  fonts-noto-cjk
  # tests and benchmarks (clang and its runtimes: the fuzz targets' libFuzzer)
  clang libclang-rt-14-dev
  xvfb xauth dbus dbus-bin gnome-keyring libsecret-tools webkit2gtk-driver
  python3-numpy python3-xlib poppler-utils hyperfine xdotool curl iproute2
  pandoc
  # the installed desktop entry and metainfo are validated
  desktop-file-utils appstream
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ! command -v node >/dev/null 2>&1; then missing+=(nodejs npm); fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "[install-deps] installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The front end's tools (Vite 8) need Node.js 20.19 or newer. Debian 12's own nodejs is 18,
# so a machine that has only that stops here, saying what it needs, before npm fails later.
required_node=20.19.0
node_version=$(node --version 2>/dev/null | sed 's/^v//')
if ! printf '%s\n%s\n' "$required_node" "$node_version" | sort -V -C; then
  echo "[install-deps] Node.js ${node_version:-(none)} is too old: the front end's tools need Node.js $required_node or newer." >&2
  echo "[install-deps] Install a newer Node.js (Debian 13's nodejs package, say), then run this again." >&2
  exit 1
fi

# Front-end packages, from the lock file only.
cd "$here/web"
stamp=node_modules/.lock-stamp
if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
  npm ci --no-audit --no-fund
  cp package-lock.json "$stamp"
fi
if [ -f "$here/e2e/package-lock.json" ]; then
  cd "$here/e2e"
  if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
    npm ci --no-audit --no-fund
    cp package-lock.json "$stamp"
  fi
fi
