#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the benchmarks and the
# fuzz targets need. Only what is missing is installed; as root directly,
# otherwise through sudo.
set -euo pipefail

packages=(
  g++ cmake make ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev
  libjpeg-dev libssl-dev openssl zlib1g-dev
  libfltk1.3-dev libhidapi-dev libexpat1-dev
  xvfb xdotool libxcursor-dev libxinerama-dev libx11-dev libpng-dev fonts-dejavu-core
  libxft-dev libxfixes-dev libxrender-dev libxext-dev libfontconfig-dev libxrandr-dev libevdev-dev
  console-setup-linux netpbm
  stress-ng  # scripts/test-under-load.sh
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
