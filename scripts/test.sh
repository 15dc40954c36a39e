#!/usr/bin/env bash
# Installs what the project needs, builds it (and the Windows DLL) with warnings as errors and runs
# every test.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev
# TN6200.dll, 32-bit as the Windows hosts are, for the Windows tests that ctest runs under Wine.
cmake --preset windows32 >/dev/null
cmake --build --preset windows32
ctest --preset dev
