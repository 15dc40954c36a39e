#!/usr/bin/env bash
# Installs the Debian packages the project builds with (apt-get update first; mingw-w64 and Wine
# for the 32-bit Windows build and its test; PostgreSQL's server for the records' test), and the browser test's driver from npm into
# tests/browser (its package-lock.json fixes the version).
set -euo pipefail
cd "$(dirname "$0")/.."
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
# The Windows build runs its test under Debian's 32-bit Wine, which needs the i386 architecture.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
  build-essential cmake ninja-build pkg-config clang file dpkg-dev lintian \
  libserialport-dev libcli11-dev libfmt-dev nlohmann-json3-dev \
  libsqlite3-dev libpq-dev postgresql \
  libgtest-dev libgmock-dev libbenchmark-dev \
  chromium fonts-dejavu-core \
  g++-mingw-w64-i686-posix wine wine32:i386 wine64 >/dev/null
# Node.js with npm for the browser test (a machine that has them from elsewhere keeps its own).
if ! command -v npm >/dev/null 2>&1; then
  $SUDO apt-get install -y -qq --no-install-recommends nodejs npm >/dev/null
fi
npm ci --prefix tests/browser --no-audit --no-fund --loglevel=error >/dev/null
