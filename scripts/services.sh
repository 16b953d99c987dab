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

# A PulseAudio server of the test run's own, with a null sink as its only output,
# so sound tests play for real without a sound card. What the sink plays can be
# recorded from the capture source, a remap of the sink's monitor (Qt does not
# list monitors). Works as root: the server runs in user mode, without the default
# configuration, with its runtime, state and socket under the test home.
start_pulseaudio() {
  local dir="$QUORVANEM_TEST_HOME/pulse"
  mkdir -p "$dir/runtime" "$dir/state"
  chmod 700 "$dir" "$dir/runtime"
  local socket="$dir/native"
  PULSE_RUNTIME_PATH="$dir/runtime" PULSE_STATE_PATH="$dir/state" \
    pulseaudio -n --daemonize=no --use-pid-file=no --exit-idle-time=-1 --disable-shm=yes \
    --log-target=file:"$dir/server.log" \
    -L "module-null-sink sink_name=quorvanem_null rate=44100 channels=2" \
    -L "module-native-protocol-unix socket=$socket auth-anonymous=1" \
    -L "module-remap-source master=quorvanem_null.monitor source_name=quorvanem_null_capture" &
  QUORVANEM_SERVICE_PIDS+=($!)

  export PULSE_SERVER="unix:$socket"
  export QUORVANEM_PULSE_CAPTURE_SOURCE=quorvanem_null_capture
  export PULSE_RUNTIME_PATH="$dir/runtime"
  export PULSE_STATE_PATH="$dir/state"
  local tries
  for tries in $(seq 50); do
    if pactl info >/dev/null 2>&1; then
      return 0
    fi
    sleep 0.1
  done
  # The sound tests then fail, each saying what is missing; the others still run.
  echo "services: the PulseAudio test server did not start; see $dir/server.log" >&2
}

# A D-Bus session bus of the test run's own with an unlocked keyring on it, so
# that secrets go to a real Secret Service. The keyring files live under the
# test home; the daemon leaves when its bus goes.
start_keyring() {
  local dir="$QUORVANEM_TEST_HOME/dbus"
  mkdir -p "$dir"
  dbus-daemon --session --nofork --nopidfile --address="unix:path=$dir/bus" >"$dir/bus.log" 2>&1 &
  QUORVANEM_SERVICE_PIDS+=($!)
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/bus"
  local tries
  for tries in $(seq 50); do
    [ -S "$dir/bus" ] && break
    sleep 0.1
  done
  # The secure store tests fail with a clear message when this did not work.
  if ! printf 'quorvanem-test' | gnome-keyring-daemon --unlock --components=secrets --daemonize \
    >"$dir/keyring.env" 2>"$dir/keyring.log"; then
    echo "services: the keyring daemon did not start; see $dir/keyring.log" >&2
  fi
}

# The loopback tile and place-search server of the map tests, on a free port.
start_map_server() {
  local dir="$QUORVANEM_TEST_HOME/map_server"
  mkdir -p "$dir"
  python3 "$(dirname "${BASH_SOURCE[0]}")/map_test_server.py" --port-file "$dir/port" \
    >"$dir/server.log" 2>&1 &
  QUORVANEM_SERVICE_PIDS+=($!)
  local tries
  for tries in $(seq 50); do
    [ -s "$dir/port" ] && break
    sleep 0.1
  done
  if [ -s "$dir/port" ]; then
    export QUORVANEM_MAP_SERVER="http://127.0.0.1:$(cat "$dir/port")"
  else
    # The map's network tests then fail, each saying the server is missing.
    echo "services: the map test server did not start; see $dir/server.log" >&2
  fi
}

start_services() {
  start_pulseaudio
  start_keyring
  start_map_server
}
