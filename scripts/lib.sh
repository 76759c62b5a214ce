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
