#!/bin/sh
# Runs a test program under a private X server. The server picks a free
# display number itself (-displayfd) and reports it once it accepts clients,
# so parallel runs and a server still shutting down never get in the way.
# -noreset: the test programs start and end X clients one after another, and
# a server left to regenerate each time its last client goes refuses the next
# connection meanwhile, which on a loaded machine outlasts a client's retries.
tmp=$(mktemp -d) || exit 1
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp -noreset 5>"$tmp/display" 2>"$tmp/log" &
server=$!
i=0
while [ ! -s "$tmp/display" ] && [ $i -lt 400 ]; do
  sleep 0.05
  i=$((i + 1))
done
if [ ! -s "$tmp/display" ]; then
  echo "with_xvfb: the X server did not start" >&2
  cat "$tmp/log" >&2
  kill $server 2>/dev/null
  rm -rf "$tmp"
  exit 1
fi
DISPLAY=":$(cat "$tmp/display")"
export DISPLAY
"$@"
rc=$?
kill $server 2>/dev/null
wait $server 2>/dev/null
rm -rf "$tmp"
exit $rc
