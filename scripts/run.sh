#!/usr/bin/env bash
# Sets up the machine, builds, and starts the client as a stand-alone
# installation. The first start creates the installation folder ($VARNEL_HOME,
# by default ~/.local/share/varnel, or /var/lib/varnel for root) with its
# local database. Arguments are passed to the client.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
build=${VARNEL_BUILD_DIR:-$root/build}
# A new installation becomes a stand-alone one without the first start's
# question; one that has its settings keeps them.
"$build/bin/Varnel" --stand-alone
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run: no display found; starting the client on a virtual display (xvfb-run)" >&2
  exec xvfb-run -a "$build/bin/Varnel" "$@"
fi
exec "$build/bin/Varnel" "$@"
