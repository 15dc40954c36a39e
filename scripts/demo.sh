#!/usr/bin/env bash
# Installs what the project needs, builds it and runs the demo against the virtual handset.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target tn6200
./build/release/tn6200 demo
