#!/usr/bin/env bash
# Runs a command inside a private desktop session for tests: an Xvfb display, a D-Bus
# session bus with an unlocked gnome-keyring, and fresh XDG folders. Usage: test-env.sh CMD...
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 command [args...]" >&2; exit 2; }

# Tests listen on fixed loopback ports (the loopback server's 17872-17876, the page-side fakes'
# 3001). As root the whole run gets a network namespace of its own with only a loopback
# device, so other programs on the machine, or a second run beside this one, cannot hold
# those ports. Elsewhere the run shares the host's ports, and says so.
if [ -z "${VANTLE_TEST_ENV_NETNS:-}" ] && [ -z "${VANTLE_TEST_ENV_INNER:-}" ]; then
  export VANTLE_TEST_ENV_NETNS=1
  if [ "$(id -u)" -eq 0 ] && unshare --net true 2>/dev/null; then
    exec unshare --net -- sh -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
  fi
  echo "[test-env] not root or no network namespaces: tests share the host's loopback ports" >&2
fi

if [ -z "${VANTLE_TEST_ENV_INNER:-}" ]; then
  root=$(mktemp -d /tmp/vantle-test-env.XXXXXX)
  export VANTLE_TEST_ENV_ROOT=$root
  export HOME=$root/home XDG_CONFIG_HOME=$root/config XDG_DATA_HOME=$root/data XDG_CACHE_HOME=$root/cache
  export XDG_RUNTIME_DIR=$root/runtime
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  trap 'rm -rf "$root"' EXIT

  # A free display number. The display is ours once its lock names our Xvfb and its socket
  # is there; a run beside this one that took the same number first makes ours give up
  # (sharing its display would end with that run), and the next number is tried.
  display=99
  xvfb_pid=
  trap 'kill $xvfb_pid 2>/dev/null || true; rm -rf "$root"' EXIT
  for _ in $(seq 1 100); do
    while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
    Xvfb ":$display" -screen 0 1600x1200x24 -nolisten tcp >"$root/xvfb.log" 2>&1 &
    xvfb_pid=$!
    while kill -0 "$xvfb_pid" 2>/dev/null && ! { [ -e "/tmp/.X11-unix/X$display" ] &&
      [ "$(tr -d ' \n' <"/tmp/.X$display-lock" 2>/dev/null)" = "$xvfb_pid" ]; }; do
      sleep 0.05
    done
    kill -0 "$xvfb_pid" 2>/dev/null && break
    display=$((display + 1))
  done
  kill -0 "$xvfb_pid" 2>/dev/null || { echo "[test-env] Xvfb did not start: $(cat "$root/xvfb.log")" >&2; exit 1; }
  export DISPLAY=":$display"
  # Software rendering: no GPU under Xvfb.
  export LIBGL_ALWAYS_SOFTWARE=1 WEBKIT_DISABLE_DMABUF_RENDERER=1 NO_AT_BRIDGE=1
  export VANTLE_TEST_ENV_INNER=1
  status=0
  dbus-run-session -- "$0" "$@" || status=$?
  exit $status
fi

# Inside the bus: unlock a keyring with a fixed password so nothing ever prompts.
eval "$(printf 'vantle-test' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
eval "$(gnome-keyring-daemon --start --components=secrets 2>/dev/null)" || true
export GNOME_KEYRING_CONTROL SSH_AUTH_SOCK 2>/dev/null || true
exec "$@"
