#!/usr/bin/env bash
# Installs what is missing, builds the release preset and starts the app.
set -euo pipefail
cd "$(dirname "$0")"

bash scripts/bootstrap.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
exec ./build/release/bin/quorvane_m "$@"
