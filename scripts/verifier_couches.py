#!/usr/bin/env python3
"""Checks that each library of src/ uses only the libraries it links (and theirs): a static
library links whatever it calls upwards without complaint, so its undefined symbols are
looked up here among the symbols that the other libraries of the program define.

Arguments: one per library, NAME=ARCHIVE=DEP1,DEP2 (its direct dependencies among them).
"""
import subprocess
import sys


def symboles(archive, options, types_exclus=""):
    sortie = subprocess.run(["nm", "--format=posix", *options, archive], check=True,
                            capture_output=True, text=True).stdout
    # "name type [value size]"; the lines ending with ':' name the archive's members.
    lignes = (ligne.split() for ligne in sortie.splitlines() if ligne and not ligne.endswith(":"))
    return {champs[0] for champs in lignes if champs[1] not in types_exclus}


def main():
    archives, dependances = {}, {}
    for argument in sys.argv[1:]:
        nom, archive, deps = argument.split("=")
        archives[nom] = archive
        dependances[nom] = [d for d in deps.split(",") if d]

    def permises(nom, vues=None):
        vues = set() if vues is None else vues
        for d in dependances.get(nom, []):
            if d not in vues:
                vues.add(d)
                permises(d, vues)
        return vues

    # Weak definitions (inline functions, templates) are made wherever they are used.
    definis = {nom: symboles(a, ["--defined-only", "--extern-only"], "WwVv") for nom, a in archives.items()}
    fautes = 0
    for nom, archive in archives.items():
        indefinis = symboles(archive, ["--undefined-only"]) - definis[nom]
        autorisees = permises(nom)
        for autre, leurs in definis.items():
            if autre == nom or autre in autorisees:
                continue
            for symbole in sorted(indefinis & leurs):
                print(f"{nom} utilise {symbole} de {autre}, qu'il ne lie pas")
                fautes += 1
    if fautes:
        sys.exit(1)
    print(f"{len(archives)} bibliothèques, chacune sur ses couches")


main()
