#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need.
# Does nothing when they are all present already, so it is cheap to call every time.
set -euo pipefail

PKGS=(
  cmake ninja-build g++ mold pkg-config clang libclang-rt-14-dev pgformatter
  qt6-base-dev qt6-base-dev-tools libqt6svg6 qt6-qpa-plugins qt6-translations-l10n
  libqscintilla2-qt6-dev libxlsxwriter-dev qtkeychain-qt6-dev libsecret-1-dev
  libminizip-dev libjxr-dev libjxr-tools
  libpq-dev postgresql-15 postgresql-contrib postgresql-client-15
  dbus dbus-x11 gnome-keyring libsecret-tools
  xvfb xauth openbox x11-utils xdotool fonts-noto-cjk poppler-utils unzip
  breeze-icon-theme
)

missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  # The server package must not start a cluster of its own: the scripts start throwaway ones.
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
    $SUDO chmod +x /usr/sbin/policy-rc.d
    trap '$SUDO rm -f /usr/sbin/policy-rc.d' EXIT
  fi
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
