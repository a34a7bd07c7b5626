#!/usr/bin/env bash
# Installs the Debian packages of the profiles named (default: build). Each
# profile adds to build:
#   build     the libraries, the host program and the virtual pads (make, make demo, make install)
#   test      GoogleTest, the window tests' X server and tools, the tests' oracles,
#             stress-ng for scripts/test-under-load.sh (make test)
#   sanitize  clang 14 and its sanitizer runtime (make test-asan, the fuzz targets)
#   bench     Google Benchmark (make bench)
# Only what is missing is installed; as root directly, otherwise through sudo.
set -euo pipefail

build=(
  g++ cmake make ninja-build pkg-config
  libjpeg-dev libssl-dev openssl zlib1g-dev
  libfltk1.3-dev libhidapi-dev libexpat1-dev libevdev-dev
  libx11-dev libxcursor-dev libxinerama-dev libxft-dev libxfixes-dev libxrender-dev libxext-dev
  libfontconfig-dev libxrandr-dev
  console-setup-linux
)
test=(libgtest-dev libgmock-dev xvfb xdotool libpng-dev fonts-dejavu-core netpbm stress-ng)
sanitize=(clang-14 libclang-rt-14-dev)
bench=(libbenchmark-dev)

profiles=("$@")
[ ${#profiles[@]} -eq 0 ] && profiles=(build)
packages=("${build[@]}")
for profile in "${profiles[@]}"; do
  case "$profile" in
    build) ;;
    test) packages+=("${test[@]}") ;;
    sanitize) packages+=("${sanitize[@]}") ;;
    bench) packages+=("${bench[@]}") ;;
    *) echo "install-deps: unknown profile '$profile' (build, test, sanitize, bench)" >&2; exit 2 ;;
  esac
done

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
