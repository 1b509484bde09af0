#!/usr/bin/env bash
# Installs every Debian package Varnel needs to build, run and test.
# Idempotent: packages already present are not fetched again, and the package
# index is refreshed at most once per run.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake ninja-build ccache pkg-config git clang-format
  # Qt 6: widgets, SQL with the PostgreSQL driver, network, print support, charts
  qt6-base-dev qt6-base-dev-tools libqt6sql6-psql qt6-charts-dev libqt6opengl6-dev libgl-dev
  libqt6svg6
  qt6-translations-l10n
  # database client and server
  libpq-dev postgresql-15 postgresql-client-15
  # message broker of the queue transport (its tests start a private one,
  # with TLS certificates made by openssl)
  rabbitmq-server openssl
  # archives, workbooks, password hashes, message queue
  libarchive-dev libxlsxwriter-dev libsodium-dev librabbitmq-dev zlib1g-dev
  # pinyin table generation (ICU transliteration)
  icu-devtools
  # fonts for CJK text, headless X for window tests, PDF pages to images
  fonts-noto-cjk xvfb xauth poppler-utils
  # window titles of a started program (the installation check)
  x11-utils
  # process tools used by the tests (pgrep, pkill)
  procps
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
      SUDO="sudo"
    else
      echo "setup: installing ${missing[*]} needs root; run this command as root (e.g. after su -)" >&2
      exit 1
    fi
  fi
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get -o DPkg::Lock::Timeout=900 update -q
  $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends "${missing[@]}"
else
  echo "setup: all packages present"
fi
