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
  # The simulated devices serve no SFTP unless a test gives them a port of its own, so
  # parallel test processes never race for the devices' addresses.
  export QUORVANEM_BENCH_SFTP_PORT=off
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
  echo "services: the PulseAudio test server did not start; see $dir/server.log" >&2
  return 1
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
  if [ ! -S "$dir/bus" ]; then
    echo "services: the D-Bus session bus did not start; see $dir/bus.log" >&2
    return 1
  fi
  if ! printf 'quorvanem-test' | gnome-keyring-daemon --unlock --components=secrets --daemonize \
    >"$dir/keyring.env" 2>"$dir/keyring.log"; then
    echo "services: the keyring daemon did not start; see $dir/keyring.log" >&2
    return 1
  fi
}

# An OpenSSH server for the SFTP tests (needs root): a throwaway host key and
# user with a random password, SFTP only, chrooted into a root-owned tree whose
# "data" folder the user owns. Listens on 127.0.0.1 and 127.0.0.2 at a free
# port. The tree lives outside /tmp, since sshd refuses a chroot below a
# world-writable folder; a watcher removes it and the user once sshd is gone.
# Its "small" folder is a file system of 256 KiB of its own, for full-disk tests.
start_sftp_server() {
  local root="${1:-}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "services: the SFTP test server needs root" >&2
    return 1
  fi
  local dir="$QUORVANEM_TEST_HOME/sshd"
  mkdir -p "$dir"
  [ -n "$root" ] || root=$(mktemp -d /var/lib/quorvanem-sftp.XXXXXX)
  chmod 755 "$root"
  local user="qvsftp$(od -An -N3 -tx1 /dev/urandom | tr -d ' \n')"
  local password
  password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
  useradd --no-create-home --home-dir / --shell /usr/sbin/nologin "$user"
  echo "$user:$password" | chpasswd -c SHA512 -s 1000
  mkdir -p "$root/data" "$root/small"
  chown "$user:" "$root/data"
  if ! mount -t tmpfs -o size=256k,mode=0755 quorvanem-small "$root/small"; then
    echo "services: cannot mount the small file system of the SFTP test server" >&2
    userdel "$user" 2>/dev/null
    return 1
  fi
  chown "$user:" "$root/small"
  mkdir -p /run/sshd
  chmod 755 /run/sshd
  ssh-keygen -q -t ed25519 -N '' -f "$dir/host_key"
  local port
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  cat >"$dir/sshd_config" <<CONFIG
Port $port
ListenAddress 127.0.0.1
ListenAddress 127.0.0.2
HostKey $dir/host_key
PidFile $dir/sshd.pid
UsePAM no
PasswordAuthentication yes
KbdInteractiveAuthentication no
PubkeyAuthentication no
PermitRootLogin no
AllowUsers $user
MaxStartups 200
MaxSessions 50
LoginGraceTime 30
Subsystem sftp internal-sftp
Match User $user
  ChrootDirectory $root
  ForceCommand internal-sftp -u 0022
  AllowTcpForwarding no
CONFIG
  /usr/sbin/sshd -D -e -f "$dir/sshd_config" >"$dir/sshd.log" 2>&1 &
  local pid=$!
  QUORVANEM_SERVICE_PIDS+=($pid)
  ( while kill -0 "$pid" 2>/dev/null; do sleep 1; done
    umount "$root/small"; userdel "$user" 2>/dev/null; rm -rf "$root" ) >/dev/null 2>&1 &
  export QUORVANEM_SFTP_HOST=127.0.0.1
  export QUORVANEM_SFTP_PORT=$port
  export QUORVANEM_SFTP_USER=$user
  export QUORVANEM_SFTP_PASSWORD=$password
  export QUORVANEM_SFTP_ROOT=$root
  export QUORVANEM_SFTP_SMALL=/small
  local tries
  for tries in $(seq 50); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      return 0
    fi
    sleep 0.1
  done
  echo "services: the SFTP test server did not start; see $dir/sshd.log" >&2
  return 1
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
    echo "services: the map test server did not start; see $dir/server.log" >&2
    return 1
  fi
}

# Starts them all (what did start is stopped by stop_services); fails when any
# did not, so a run never passes with a service's tests left without it.
start_services() {
  local failed=0
  start_pulseaudio || failed=1
  start_keyring || failed=1
  start_sftp_server || failed=1
  start_map_server || failed=1
  return "$failed"
}
