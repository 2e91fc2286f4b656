#!/bin/sh
# The desktop command line runs Original, Clear, Original on a sample pair: both runs end with
# the closing box and no failure box (a warning about the map may follow it) and the program quits
# cleanly.
# Usage: run_sequence.sh KELVARINO SAMPLE_DIR
set -u
exe=$1
pair=$2/a_cow_bull
[ -f "$pair/model1.obj" ] || { echo "no sample pair: skipped"; exit 0; }
shot=$(mktemp /tmp/kelvarino_run_sequence_XXXXXX.png)
out=$("$(dirname "$0")/run-with-display.sh" "$exe" "$pair/model1.obj" "$pair/model2.obj" "$pair/model1.fpt" \
  "$pair/model2.fpt" --run original,clear,original --screenshot "$shot" 2>&1)
rc=$?
rm -f "$shot"
boxes=$(printf '%s\n' "$out" | grep '^message box: ' | grep -vc '^message box: Warning: ')
closing=$(printf '%s\n' "$out" | grep -c '^message box: End of Cross-Parameterization: ')
if [ $rc -ne 0 ] || [ "$boxes" -ne 2 ] || [ "$closing" -ne 2 ]; then
  printf '%s\n' "$out" | grep -E '^message box|ERROR|WARNING|cannot|unknown' | head -20
  printf '%s\n' "$out" | tail -15
  echo "FAILED: exit $rc, $boxes message boxes, $closing closing boxes (want 0, 2, 2)"
  exit 1
fi
echo "passed"
