#!/usr/bin/env bash
# Runs the serial tests as a user without privileges (root passes checks that
# users do not: exclusive opens, device permissions). As root it drops to
# "nobody"; as any other user it runs them as that user.
set -euo pipefail
build=$(cd "$1" && pwd)
filter='DeviceTypeParser.*:SerialDecode.*:SerialCapture.*:ComPortMapping.*:SerialPort.*:PortProbe.*'
filter+=':ButtonHandler.*:Wrapper.*:TryOpenPortTest.*:SerialDevice.*:*SerialDeviceFamily.*:SerialExports.*'
home=$(mktemp -d); chmod 0777 "$home"
trap 'rm -rf "$home"' EXIT
run=()
if [ "$(id -u)" -eq 0 ]; then
  run=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
cd "$home"
user=$([ ${#run[@]} -gt 0 ] && echo nobody || id -un)
# The two programs side by side: their tests mostly wait for the pads.
pids=()
for program in unit_devices e2e_tests; do
  "${run[@]}" env HOME="$home" XDG_CONFIG_HOME="$home/.config" "$build/bin/$program" --gtest_filter="$filter" \
    --gtest_brief=1 > "$home/$program.log" 2>&1 &
  pids+=($!)
done
status=0
for i in 0 1; do
  program=$([ $i -eq 0 ] && echo unit_devices || echo e2e_tests)
  if wait "${pids[$i]}"; then
    echo "unprivileged: $program as $user: $(grep -h '^\[  PASSED  \]' "$home/$program.log")"
  else
    cat "$home/$program.log"; echo "unprivileged: $program as $user failed"; status=1
  fi
done
exit $status
