# Sourced by the Windows stage's scripts: a private X display and a fresh
# Wine prefix. Wine's desktop process needs a display, also for programs that
# draw on Qt's offscreen platform.

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
xvfb_pid=

# Starts Xvfb on a free display and exports DISPLAY.
start_display() {
  local fd display
  exec {fd}<> <(:)
  Xvfb -displayfd "$fd" -screen 0 1280x1024x24 -nolisten tcp -ac >/dev/null 2>&1 &
  xvfb_pid=$!
  read -r -t 30 display <&"$fd" || { echo "Xvfb did not start" >&2; return 1; }
  exec {fd}>&-
  export DISPLAY=:$display
}

# Starts Wine's server and services in $WINEPREFIX (after start_display, so
# that Wine's desktop has the display), running as "${as[@]}" when set.
start_wine() {
  "${as[@]}" "$wineserver" -p
  "${as[@]}" "$wine" wineboot --init >/dev/null 2>&1
}

# Ends Wine and Xvfb and removes the prefix, with the server's socket folder
# for it (server-<device>-<inode>, in /tmp/wine-XXXXXX or /tmp/.wine-<uid>).
end_session() {
  local server dir
  server=server-$(stat -c '%d %i' "$WINEPREFIX" 2>/dev/null | awk '{ printf "%x-%x", $1, $2 }')
  "${as[@]}" "$wineserver" -k 2>/dev/null || true
  "${as[@]}" "$wineserver" -w 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$WINEPREFIX"
  for dir in /tmp/wine-*/"$server" /tmp/.wine-*/"$server"; do
    [ -e "$dir" ] || continue
    rm -rf "$dir"
    rmdir "$(dirname "$dir")" 2>/dev/null || true
  done
}
