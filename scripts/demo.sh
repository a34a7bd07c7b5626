#!/usr/bin/env bash
# The demo: the host program loads the built library as any host does and
# captures the sample signature from a virtual serial pad, with the host-side
# security emulation drawing its picture, then tells where the picture, the
# text record and the frame table went. Its registry (the virtual pad's
# COM mapping) lives in the demo folder, so the user's settings stay as they are.
set -euo pipefail
build=${1:-build}
out="$build/demo"
mkdir -p "$out/registry"
export PVPAD_REGISTRY_DIR="$(cd "$out/registry" && pwd)"
"$build/bin/pvpad" version
"$build/bin/pvpad" capture --out "$out"
echo "The signature's picture (signature.jpg, signature.bmp), text record and frames are in $(cd "$out" && pwd)/"
