#!/usr/bin/env python3
"""Writes the tender spreadsheets of the import tests with tools that share nothing with the
program (openpyxl for .xlsx, Python's own csv and codecs for .csv).

Usage: ecrire_dpgf.py DISPOSITION SORTIE [ARTICLES]
"""
import csv
import sys
import zipfile

import openpyxl

LONG = ("Fourniture et pose de connecteurs métalliques galvanisés à chaud pour assemblages de charpente "
        "traditionnelle, compris visserie inox")


def complet(chemin):
    wb = openpyxl.Workbook()
    garde = wb.active
    garde.title = "Page de garde"
    garde["A1"] = "Marché de travaux"
    garde["A3"] = "Dossier de consultation des entreprises"
    s = wb.create_sheet("DPGF lot 3")
    s["B1"] = "Groupe scolaire des Tilleuls"
    s["B2"] = "Lot 03 - Charpente bois"
    entete = ["N°", "Désignation", "Quantité estimée", "U", "Quantité", "P.U. HT", "Montant HT"]
    for i, t in enumerate(entete):
        s.cell(row=4, column=2 + i, value=t)
    # The hidden column D holds quantities that must not be taken.
    s.column_dimensions["D"].hidden = True
    lignes = [
        ("1", "OSSATURE BOIS", None, None, None),
        ("1.1", "Lisses basses en douglas", 999, "ml", 142.35499999999999),
        (None, "Lisse traitée classe 3, fixation par chevilles.", None, None, None),
        ("1.2", "Montants d'ossature", 999, "m²", "=F6*2"),
        ("1.3", "Levage", 999, "Forfait", 1),
        ("1.4", "Article masqué", 999, "U", 5),
        ("1.5", LONG, 999, "u", 12),
        ("1.2.3.4.5.6.7", "Connecteurs", 999, "kg", 3.5),
        ("2", "COUVERTURE", None, None, None),
        ("2.1", "Liteaux", 999, "m3", 2.0005),
        ("2.2", "Échafaudage", 999, "ens", "=0.1+0.2"),
        ("2.3", "Nettoyage", 999, "h", None),
        ("2.4", "Gravats", 999, "t", 3),
        ("2.5", "Peinture", 999, "L", 20),
        ("2.6", "Location nacelle", 999, "j", 4),
        ("2.7", "Pièce spéciale", 999, "Pce", 2),
        (None, "Sous-total HT", None, None, None),
        (None, "TVA 20 %", None, None, None),
        (None, "Total TTC", None, None, None),
        ("3", "PSE n°1 : Bardage mélèze", None, None, None),
        ("3.1", "Bardage mélèze", 999, "M2", 142),
        ("3.2", "Lasure", 999, "m2", 142),
        (None, "Total PSE 1", None, None, None),
    ]
    for n, (code, libelle, cachee, unite, quantite) in enumerate(lignes):
        r = 5 + n
        s.cell(row=r, column=2, value=code)
        s.cell(row=r, column=3, value=libelle)
        s.cell(row=r, column=4, value=cachee)
        s.cell(row=r, column=5, value=unite)
        s.cell(row=r, column=6, value=quantite)
    # Amounts by formula: one unrounded, one rounded (the write-back tells them apart).
    s["H6"] = "=F6*G6"
    s["H8"] = "=ROUND(F8*G8,2)"
    s["H21"] = "=SUM(H6:H20)"
    s["H22"] = "=H21*0.2"
    s["H23"] = "=H21+H22"
    s.row_dimensions[10].hidden = True
    # A chapter's title merged across the row stays a chapter (the unit column gets nothing).
    s.merge_cells("C5:H5")
    wb.save(chemin)


def sans_arrondi(chemin):
    """Amounts by unrounded formulas (=D*E): at 0.1 the products of 0.125 are half cents."""
    wb = openpyxl.Workbook()
    s = wb.active
    s.title = "DPGF"
    s.append(["N°", "Désignation", "U", "Quantité", "P.U. HT", "Montant HT"])
    s.append(["1", "TERRASSEMENTS"])
    for n in range(3):
        s.append(["1.%d" % (n + 1), "Fouille en rigole %d" % (n + 1), "m3", 0.125, None, "=D%d*E%d" % (n + 3, n + 3)])
    s.append([None, "Total HT", None, None, None, "=SUM(F3:F5)"])
    s.append(["2", "PSE n°1 : Drainage"])
    for n in range(2):
        s.append(["2.%d" % (n + 1), "Drain %d" % (n + 1), "ml", 0.125, None, "=D%d*E%d" % (n + 8, n + 8)])
    s.append([None, "Total PSE 1", None, None, None, "=SUM(F8:F9)"])
    wb.save(chemin)


def csv_simple(chemin, separateur, codage, decimale):
    lignes = [
        ["Réhabilitation de la mairie"],
        [],
        ["Code", "Libellé", "Unité", "Qté", "PU HT", "Prix total"],
        ["1", "DÉMOLITION", "", "", "", ""],
        ["1.1", "Dépose de cloisons", "m²", "1 234" + decimale + "5", "", ""],
        ["", "Compris évacuation en décharge agréée", "", "", "", ""],
        ["1.2", "Œuvre à façon", "ens", "1", "", ""],
        ["", "Total HT", "", "", "", ""],
    ]
    with open(chemin, "w", encoding=codage, newline="") as f:
        w = csv.writer(f, delimiter=separateur, lineterminator="\r\n")
        w.writerows(lignes)


def sans_unite(chemin):
    wb = openpyxl.Workbook()
    s = wb.active
    s.append(["N°", "Désignation", "Quantité", "Prix unitaire"])
    s.append(["1", "Article", 3, None])
    wb.save(chemin)


def sans_article(chemin):
    wb = openpyxl.Workbook()
    s = wb.active
    s.append(["N°", "Désignation", "U", "Qté"])
    s.append(["1", "CHAPITRE", None, None])
    s.append([None, "Une note", None, None])
    wb.save(chemin)


def unite_longue(chemin):
    wb = openpyxl.Workbook()
    s = wb.active
    s.append(["N°", "Désignation", "U", "Qté"])
    s.append(["1", "Article", "mètre linéaire carré", 3])
    wb.save(chemin)


def grand(chemin, articles):
    wb = openpyxl.Workbook(write_only=True)
    s = wb.create_sheet("DPGF")
    s.append(["Grand lot"])
    s.append(["N°", "Désignation", "U", "Qté", "P.U. HT", "Montant HT"])
    n = 0
    chapitre = 0
    while n < articles:
        chapitre += 1
        s.append([str(chapitre), "CHAPITRE %d" % chapitre])
        for a in range(1, 51):
            if n >= articles:
                break
            n += 1
            s.append(["%d.%d" % (chapitre, a), "Article numéro %d du chapitre %d" % (a, chapitre), "m2", 10 + n / 1000])
            if a % 10 == 0:
                s.append([None, "Description de l'article %d" % n])
    wb.save(chemin)


def bombe(chemin):
    # A sheet of 450 MB of blanks, a few hundred kilobytes once compressed.
    with zipfile.ZipFile(chemin, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        z.writestr("xl/workbook.xml", '<workbook><sheets><sheet name="A" r:id="rId1" '
                   'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"/></sheets></workbook>')
        z.writestr("xl/_rels/workbook.xml.rels", '<Relationships><Relationship Id="rId1" '
                   'Target="worksheets/sheet1.xml"/></Relationships>')
        with z.open("xl/worksheets/sheet1.xml", "w", force_zip64=True) as f:
            bloc = b" " * (1 << 20)
            for _ in range(450):
                f.write(bloc)


def dtd(chemin):
    # Entities that expand to a billion characters if anything expanded them.
    entites = '<!ENTITY a "aaaaaaaaaa">' + "".join(
        '<!ENTITY %s "%s">' % (chr(98 + i), ("&%s;" % chr(97 + i)) * 10) for i in range(8))
    with zipfile.ZipFile(chemin, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("xl/workbook.xml", '<?xml version="1.0"?><!DOCTYPE workbook [' + entites + ']>'
                   '<workbook><sheets><sheet name="&i;"/></sheets></workbook>')


def report(chemin):
    """The workbook the prices are written back into: a cover sheet and a notes sheet that
    read the table's total, a table whose amounts, sub-total, tax and total are formulas, a
    styled price column, a merged title, a hidden row and column, a price cell holding an
    inline string (as some generators write them) and a price row that the sheet lacks."""
    from openpyxl.styles import Font, PatternFill
    wb = openpyxl.Workbook()
    garde = wb.active
    garde.title = "Garde"
    garde["A1"] = "Marché de travaux"
    garde["A2"] = "Montant TTC"
    garde["B2"] = "='DPGF'!F14"
    s = wb.create_sheet("DPGF")
    s["A1"] = "Lot 01 - Terrassement"
    s.merge_cells("A1:F1")
    for i, t in enumerate(["N°", "Désignation", "U", "Qté", "P.U. HT", "Montant HT"]):
        s.cell(row=3, column=1 + i, value=t)
    lignes = [
        (4, "1", "TERRASSEMENT", None, None),
        (5, "1.1", "Décapage", "m2", 120),
        (6, "1.2", "Fouilles en rigole", "m3", 35.5),
        (7, "1.3", "Remblai masqué", "m3", 10),
        (8, None, "Compris évacuation  des   terres", None, None),
        (9, "1.4", "Évacuation", "ens", 1),
    ]
    for r, code, libelle, unite, quantite in lignes:
        s.cell(row=r, column=1, value=code)
        s.cell(row=r, column=2, value=libelle)
        s.cell(row=r, column=3, value=unite)
        s.cell(row=r, column=4, value=quantite)
        if quantite is not None:
            s.cell(row=r, column=6, value="=D%d*E%d" % (r, r))
    s.merge_cells("B4:D4")
    jaune = PatternFill("solid", fgColor="FFFF00")
    for r in (5, 6, 7, 9):
        e = s.cell(row=r, column=5)
        e.fill = jaune
        e.number_format = "#,##0.00"
        e.font = Font(name="Calibri", size=11, bold=True)
    s["E6"] = "à chiffrer"
    s["B12"] = "Sous-total HT"
    s["F12"] = "=SUM(F5:F11)"
    s["B13"] = "TVA 20 %"
    s["F13"] = "=F12*0.2"
    s["B14"] = "Total TTC"
    s["F14"] = "=F12+F13"
    s["G5"] = "colonne masquée"
    s.column_dimensions["G"].hidden = True
    s.row_dimensions[7].hidden = True
    s.column_dimensions["B"].width = 40
    notes = wb.create_sheet("Notes")
    notes["A1"] = "Rappel du total"
    notes["B1"] = "=DPGF!F14"
    notes["A2"] = 42
    wb.save(chemin)
    # openpyxl writes texts as shared strings: E6 becomes an inline string, as other
    # generators write them.
    with zipfile.ZipFile(chemin) as z:
        entrees = [(i, z.read(i.filename)) for i in z.infolist()]
    with zipfile.ZipFile(chemin, "w", zipfile.ZIP_DEFLATED) as z:
        for info, donnees in entrees:
            if info.filename == "xl/worksheets/sheet2.xml":
                texte = donnees.decode("utf-8")
                debut = texte.index('<c r="E6"')
                fin = texte.index("</c>", debut) + 4
                style = texte[debut:fin].split('s="')[1].split('"')[0]
                texte = texte[:debut] + '<c r="E6" s="%s" t="inlineStr"><is><t>à chiffrer</t></is></c>' % style + texte[fin:]
                donnees = texte.encode("utf-8")
            z.writestr(info, donnees)


def report_abime(chemin, comment):
    """The workbook above with its table's sheet spoiled: cut short, or declaring a DTD."""
    report(chemin)
    with zipfile.ZipFile(chemin) as z:
        entrees = [(i, z.read(i.filename)) for i in z.infolist()]
    with zipfile.ZipFile(chemin, "w", zipfile.ZIP_DEFLATED) as z:
        for info, donnees in entrees:
            if info.filename == "xl/worksheets/sheet2.xml":
                if comment == "tronque":
                    donnees = donnees[:len(donnees) // 2]
                else:
                    dtd = b'<!DOCTYPE worksheet [<!ENTITY a "aaaa">]>'
                    if donnees.startswith(b"<?xml"):
                        fin = donnees.index(b"?>") + 2
                        donnees = donnees[:fin] + dtd + donnees[fin:]
                    else:
                        donnees = dtd + donnees
            z.writestr(info, donnees)


def report_xls(chemin):
    # The project manager's workbook that the prices go back into (LibreOffice makes the .xls
    # of it): styled empty price cells, a text and a number where a price goes, a row of
    # styled blanks (a MULBLANK in BIFF8), a hidden row and column, a merge, the amounts,
    # sub-total, VAT and total as formulas, a formula with a text result, another sheet.
    from openpyxl.styles import Font, PatternFill
    wb = openpyxl.Workbook()
    garde = wb.active
    garde.title = "Page de garde"
    garde["A1"] = "Réhabilitation de la mairie"
    garde["B3"] = 2024
    s = wb.create_sheet("DPGF")
    s["A1"] = "Lot 02 - Gros œuvre"
    s.merge_cells("A1:F1")
    for i, t in enumerate(["N°", "Désignation", "U", "Qté", "P.U. HT", "Montant HT"]):
        s.cell(row=3, column=1 + i, value=t).font = Font(bold=True)
    jaune = PatternFill("solid", fgColor="FFFF99")
    bleu = PatternFill("solid", fgColor="CCE5FF")
    vert = PatternFill("solid", fgColor="CCFFCC")
    articles = [
        ("1.1", "Fouilles en pleine masse", "m3", 12.5, None),
        ("1.2", "Béton de propreté", "m3", 3, "à chiffrer"),
        ("1.3", "Coffrage des semelles", "m2", 40, 0),
        ("1.4", "Armatures", "kg", 250, None),
    ]
    for n, (code, libelle, unite, quantite, prix) in enumerate(articles):
        r = 4 + n
        s.cell(row=r, column=1, value=code)
        s.cell(row=r, column=2, value=libelle)
        s.cell(row=r, column=3, value=unite)
        s.cell(row=r, column=4, value=quantite)
        e = s.cell(row=r, column=5, value=prix)
        e.fill = jaune
        e.number_format = "#,##0.00"
        f = s.cell(row=r, column=6, value="=D%d*E%d" % (r, r))
        f.number_format = "0.00"
    # A forfait: its amount typed in F8, between blanks of three other styles.
    s["A8"] = "1.5"
    s["B8"] = "Installation de chantier"
    s["C8"] = "ens"
    for colonne, remplissage in (("E", jaune), ("F", bleu), ("G", vert), ("H", bleu)):
        s[colonne + "8"].fill = remplissage
    s["F8"].number_format = "0.00"
    s["A9"] = "1.6"
    s["B9"] = "Article masqué"
    s["C9"] = "u"
    s["D9"] = 2
    s["E9"].fill = jaune
    s["F9"] = "=D9*E9"
    s.row_dimensions[9].hidden = True
    s.column_dimensions["G"].hidden = True
    s["B10"] = "Sous-total HT"
    s["F10"] = "=SUM(F4:F9)"
    s["B11"] = "TVA 20 %"
    s["F11"] = "=F10*0.2"
    s["B12"] = "Total TTC"
    s["F12"] = "=F10+F11"
    for c in ("F10", "F11", "F12"):
        s[c].number_format = "0.00"
        s[c].font = Font(bold=True)
    s["B13"] = '="Lot "&"02"'
    notes = wb.create_sheet("Notes")
    notes["A1"] = "Visite obligatoire"
    notes["B2"] = 3.25
    notes["C2"] = "=B2*2"
    wb.save(chemin)


def main():
    disposition, sortie = sys.argv[1], sys.argv[2]
    if disposition == "complet":
        complet(sortie)
    elif disposition == "sans-arrondi":
        sans_arrondi(sortie)
    elif disposition == "csv-pointvirgule-1252":
        csv_simple(sortie, ";", "cp1252", ",")
    elif disposition == "csv-virgule-bom":
        csv_simple(sortie, ",", "utf-8-sig", ".")
    elif disposition == "csv-tabulation-utf8":
        csv_simple(sortie, "\t", "utf-8", ",")
    elif disposition == "sans-unite":
        sans_unite(sortie)
    elif disposition == "sans-article":
        sans_article(sortie)
    elif disposition == "unite-longue":
        unite_longue(sortie)
    elif disposition == "bombe":
        bombe(sortie)
    elif disposition == "dtd":
        dtd(sortie)
    elif disposition == "report":
        report(sortie)
    elif disposition in ("report-tronque", "report-dtd"):
        report_abime(sortie, disposition[7:])
    elif disposition == "report-xls":
        report_xls(sortie)
    elif disposition == "grand":
        grand(sortie, int(sys.argv[3]))
    else:
        sys.exit("disposition inconnue : " + disposition)


main()
