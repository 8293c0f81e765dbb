// The spreadsheet component: workbooks created, opened, closed and saved.
#include "excel/MSExcel.h"

#include "excel/FichierClasseur.h"
#include "excel/MSExcelInterne.h"
#include "util/Garde.h"

#include <QDir>
#include <QFileInfo>

using namespace Excel;
using namespace Excel::Composant;

namespace {

const ClasseurOuvert& enregistrerSous(const QVariant& Document, const QVariant& MotDePasse, Type type)
{
    ClasseurOuvert& o = ouvert();
    // The files are written without encryption: a workbook meant to be protected by a
    // password is not written at all rather than written open.
    if (!MotDePasse.toString().isEmpty())
        echouer(QStringLiteral("Les classeurs ne sont pas chiffrés."));
    const QString nom = Document.toString();
    if (nom.isEmpty())
        echouer(QStringLiteral("Nom de fichier vide."));
    const QFileInfo fichier(nom);
    const QString chemin = fichier.absoluteFilePath();
    // Not deleted first: the writers replace the file whole, so a save that fails keeps the
    // file that was there, and the folder never lacks it.
    if (type == Type::Xlsx)
        ecrireXlsx(o.classeur, chemin);
    else
        ecrireXls(o.classeur, chemin);
    o.nom = fichier.fileName();
    o.repertoire = QDir::toNativeSeparators(fichier.absolutePath());
    o.type = type;
    return o;
}

void ecrire(const ClasseurOuvert& o)
{
    const QString chemin = QDir(o.repertoire).filePath(o.nom);
    if (o.type == Type::Xlsx)
        ecrireXlsx(o.classeur, chemin);
    else
        ecrireXls(o.classeur, chemin);
}

}  // namespace

// =============================================================================================
// Fichier

void ZFichier::Nouveau(bool Visible)
{
    SansEchec([&] {
        Application& app = application();
        ClasseurOuvert& o = app.classeurs.emplace_back();
        o.classeur = Classeur::nouveau();
        o.classeur.fenetre.referenceA1 = app.referenceA1;
        o.nom = QStringLiteral("Classeur%1").arg(++app.nouveaux);
        app.actif = &o;
        this->Document = o.nom;
        this->Repertoire.clear();
        app.visible = Visible;
    });
}

void ZFichier::Ouvrir(const QVariant& Document, const QVariant& MotDePasse, bool Visible)
{
    // The files are never encrypted, so there is no password to give: MotDePasse is ignored
    // as the spreadsheet ignores it for an open file.
    Q_UNUSED(MotDePasse)
    SansEchec([&] {
        Application& app = application();
        const QFileInfo fichier(Document.toString());
        Classeur lu = lireXls(fichier.absoluteFilePath());
        ClasseurOuvert& o = app.classeurs.emplace_back();
        o.classeur = std::move(lu);
        o.nom = fichier.fileName();
        o.repertoire = QDir::toNativeSeparators(fichier.absolutePath());
        o.type = Type::Xls;
        app.actif = &o;
        this->Document = o.nom;
        this->Repertoire = o.repertoire;
        app.visible = Visible;
    });
}

void ZFichier::Fermer(bool Sauver)
{
    SansEchec([&] {
        Application& app = application();
        ClasseurOuvert& o = ouvert();
        // A workbook never saved has no file of its own: it is closed without writing one in
        // whatever the current folder is.
        if (Sauver && o.type != Type::Aucun)
            ecrire(o);
        app.classeurs.remove_if([&o](const ClasseurOuvert& c) { return &c == &o; });
        app.actif = app.classeurs.empty() ? nullptr : &app.classeurs.back();
        Document.clear();
        Repertoire.clear();
    });
}

void ZFichier::Enregistrer()
{
    SansEchec([] {
        const ClasseurOuvert& o = ouvert();
        if (o.type == Type::Aucun)
            echouer(QStringLiteral("Le classeur n'a pas encore de fichier."));
        ecrire(o);
    });
}

void ZFichier::EnregistrerSousExcel(const QVariant& Document, const QVariant& MotDePasse)
{
    // The Excel 95 format is no longer written: the same Excel 97-2003 file as
    // EnregistrerSous, which every Excel since opens.
    SansEchec([&] {
        const ClasseurOuvert& o = enregistrerSous(Document, MotDePasse, Type::Xls);
        this->Document = o.nom;
        this->Repertoire = o.repertoire;
    });
}

void ZFichier::EnregistrerSous(const QVariant& Document, const QVariant& MotDePasse)
{
    SansEchec([&] {
        const ClasseurOuvert& o = enregistrerSous(Document, MotDePasse, Type::Xls);
        this->Document = o.nom;
        this->Repertoire = o.repertoire;
    });
}

void ZFichier::EnregistrerSous2(const QVariant& Document, const QVariant& MotDePasse)
{
    SansEchec([&] {
        const ClasseurOuvert& o = enregistrerSous(Document, MotDePasse, Type::Xlsx);
        this->Document = o.nom;
        this->Repertoire = o.repertoire;
    });
}

// Printing is left to the spreadsheet in which the user opens the saved file.
void ZFichier::Imprimer(int) {}

void ZFichier::ImprimerPage(const QVariant&, const QVariant&, int) {}
