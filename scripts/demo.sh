#!/usr/bin/env bash
# The main job: runs the host program against the built library.
set -euo pipefail
build=$1
"$build/bin/pvpad" version
