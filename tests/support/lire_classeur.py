#!/usr/bin/env python3
"""Reads a workbook with a reader independent of the program (xlrd for ".xls", openpyxl for
".xlsx") and prints what it finds as JSON, in the same shape for both:

{"feuilles": [{"nom", "cellules": {"B3": {"valeur", "police": {"nom", "taille", "gras",
 "italique", "souligne", "couleur"}, "fond", "format", "alignH", "alignV", "retour"}},
 "fusions": ["B3:F3"], "largeurs": {"A": 50.0}, "hauteurs": {"3": 36.0},
 "colonnesMasquees": ["C"], "lignesMasquees": [4], "volets": [1, 2]}],
 "noms": {"Lot": "Devis!B3:F3"}}

For ".xlsx" a sheet also has "hauteurParDefaut" (points), "quadrillage" [on screen, printed]
and "miseEnPage" {"papier",
"orientation", "ajustee", "pagesEnLargeur", "pagesEnHauteur", "titres" ("$1:$1"), "piedCentre"}.

For ".xls" a cell also has "bordures" {"gauche", "droite", "haut", "bas": [line style,
"RRGGBB"]} and "verrouille"; names are those of one block, "volets" the frozen rows and
columns. Colours are "RRGGBB" or null; widths in characters, heights in points, rows from 1.
For ".xls" a cell also has "xf", the index of its format record.

lire_classeur.py --ole FICHIER prints the compound file's streams and storages instead (olefile):
{"chemin/nom": {"sha256" (streams), "clsid"}}; --formules FICHIER, what the "Workbook" stream
says of its formulas: {"formules": FORMULA records, "toujours": those with fAlwaysCalc set,
"recalcid": a RECALCID record is there}.
"""
import json
import sys


def lettres(colonne):
    s = ""
    colonne += 1
    while colonne:
        colonne, reste = divmod(colonne - 1, 26)
        s = chr(65 + reste) + s
    return s


def rgb_xls(livre, index):
    rgb = livre.colour_map.get(index)
    return None if rgb is None else "%02X%02X%02X" % rgb


def lire_xls(chemin):
    import xlrd
    # xlrd writes its remarks to the log, by default the standard output: not there.
    livre = xlrd.open_workbook(chemin, formatting_info=True, logfile=sys.stderr)
    alignH = {0: "standard", 1: "gauche", 2: "centre", 3: "droite", 6: "centreSurSelection"}
    alignV = {0: "haut", 1: "centre", 2: "bas"}
    feuilles = []
    for feuille in livre.sheets():
        cellules = {}
        for ligne in range(feuille.nrows):
            for colonne in range(feuille.ncols):
                cellule = feuille.cell(ligne, colonne)
                if cellule.ctype == xlrd.XL_CELL_EMPTY:
                    continue
                xf = livre.xf_list[cellule.xf_index]
                police = livre.font_list[xf.font_index]
                fond = None
                if xf.background.fill_pattern == 1:
                    fond = rgb_xls(livre, xf.background.pattern_colour_index)
                valeur = None
                if cellule.ctype == xlrd.XL_CELL_TEXT:
                    valeur = cellule.value
                elif cellule.ctype == xlrd.XL_CELL_NUMBER:
                    valeur = cellule.value
                cellules[lettres(colonne) + str(ligne + 1)] = {
                    "valeur": valeur,
                    "police": {"nom": police.name, "taille": police.height / 20,
                               # Bold as readers take it: the flag, and the weight.
                               "gras": bool(police.bold) and police.weight >= 700,
                               "italique": bool(police.italic),
                               "souligne": police.underline_type != 0,
                               "couleur": rgb_xls(livre, police.colour_index)},
                    "fond": fond,
                    "format": livre.format_map[xf.format_key].format_str,
                    "alignH": alignH.get(xf.alignment.hor_align, "autre"),
                    "alignV": alignV.get(xf.alignment.vert_align, "autre"),
                    "retour": bool(xf.alignment.text_wrapped),
                    "bordures": {
                        "gauche": [xf.border.left_line_style, rgb_xls(livre, xf.border.left_colour_index)],
                        "droite": [xf.border.right_line_style, rgb_xls(livre, xf.border.right_colour_index)],
                        "haut": [xf.border.top_line_style, rgb_xls(livre, xf.border.top_colour_index)],
                        "bas": [xf.border.bottom_line_style, rgb_xls(livre, xf.border.bottom_colour_index)],
                    },
                    "verrouille": bool(xf.protection.cell_locked),
                    "xf": cellule.xf_index,
                }
        feuilles.append({
            "nom": feuille.name,
            "volets": [feuille.horz_split_pos, feuille.vert_split_pos] if feuille.panes_are_frozen else None,
            "cellules": cellules,
            "fusions": ["%s%d:%s%d" % (lettres(c1), l1 + 1, lettres(c2 - 1), l2)
                        for (l1, l2, c1, c2) in feuille.merged_cells],
            "largeurs": {lettres(c): info.width / 256 for c, info in feuille.colinfo_map.items()},
            "hauteurs": {str(l + 1): info.height / 20 for l, info in feuille.rowinfo_map.items()
                         if info.height_mismatch},
            "colonnesMasquees": [lettres(c) for c, info in sorted(feuille.colinfo_map.items()) if info.hidden],
            "lignesMasquees": [l + 1 for l, info in sorted(feuille.rowinfo_map.items()) if info.hidden],
        })
    noms = {}
    for nom in livre.name_obj_list:
        try:
            f, l1, l2, c1, c2 = nom.area2d(clipped=False)
        except xlrd.XLRDError:
            continue
        noms[nom.name] = "%s!%s%d:%s%d" % (f.name, lettres(c1), l1 + 1, lettres(c2 - 1), l2)
    return {"feuilles": feuilles, "noms": noms}


def rgb_xlsx(couleur):
    if couleur is None or couleur.type != "rgb" or not isinstance(couleur.rgb, str):
        return None
    return couleur.rgb[-6:].upper()


def lire_xlsx(chemin):
    import openpyxl
    livre = openpyxl.load_workbook(chemin)
    alignH = {None: "standard", "general": "standard", "left": "gauche", "center": "centre",
              "right": "droite", "centerContinuous": "centreSurSelection"}
    alignV = {None: "bas", "bottom": "bas", "center": "centre", "top": "haut"}
    feuilles = []
    for feuille in livre.worksheets:
        cellules = {}
        for rangee in feuille.iter_rows():
            for cellule in rangee:
                if cellule.value is None and not cellule.has_style:
                    continue
                police = cellule.font
                fond = None
                if cellule.fill is not None and cellule.fill.fill_type == "solid":
                    fond = rgb_xlsx(cellule.fill.fgColor)
                valeur = cellule.value
                if isinstance(valeur, int):
                    valeur = float(valeur)
                cellules[cellule.coordinate] = {
                    "valeur": valeur,
                    "police": {"nom": police.name, "taille": float(police.sz), "gras": bool(police.b),
                               "italique": bool(police.i), "souligne": police.u is not None,
                               "couleur": rgb_xlsx(police.color) or "000000"},
                    "fond": fond,
                    "format": cellule.number_format,
                    "alignH": alignH.get(cellule.alignment.horizontal, "autre"),
                    "alignV": alignV.get(cellule.alignment.vertical, "autre"),
                    "retour": bool(cellule.alignment.wrap_text),
                }
        feuilles.append({
            "nom": feuille.title,
            "cellules": cellules,
            "fusions": sorted(str(z) for z in feuille.merged_cells.ranges),
            # One entry may stand for several columns (min to max).
            "largeurs": {lettres(c - 1): d.width for d in feuille.column_dimensions.values() if d.customWidth
                         for c in range(d.min or 1, (d.max or d.min or 1) + 1)},
            "hauteurs": {str(l): d.height for l, d in feuille.row_dimensions.items() if d.height is not None},
            "colonnesMasquees": sorted(lettres(c - 1) for d in feuille.column_dimensions.values() if d.hidden
                                       for c in range(d.min or 1, (d.max or d.min or 1) + 1)),
            "lignesMasquees": sorted(l for l, d in feuille.row_dimensions.items() if d.hidden),
            "hauteurParDefaut": feuille.sheet_format.defaultRowHeight,
            # Gridlines on screen and on paper.
            "quadrillage": [bool(feuille.sheet_view.showGridLines), bool(feuille.print_options.gridLines)],
            "miseEnPage": {
                "papier": feuille.page_setup.paperSize,
                "orientation": feuille.page_setup.orientation,
                "ajustee": bool(feuille.sheet_properties.pageSetUpPr and feuille.sheet_properties.pageSetUpPr.fitToPage),
                # Absent, both are 1 (the file format's default).
                "pagesEnLargeur": 1 if feuille.page_setup.fitToWidth is None else int(feuille.page_setup.fitToWidth),
                "pagesEnHauteur": 1 if feuille.page_setup.fitToHeight is None else int(feuille.page_setup.fitToHeight),
                "titres": feuille.print_title_rows,
                "piedCentre": feuille.oddFooter.center.text,
            },
        })
    return {"feuilles": feuilles}


def lire_ole(chemin):
    import hashlib
    import olefile
    ole = olefile.OleFileIO(chemin)
    entrees = {"": {"clsid": ole.root.clsid}}
    for chemin_entree in ole.listdir(streams=True, storages=True):
        nom = "/".join(chemin_entree)
        entree = {"clsid": ole.getclsid(chemin_entree)}
        if ole.get_type(chemin_entree) == olefile.STGTY_STREAM:
            entree["sha256"] = hashlib.sha256(ole.openstream(chemin_entree).read()).hexdigest()
        entrees[nom] = entree
    return entrees


def lire_formules(chemin):
    import struct
    import olefile
    flux = olefile.OleFileIO(chemin).openstream("Workbook").read()
    formules = toujours = 0
    recalcid = False
    p = 0
    while p + 4 <= len(flux):
        ident, taille = struct.unpack_from("<HH", flux, p)
        if ident == 0x0006 and taille >= 16:
            formules += 1
            toujours += struct.unpack_from("<H", flux, p + 4 + 14)[0] & 1
        recalcid = recalcid or ident == 0x01C1
        p += 4 + taille
    return {"formules": formules, "toujours": toujours, "recalcid": recalcid}


if __name__ == "__main__":
    if sys.argv[1] == "--formules":
        json.dump(lire_formules(sys.argv[2]), sys.stdout)
        sys.exit(0)
    if sys.argv[1] == "--ole":
        json.dump(lire_ole(sys.argv[2]), sys.stdout, ensure_ascii=False)
        sys.exit(0)
    chemin = sys.argv[1]
    lu = lire_xlsx(chemin) if chemin.lower().endswith(".xlsx") else lire_xls(chemin)
    json.dump(lu, sys.stdout, ensure_ascii=False)
