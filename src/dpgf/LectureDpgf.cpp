/*
 * Opens a tender's file and turns it into the one workbook model the rest of the import works on,
 * whatever its format. lireClasseur bounds the size, recognises a zip or a compound file by its
 * first bytes, and relies on the file's extension only for text. An .xls goes through the Excel
 * module's own model, which depuisXls converts. The errors of the archive and of that module are
 * caught and reach the caller as ErreurDpgf.
 */
#include "dpgf/LectureDpgf.h"

#include "excel/FichierClasseur.h"
#include "platform/ZipArchive.h"

#include <QFile>
#include <QFileInfo>

namespace Dpgf {

namespace {

// The .xls reader's model into the import's: values, and formulas with the results stored
// for them (BIFF8 stores one with every formula), hidden rows and columns, merges.
Classeur depuisXls(const Excel::Classeur& xls)
{
    Classeur classeur;
    for (const Excel::Feuille& source : xls.feuilles) {
        Feuille f;
        f.nom = source.nom;
        for (auto it = source.cellules.cbegin(); it != source.cellules.cend(); ++it) {
            const auto formule = source.formules.constFind(it.key());
            const bool estFormule = formule != source.formules.cend();
            // A cell with neither value nor formula brings nothing to the import.
            if (it->valeur.isNull() && !estFormule)
                continue;
            Cellule c;
            c.valeur = it->valeur;
            c.formule = estFormule;
            // The hash of formulas holds a flag for each cell, taken over as arrondie.
            c.arrondie = estFormule && *formule;
            // The key packs row and column as row * 16384 + column: 32770 is row 2, column 2.
            f.poser(int(it.key() / 16384), int(it.key() % 16384), c);
        }
        for (const int l : source.lignesMasquees)
            f.lignesMasquees.insert(l);
        for (const int c : source.colonnesMasquees)
            f.colonnesMasquees.insert(c);
        for (const Excel::Zone& z : source.fusions)
            f.fusions.append({z.ligne1, z.colonne1, z.ligne2, z.colonne2});
        // Has to come after the cells and the merges are in place, since it works on both.
        f.resoudreFusions();
        classeur.feuilles.append(std::move(f));
    }
    return classeur;
}

QString pasUnTableur(const QString& nom)
{
    return QStringLiteral("Le fichier « %1 » n'est pas un tableur : l'import lit les classeurs .xlsx, .ods et .xls, et les "
                          "fichiers .csv.")
        .arg(nom);
}

}  // namespace

// The format is reported before the reader runs, so the caller has it even when that reader then
// throws.
Classeur lireClasseur(const QString& chemin, FormatClasseur* format)
{
    const QString nom = QFileInfo(chemin).fileName();
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly))
        throw ErreurDpgf(QStringLiteral("Impossible de lire le fichier « %1 » : %2.").arg(chemin, fichier.errorString()));
    // Checked before the contents are loaded into memory.
    if (fichier.size() > tailleMaxFichier)
        throw ErreurDpgf(QStringLiteral("Le fichier « %1 » dépasse 50 Mo : il est trop grand pour être importé.").arg(nom));
    // Peeking leaves the position at the start, so readAll below still returns the whole file.
    const QByteArray debut = fichier.peek(8);
    const auto poser = [&](FormatClasseur f) {
        if (format)
            *format = f;
    };

    if (debut.startsWith("PK\x03\x04")) {
        // ZipArchive opens the file again by its path.
        fichier.close();
        ZipArchive zip;
        try {
            zip.openExisting(chemin);
            zip.checkSafe();
        } catch (const ZipError& e) {
            throw ErreurDpgf(QStringLiteral("Le classeur « %1 » ne peut pas être lu : %2").arg(nom, e.message()));
        }
        bool xlsx = false, ods = false;
        // Any zip gets this far, a text document included, so the format is decided by the main
        // part it holds.
        for (const ZipArchive::Entry& e : zip.entries()) {
            xlsx = xlsx || e.name == u"xl/workbook.xml";
            ods = ods || e.name == u"content.xml";
        }
        if (xlsx) {
            poser(FormatClasseur::Xlsx);
            return lireXlsx(zip, nom);
        }
        if (ods) {
            poser(FormatClasseur::Ods);
            return lireOds(zip, nom);
        }
        throw ErreurDpgf(pasUnTableur(nom));
    }

    const QByteArray contenu = fichier.readAll();
    // Names inside a compound file are stored in UTF-16, so the search below compares the 16
    // characters as 32 bytes.
    if (debut.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
        // An .xlsx saved with a password is a compound file holding its encrypted package.
        if (contenu.contains(QByteArray::fromRawData(reinterpret_cast<const char*>(u"EncryptedPackage"), 32)))
            throw ErreurDpgf(QStringLiteral("Le classeur « %1 » est protégé par un mot de passe : enregistrez-le sans mot de "
                                            "passe, puis importez-le.")
                                 .arg(nom));
        poser(FormatClasseur::Xls);
        try {
            return depuisXls(Excel::lireXls(chemin));
        } catch (const ErreurClasseur& e) {
            throw ErreurDpgf(e.message());
        }
    }
    // Plain text has no signature to recognise, which leaves the extension to decide.
    const QString suffixe = QFileInfo(chemin).suffix().toLower();
    if (suffixe != u"csv" && suffixe != u"txt")
        throw ErreurDpgf(pasUnTableur(nom));
    poser(FormatClasseur::Csv);
    return lireCsv(contenu, nom);
}

}  // namespace Dpgf
