#!/bin/sh
# Runs a test program in a mount namespace of its own when it can (as root),
# so that nothing it mounts is ever seen outside it; else as it is (the
# mounting cases then skip).
if [ "$(id -u)" = 0 ] && unshare -m --propagation private true 2>/dev/null; then
  exec unshare -m --propagation private "$@"
fi
exec "$@"
