#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need.
# Safe to run any number of times: it installs only what is missing.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libplist-dev libsimdjson-dev libicu-dev libcurl4-openssl-dev libcpp-httplib-dev libgumbo-dev
  libsodium-dev libcairo2-dev libpango1.0-dev libjpeg62-turbo-dev fonts-dejavu-core fonts-noto-cjk fonts-noto-color-emoji
  libgtest-dev libgmock-dev libbenchmark-dev libreadline-dev
  shared-mime-info media-types python3 curl openssl ccache clang-format
  chromium chromium-driver
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}" >&2
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi
