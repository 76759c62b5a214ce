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
