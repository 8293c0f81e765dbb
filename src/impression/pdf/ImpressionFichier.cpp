/*
 * Sends a quote to a file in the format that the path's extension asks for. Whatever is not a PDF
 * goes straight to ImpressionDevis with that path. For a PDF the layout runs first with an empty
 * path and leaves its workbook active in `mse` and the uncut texts in `entiers`. A copy of the
 * active sheet then takes those texts back and is drawn with the quote's totals, so the layout
 * must succeed before the drawing starts.
 */
#include "impression/pdf/ImpressionFichier.h"

#include "excel/ErreurClasseur.h"
#include "excel/MSExcel.h"
#include "impression/pdf/DevisPdf.h"
#include "platform/Dialogs.h"
#include "platform/SqlEngine.h"
#include "quote/DevisCourant.h"
#include "quote/ResumeDevis.h"
#include "quote/RorUzo.h"

#include <QFileInfo>

namespace ImpressionFichier {

Format formatDe(const QString& chemin)
{
    // What follows the last dot decides: "devis.pdf.xlsx" is Xlsx, and a name with no dot is
    // Inconnu.
    const QString extension = QFileInfo(chemin).suffix().toLower();
    if (extension == QLatin1String("xls"))
        return Format::Xls;
    if (extension == QLatin1String("xlsx"))
        return Format::Xlsx;
    if (extension == QLatin1String("pdf"))
        return Format::Pdf;
    return Format::Inconnu;
}

bool imprimer(TMSExcel& mse, DevisCourant& devis, const EdbQuery& lignes, const OptionsImpression& options,
              const Entreprise& entreprise, const QString& chemin, const Progression& progression)
{
    if (formatDe(chemin) != Format::Pdf)
        return ImpressionDevis::imprimer(mse, lignes, options, chemin, devis.dialogs, nullptr, progression);
    // The same layout, kept in memory, then drawn: each takes half of the progress.
    const qint64 rangees = qMax(1, lignes.recordCount());
    // With 200 rows the scale is 400: a step at 50 of 100 reports 100 in the first half and 300 in
    // the second. An empty `progression` stays empty rather than becoming a wrapper that would
    // call it.
    const auto moitie = [&](qint64 avant) -> Progression {
        if (!progression)
            return {};
        return [&progression, avant, rangees](qint64 fait, qint64 total) {
            return progression(avant + (total > 0 ? fait * rangees / total : 0), 2 * rangees);
        };
    };
    ImpressionDevis::TextesEntiers entiers;
    if (!ImpressionDevis::imprimer(mse, lignes, options, QString(), devis.dialogs, &entiers, moitie(0)))
        return false;
    try {
        const Excel::Classeur* classeur = mse.classeurActif();
        if (!classeur)
            throw ErreurClasseur(QStringLiteral("La mise en page du devis n'a pas pu être faite."));
        // The pages have no cell limit: the texts cut for the sheet go back whole.
        Excel::Feuille feuille = classeur->feuilles.at(classeur->feuilleActive);
        for (auto it = entiers.cbegin(); it != entiers.cend(); ++it)
            feuille.cellules[it.key()].valeur = it.value();
        const ResumeDevis::Resume totaux = ResumeDevis::lire(*devis.requete(), devis.Dir.Devis().table, ResumeDevis::Lecture::Totaux);
        return Excel::ecrirePdf(feuille, {entreprise.nom, entreprise.siret, devis.nomDevis, devis.titreLot, QDate::currentDate()},
                                totaux, chemin, moitie(rangees));
    } catch (const ErreurZav& e) {   // the quote's totals (EngineError) or the file (ErreurClasseur)
        devis.dialogs.error(e.message());
    } catch (const std::exception& e) {
        devis.dialogs.error(QString::fromLocal8Bit(e.what()));
    }
    // Reached after a catch, with the error already shown.
    return false;
}

}  // namespace ImpressionFichier
