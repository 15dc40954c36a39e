#!/usr/bin/env bash
# Installs the Debian packages the project builds with (apt-get update first), and the browser
# test's driver from npm into tests/browser (its package-lock.json fixes the version).
set -euo pipefail
cd "$(dirname "$0")/.."
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
  build-essential cmake ninja-build pkg-config clang file dpkg-dev lintian \
  libserialport-dev libcli11-dev libfmt-dev nlohmann-json3-dev \
  libgtest-dev libgmock-dev libbenchmark-dev \
  chromium fonts-dejavu-core >/dev/null
# Node.js with npm for the browser test (a machine that has them from elsewhere keeps its own).
if ! command -v npm >/dev/null 2>&1; then
  $SUDO apt-get install -y -qq --no-install-recommends nodejs npm >/dev/null
fi
npm ci --prefix tests/browser --no-audit --no-fund --loglevel=error >/dev/null
