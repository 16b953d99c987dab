# Sourced by test.sh: starts the local services that the tests use and stops them
# on exit. Each start_* function exports what the tests need to find the service.

QUORVANEM_SERVICE_PIDS=()

stop_services() {
  local pid
  for pid in "${QUORVANEM_SERVICE_PIDS[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  QUORVANEM_SERVICE_PIDS=()
}

# Temporary XDG folders and HOME, so tests never touch the user's files.
make_test_home() {
  QUORVANEM_TEST_HOME=$(mktemp -d -t quorvanem-test.XXXXXX)
  export HOME="$QUORVANEM_TEST_HOME/home"
  export XDG_CONFIG_HOME="$QUORVANEM_TEST_HOME/config"
  export XDG_DATA_HOME="$QUORVANEM_TEST_HOME/data"
  export XDG_CACHE_HOME="$QUORVANEM_TEST_HOME/cache"
  export XDG_STATE_HOME="$QUORVANEM_TEST_HOME/state"
  export XDG_RUNTIME_DIR="$QUORVANEM_TEST_HOME/runtime"
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
}

start_services() {
  :
}
