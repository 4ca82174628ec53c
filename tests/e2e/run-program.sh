#!/bin/sh
# Started by WebKitWebDriver in place of the program: runs it and records its
# exit status for the test. QV_E2E_PRELOAD: a library the test loads into the
# program alone (harness.FsyncControl).
if [ -n "$QV_E2E_PRELOAD" ]; then
  LD_PRELOAD="$QV_E2E_PRELOAD${LD_PRELOAD:+:$LD_PRELOAD}"
  export LD_PRELOAD
fi
"$QV_E2E_PROGRAM" "$@"
status=$?
echo "$status" > "$QV_E2E_EXIT_FILE.part" && mv "$QV_E2E_EXIT_FILE.part" "$QV_E2E_EXIT_FILE"
exit "$status"
