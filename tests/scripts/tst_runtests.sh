#!/usr/bin/env bash
# The test runner on a build tree of its own: a few shell tests with the runner's labels. Checks that
# it starts only the services the selected tests need, that nothing it started outlives it (after
# success, after a failure, after TERM and after Ctrl+C), and that a failed run keeps its logs.
#   tst_runtests.sh PATH/TO/scripts/run-tests
set -uo pipefail
runner=${1:?usage: tst_runtests.sh PATH/TO/scripts/run-tests}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Every process the runner starts inherits this variable, which nothing else on the machine has.
marker="tavrin-runner-probe-$$-$RANDOM"

# Each test records the services it was given; "gui" fails when asked to, or waits to be interrupted.
cat >"$work/CTestTestfile.cmake" <<EOF
add_test(plain "sh" "-c" "echo \"\\\${DISPLAY:-none} \\\${PULSE_SERVER:-none}\" > $work/plain.seen")
add_test(gui "sh" "-c" "$work/gui.sh")
set_tests_properties(gui PROPERTIES LABELS "display;wm;audio")
EOF
cat >"$work/gui.sh" <<EOF
#!/bin/sh
[ -n "\$DISPLAY" ] && [ -n "\$TAVRIN_WM_DISPLAY" ] && [ -n "\$PULSE_SERVER" ] || exit 2
xprop -display "\$TAVRIN_WM_DISPLAY" -root _NET_SUPPORTING_WM_CHECK >/dev/null || exit 3
case "\$(cat $work/mode)" in
fail)
  mkdir -p "\$XDG_STATE_HOME/tavrin-media-player"
  echo "the player's own lines" > "\$XDG_STATE_HOME/tavrin-media-player/output.log"
  exit 1 ;;
wait)
  touch $work/started
  sleep 120 ;;
esac
EOF
chmod +x "$work/gui.sh"

# The processes still running that the runner started (none once it is gone).
survivors() {
  local environ
  for environ in /proc/[0-9]*/environ; do
    if grep -qa "TAVRIN_RUNNER_PROBE=$marker" "$environ" 2>/dev/null; then
      local pid=${environ#/proc/}
      echo "${pid%/environ} $(tr '\0' ' ' <"/proc/${pid%/environ}/cmdline" 2>/dev/null)"
    fi
  done
}

# A process that has been killed may take a moment to be gone; one that was never stopped stays.
expect_nothing_left() {
  local left
  for _ in $(seq 1 30); do
    left=$(survivors)
    [[ -z "$left" ]] && return
    sleep 0.1
  done
  fail "$1: processes outlived the runner:"$'\n'"$left"
  echo "$left" | while read -r pid _; do kill "$pid" 2>/dev/null; done
}

run() {
  TAVRIN_RUNNER_PROBE=$marker "$runner" "$work" "$@" >"$work/out" 2>&1
}

# Only the bus for a test without labels.
run -R plain
status=$?
((status == 0)) || fail "-R plain exits with $status: $(cat "$work/out")"
[[ "$(cat "$work/plain.seen" 2>/dev/null)" == "none none" ]] || fail "-R plain was given $(cat "$work/plain.seen")"
grep -q "private display\|PulseAudio" "$work/out" && fail "-R plain starts services: $(cat "$work/out")"
expect_nothing_left "-R plain"

# Everything for the GUI test, all of it stopped after a pass; nothing kept.
echo pass >"$work/mode"
run
status=$?
((status == 0)) || fail "a passing run exits with $status: $(cat "$work/out")"
grep -q "with openbox" "$work/out" && grep -q "PulseAudio" "$work/out" || fail "services missing: $(cat "$work/out")"
[[ -e "$work/test-output/logs" ]] && fail "a passing run keeps logs"
expect_nothing_left "success"

# After a failure the logs are kept, and the runner says where.
echo fail >"$work/mode"
run -R gui
status=$?
((status != 0)) || fail "a failing run exits with 0"
for kept in xvfb-plain.log xvfb-wm.log openbox.log pulseaudio.log state/tavrin-media-player/output.log; do
  [[ -f "$work/test-output/logs/$kept" ]] || fail "a failed run does not keep $kept"
done
grep -qF "$work/test-output/logs/" "$work/out" || fail "the runner does not say where the logs are: $(cat "$work/out")"
expect_nothing_left "failure"

# Interrupted while a test runs: TERM to the runner, and Ctrl+C, which reaches the terminal's whole
# foreground process group.
echo wait >"$work/mode"
for signal in TERM INT; do
  rm -f "$work/started"
  set -m # the runner in a process group of its own, which takes SIGINT as a terminal's group does
  TAVRIN_RUNNER_PROBE=$marker "$runner" "$work" -R gui >"$work/out" 2>&1 &
  pid=$!
  set +m
  for _ in $(seq 1 300); do
    [[ -e "$work/started" ]] && break
    sleep 0.1
  done
  [[ -e "$work/started" ]] || fail "$signal: the test did not start: $(cat "$work/out")"
  if [[ $signal == INT ]]; then
    kill -INT -- "-$pid"
  else
    kill -TERM "$pid"
  fi
  # The runner acts at once, without waiting for the test to end.
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    fail "$signal: the runner is still running 10 s later"
    kill -KILL -- "-$pid"
  fi
  wait "$pid"
  status=$?
  ((status == 128 + $(kill -l "$signal"))) || fail "$signal: the runner exits with $status"
  expect_nothing_left "$signal"
done

((failures == 0)) && echo "PASS: the runner starts what the selection needs and leaves nothing running"
exit $((failures > 0))
