#!/bin/sh
# Runs a test program again as an unprivileged user, the way hosts run it.
# As root (CI) it drops to nobody/nogroup with setpriv; as any other user the
# normal run already is unprivileged, so this one is skipped (exit 77).
# Usage: run-as-nobody.sh <program> <gtest filter>
set -eu
program=$1
filter=$2

if [ "$(id -u)" != 0 ]; then
  echo "skipped: not root, the normal run of $(basename "$program") is already unprivileged"
  exit 77
fi
command -v setpriv >/dev/null || { echo "setpriv (util-linux) is missing"; exit 1; }
getent passwd nobody >/dev/null && getent group nogroup >/dev/null ||
  { echo "no user nobody or group nogroup on this machine"; exit 1; }

as_nobody() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }

# Every folder up to the program must be searchable and the program readable
# for nobody; name the first one that is not.
if ! as_nobody test -r "$program" -a -x "$program"; then
  dir=$program
  while [ "$dir" != / ]; do
    dir=$(dirname "$dir")
    as_nobody test -x "$dir" || break
  done
  echo "nobody cannot run $program (first folder it cannot enter: $dir)."
  echo "Build in a tree that other users can read (umask 022), outside a private home folder."
  exit 1
fi

# A temporary folder of nobody's own holds the test sandbox (registry, config,
# logs); the working folder is there too, since the build tree is not writable.
work=$(mktemp -d "${TMPDIR:-/tmp}/pvpad-nobody-XXXXXX")
trap 'rm -rf "$work"' EXIT
chmod 0755 "$work"
chown nobody:nogroup "$work"
cd "$work"
as_nobody env HOME="$work" TMPDIR="$work" XDG_CONFIG_HOME="$work/config" \
  "$program" --gtest_filter="$filter" --gtest_brief=1
