#!/usr/bin/env bash
# Runs one fuzz target: the first argument is where its output is kept (so that ./test can print
# the rate from libFuzzer's final stats), the rest the target and its arguments. The output
# also goes to ctest, which shows it when the run fails.
log=$1
shift
"$@" 2>&1 | tee "$log"
exit "${PIPESTATUS[0]}"
