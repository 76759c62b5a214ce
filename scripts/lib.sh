# Shared by scripts/demo and scripts/test.
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/yarvo-ccache}"
jobs="$(nproc)"

stage_start=0
stage() {
  local now
  now=$(date +%s)
  if [ -n "${stage_name:-}" ]; then
    echo "== stage '${stage_name}' took $((now - stage_start)) s"
  fi
  stage_name="$1"
  stage_start=$now
  [ -z "$stage_name" ] || echo "== stage '${stage_name}'"
}

# configure DIR [cmake args...]
configure() {
  local dir="$1"; shift
  cmake -S "$top" -B "$top/$dir" -G Ninja "$@" >/dev/null
}

# deps_if_changed: scripts/deps, skipped when neither it nor the pages'
# lockfile has changed since it last ran to its end (build/.deps-inputs).
deps_if_changed() {
  local stamp="$top/build/.deps-inputs" inputs
  inputs=$(cat "$top/scripts/deps" "$top/cfgtool/ui/package-lock.json" "$top/cfgtool/ui/package.json" |
           sha256sum)
  if [ -f "$stamp" ] && [ -f "$top/cfgtool/ui/node_modules/.package-lock.json" ] &&
     [ "$(cat "$stamp")" = "$inputs" ]; then
    return 0
  fi
  "$top/scripts/deps"
  mkdir -p "$top/build"
  echo "$inputs" > "$stamp"
}

# configure_if_changed DIR [cmake args...]: configure, skipped when the
# folder was configured with the same arguments and its build files are
# there; the build regenerates them itself when a CMake file changes.
configure_if_changed() {
  local dir="$1" stamp="$top/$1/.configure-args"
  if [ -f "$top/$dir/build.ninja" ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$*" ]; then
    return 0
  fi
  configure "$@"
  echo "$*" > "$stamp"
}

# start_window_manager: prints the id of the openbox it started on $DISPLAY
# with the demo's configuration (demo/openbox/rc.xml), once openbox manages
# the screen; prints nothing when the display has a window manager already
# or none can be started (the desk then works without one).
# A window manager runs when the window the root names (EWMH
# _NET_SUPPORTING_WM_CHECK) is there and names itself: one that has ended
# may leave the root's property behind.
window_manager_runs() {
  local id
  id=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | awk '/window id/ { print $NF }')
  [ -n "$id" ] && xprop -id "$id" _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}

start_window_manager() {
  [ -n "${DISPLAY:-}" ] || return 0
  if window_manager_runs; then
    return 0
  fi
  command -v openbox >/dev/null || { echo "openbox is not installed: the desk has no window manager" >&2; return 0; }
  openbox --sm-disable --config-file "$top/demo/openbox/rc.xml" >/dev/null 2>&1 </dev/null &
  local pid=$! i
  for i in $(seq 1 100); do
    if window_manager_runs; then
      echo "$pid"
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.02
  done
  echo "$pid"
}

# stop_window_manager PID: ends the openbox start_window_manager started,
# and takes its name off the root, so that the desk's windows and the next
# start know there is none.
stop_window_manager() {
  [ -n "${1:-}" ] || return 0
  kill "$1" 2>/dev/null || true
  local i
  for i in $(seq 1 100); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.02
  done
  xprop -root -remove _NET_SUPPORTING_WM_CHECK 2>/dev/null || true
}

# need_disk GB: stops with a clear message when the checkout's file system
# has less than GB gigabytes free. A build or test that runs out of room
# fails in ways that say nothing of the cause, and loses its own log.
need_disk() {
  local want_kb=$(( $1 * 1024 * 1024 )) free_kb
  free_kb=$(df -Pk "$top" | awk 'NR == 2 { print $4 }')
  if [ "$free_kb" -lt "$want_kb" ]; then
    echo "$(basename "$0"): only $(( free_kb / 1024 )) MB free on the file system of $top;" \
         "building and testing need about $1 GB" >&2
    exit 1
  fi
}
