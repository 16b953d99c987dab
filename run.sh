#!/usr/bin/env bash
# Installs what is missing, builds the release preset and starts the app.
set -euo pipefail
cd "$(dirname "$0")"

bash scripts/bootstrap.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
# The simulated devices serve SFTP on an unprivileged port (a real device's is 22).
export QUORVANEM_SFTP_PORT="${QUORVANEM_SFTP_PORT:-7222}"
exec ./build/release/bin/quorvane_m "$@"
