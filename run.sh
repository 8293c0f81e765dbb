#!/usr/bin/env bash
# Installs what is missing, builds, prepares the demo installation and starts the program.
# The installation folder is ~/ZAV_ENT, or the one given in ZAV_ENT_INSTALL.
set -euo pipefail
cd "$(dirname "$0")"
# "Imprimer" opens Devis.xls in the desktop's spreadsheet: LibreOffice Calc when none is there.
tableur=()
grep -qs "application/vnd.ms-excel" /usr/share/applications/*.desktop "$HOME"/.local/share/applications/*.desktop ||
  tableur=(libreoffice-calc)
scripts/dependances.sh "${tableur[@]}"
scripts/construire.sh
build/bin/devis installer "${ZAV_ENT_INSTALL:-$HOME/ZAV_ENT}"
exec build/bin/Zav_Ent
