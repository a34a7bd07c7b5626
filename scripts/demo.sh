#!/usr/bin/env bash
# The demo: the host program loads the built library as any host does, starts
# it, prints its version and shuts it down, then tells where the log INI is read
# from. A capture from a virtual pad replaces this once captures exist.
set -euo pipefail
build=${1:-build}
"$build/bin/pvpad" version
"$build/bin/pvpad" log
