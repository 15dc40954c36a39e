#!/usr/bin/env bash
# Installs the Debian packages the project builds with (apt-get update first).
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
  build-essential cmake ninja-build pkg-config clang file dpkg-dev \
  libserialport-dev libcli11-dev libfmt-dev nlohmann-json3-dev libcpp-httplib-dev \
  libgtest-dev libgmock-dev libbenchmark-dev >/dev/null
