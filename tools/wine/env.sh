# Sourced by ./test, ./run and tools/wine/run-wine: a private Wine prefix under build/, quiet
# Wine, a fixed non-UTC time zone, and a virtual display when none is set.

VANTERRA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
export WINEPREFIX="${WINEPREFIX:-$VANTERRA_ROOT/build/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko: nothing here needs them, and their installers would prompt.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# The time tests expect a zone with summer time; Berlin is UTC+1 and UTC+2.
export TZ="${VANTERRA_TZ:-Europe/Berlin}"

# Creates the prefix once. Concurrent callers wait for the first.
vanterra_wine_boot() {
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.vanterra-ready-3" ]; then
      timeout -k 10 300 wineboot -i >/dev/null 2>&1 || true
      # Xvfb has no window manager: unmanaged windows spare Wine a wait of seconds each
      # time it hides one.
      timeout -k 10 120 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
      # Debian's Wine never looks in the folder fonts-wine fills, so without this Marlett is
      # missing (caption buttons draw as the letters "0 1 r") and dialogs fall back from Tahoma.
      timeout -k 10 120 wine reg add 'HKCU\Software\Wine\Fonts' /v Path /d 'Z:\usr\share\wine\fonts' /f >/dev/null 2>&1 || true
      timeout -k 10 120 wineserver -w >/dev/null 2>&1 || true
      touch "$WINEPREFIX/.vanterra-ready-3"
    fi
  ) 9>"$(dirname "$WINEPREFIX")/.wineprefix.lock"
}

# Starts Xvfb on a free display number when DISPLAY is not set; vanterra_stop_display stops
# exactly that server (by its own process id).
VANTERRA_XVFB_PID=
vanterra_start_display() {
  if [ -n "${DISPLAY:-}" ]; then
    return 0
  fi
  local n
  for n in $(seq 90 140); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
      Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
      VANTERRA_XVFB_PID=$!
      local i
      for i in $(seq 1 100); do
        if xdpyinfo -display ":$n" >/dev/null 2>&1; then
          export DISPLAY=":$n"
          return 0
        fi
        kill -0 "$VANTERRA_XVFB_PID" 2>/dev/null || break
        sleep 0.1
      done
      kill "$VANTERRA_XVFB_PID" 2>/dev/null || true
      VANTERRA_XVFB_PID=
    fi
  done
  echo "Could not start a virtual display (Xvfb)." >&2
  return 1
}

vanterra_stop_display() {
  if [ -n "$VANTERRA_XVFB_PID" ]; then
    kill "$VANTERRA_XVFB_PID" 2>/dev/null || true
    wait "$VANTERRA_XVFB_PID" 2>/dev/null || true
    VANTERRA_XVFB_PID=
    unset DISPLAY
  fi
}
