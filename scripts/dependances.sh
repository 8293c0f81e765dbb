#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, only those missing
# (desktop-file-utils: the tests check the desktop entry with desktop-file-validate; minisign:
# the update tests sign their releases with the maker's own tool; python3-xlrd,
# python3-openpyxl, python3-olefile and LibreOffice: they read the workbooks written back), and the packages
# given as arguments (the run command's spreadsheet).
set -euo pipefail
paquets=(build-essential cmake pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev
         libsqlite3-dev libzip-dev libsodium-dev zip unzip python3 fonts-dejavu-core
         fonts-wine poppler-utils qt6-translations-l10n desktop-file-utils minisign
         libgsf-1-dev libmimalloc-dev zlib1g-dev python3-xlrd python3-openpyxl python3-olefile "$@")
# Any LibreOffice converts the tests' workbooks: its variant without windows when there is
# none (it cannot stand beside the one with windows, which the run command may bring).
if ! command -v soffice >/dev/null && [[ " $* " != *" libreoffice-calc "* ]]; then
  paquets+=(libreoffice-calc-nogui)
fi
manquants=()
for p in "${paquets[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || manquants+=("$p")
done
if [ ${#manquants[@]} -gt 0 ]; then
  echo "Installation des paquets manquants : ${manquants[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${manquants[@]}"
fi
