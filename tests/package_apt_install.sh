#!/bin/sh
# Installs the Debian package in the given folder with apt-get, as a user
# would, starts the installed `tavrin` offscreen from another folder, and
# removes the package again whatever happens. Skips (77) unless run as root,
# and when a Tavrin package is already installed, which it must not remove.
set -eu
folder="$1"

if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: installing a package needs root"
  exit 77
fi
if dpkg-query -W -f='${Status}' tavrin 2>/dev/null | grep -q 'ok installed'; then
  echo "skipped: a tavrin package is already installed"
  exit 77
fi
set -- "$folder"/tavrin_*.deb
if [ $# -ne 1 ] || [ ! -f "$1" ]; then
  echo "no single package in $folder"
  exit 1
fi
deb=$(readlink -f "$1")

work=$(mktemp -d)
cleanup() {
  status=$?
  apt-get purge -y -qq -o DPkg::Lock::Timeout=300 tavrin >/dev/null 2>&1 || status=1
  rm -rf "$work"
  exit $status
}
trap cleanup EXIT
trap 'exit 1' INT TERM

export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq -o DPkg::Lock::Timeout=300 "$deb" >"$work/apt.log" 2>&1 || {
  cat "$work/apt.log"
  exit 1
}

# The program on PATH, from an empty folder, with its own home: the settings
# and data of whoever runs the tests stay untouched.
mkdir -p "$work/home" "$work/runtime" "$work/elsewhere"
chmod 700 "$work/runtime"
report=$(cd "$work/elsewhere" &&
  HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
  XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/runtime" \
  QT_QPA_PLATFORM=offscreen TAVRIN_STARTUP_REPORT=1 \
  QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox" tavrin)
echo "$report"
expected="runtime_root=/usr/share/tavrin
from_checkout=0
application_icon=1
window_icon=1
webengine=1
libraries=/usr/share/tavrin/vendor"
[ "$report" = "$expected" ] || { echo "expected:"; echo "$expected"; exit 1; }
[ "$(command -v tavrin)" = /usr/bin/tavrin ]
[ -f /usr/share/applications/io.github.tavrin.Tavrin.desktop ]
