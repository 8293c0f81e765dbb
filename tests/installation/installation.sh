#!/bin/sh
# cmake --install into a temporary prefix (with a blank in its path): the program folder with
# its manual, the launchers, the desktop entry and the icon where the desktop looks for them; the launchers
# run the programs of the program folder, which keeps its settings file; a second
# installation keeps the user's unit list and settings.
set -eu
build="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
prefixe="$tmp/prefixe local"
echec() { echo "ÉCHEC : $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefixe" > /dev/null
prog="$prefixe/lib/vir-udorararir"
for f in "$prog/Zav_Ent" "$prog/devis" "$prog/devis-complet" "$prefixe/bin/vir-udorararir" "$prefixe/bin/devis"; do
    [ -f "$f" ] && [ -x "$f" ] || echec "$f manque ou n'est pas exécutable"
done
cmp -s "$prog/Unit.lst" "$build/bin/Unit.lst" || echec "Unit.lst n'est pas celui de la construction"
cmp -s "$prog/Manuel Vir Udorararir.pdf" "$build/bin/Manuel Vir Udorararir.pdf" || echec "le manuel manque à côté du programme"
tr -d '\r' < "$prog/Unit.lst" | grep -qx 'M2' || echec "Unit.lst sans l'unité M2"
entree="$prefixe/share/applications/vir-udorararir.desktop"
[ -f "$prefixe/share/icons/hicolor/scalable/apps/vir-udorararir.svg" ] || echec "icône absente"
desktop-file-validate "$entree" || echec "entrée de bureau installée refusée"
grep -qx "Exec=\"$prefixe/bin/vir-udorararir\" %f" "$entree" || echec "Exec ne lance pas $prefixe/bin/vir-udorararir : $(grep '^Exec=' "$entree")"
grep -qx 'Icon=vir-udorararir' "$entree" || echec "Icon"

# The first start through the launcher prepares ~/ZAV_ENT as "devis installer" does, then
# runs the program (stopped here once it runs).
HOME="$tmp/maison" QT_QPA_PLATFORM=offscreen "$prefixe/bin/vir-udorararir" > /dev/null 2>&1 &
pid=$!
n=0
until [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$prog/Zav_Ent" ]; do
    n=$((n + 1))
    if [ $n -gt 300 ] || ! kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null || true
        echec "le lanceur n'a pas démarré $prog/Zav_Ent"
    fi
    sleep 0.1
done
kill "$pid"
wait "$pid" || true
[ -d "$tmp/maison/ZAV_ENT/DEVIS" ] || echec "premier lancement : ~/ZAV_ENT non préparé"
grep -q "^INSTALL=$tmp/maison/ZAV_ENT\$" "$prog/ZAV_ENT.INI" || echec "premier lancement : INSTALL non écrit"

# The devis launcher runs the installed tool, which writes beside itself.
HOME="$tmp/maison" "$prefixe/bin/devis" installer "$tmp/ZAV_ENT" > /dev/null || echec "devis installer par le lanceur"
grep -q "^PROG=$prog\$" "$prog/ZAV_ENT.INI" || echec "PROG n'est pas le dossier du programme installé"
[ -d "$tmp/ZAV_ENT/DEVIS" ] || echec "dossier d'installation non préparé"

# Installed again: the edited unit list and the settings stay.
printf 'U\r\nPAL\r\n' > "$prog/Unit.lst"
cmake --install "$build" --prefix "$prefixe" > /dev/null
[ "$(cat "$prog/Unit.lst")" = "$(printf 'U\r\nPAL\r')" ] || echec "Unit.lst modifié écrasé par la réinstallation"
grep -q "^PROG=$prog\$" "$prog/ZAV_ENT.INI" || echec "paramètres perdus à la réinstallation"
echo "installation : 1 passed, 0 failed"
