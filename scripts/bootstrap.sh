#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the app need.
# Idempotent: asks dpkg first and only runs apt-get for what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache mold pkg-config clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-multimedia-dev libqt6sql6-sqlite
  qcoro-qt6-dev qtkeychain-qt6-dev
  nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
  libspdlog-dev libfmt-dev libstb-dev libhowardhinnant-date-dev libtsl-ordered-map-dev
  libfftw3-dev libzip-dev unzip libsqlite3-dev libssh-dev libqrencode-dev
  libffi-dev
  xvfb xauth imagemagick xdotool openssh-server pulseaudio pulseaudio-utils dbus
  gnome-keyring libsecret-1-0 libsecret-tools
  fonts-dejavu-core fonts-paratype fonts-material-design-icons-iconfont
  python3
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || { echo "bootstrap: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo_cmd=(sudo)
fi

echo "bootstrap: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
