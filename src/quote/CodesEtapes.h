#pragma once
// The step codes of the quote's commands, listed once: the three digits and the blank that
// head the error box of a failed step ("003 Erreur de la base de données : …"). One code may
// name steps of different commands; the manual lists them for the user.
#include <QString>

namespace CodeEtape {

// Attaching a quote (Init).
inline const QString DeclarationBase = QStringLiteral("005 ");     // the quote folder declared to the engine
inline const QString ConnexionBase = QStringLiteral("006 ");       // its database connected
inline const QString GrilleConnectee = QStringLiteral("007 ");     // the grid query on it
inline const QString LectureGrille = QStringLiteral("008 ");       // the displayed rows read
inline const QString LectureEntete = QStringLiteral("009 ");       // the header row read
inline const QString LectureTitre = QStringLiteral("010 ");        // the lot's title (row 1) read
inline const QString LecturePhases = QStringLiteral("027 ");       // whether the quote has phase rows

// Quick pricing, and devis prix.
inline const QString EcriturePrix = QStringLiteral("003 ");        // price (and quantity) written on the article's rows
inline const QString TotalLigne = QStringLiteral("004 ");          // their line totals and category amounts

// Recalculation of the totals.
inline const QString IndexTotaux = QStringLiteral("011 ");         // the indexes that serve it
inline const QString SommesPhases = QStringLiteral("012 ");        // articles take the sums of their phase rows
inline const QString MontantsCategories = QStringLiteral("013 ");  // category amounts of the articles
inline const QString ListeTotaux = QStringLiteral("014 ");         // the total rows listed
inline const QString TotauxAZero = QStringLiteral("015 ");         // total rows and 'd' rows set to 0
inline const QString SommesLots = QStringLiteral("016 ");          // sums of each lot into its total rows

// Editing.
inline const QString SuppressionPrix = QStringLiteral("017 ");     // every price cleared
inline const QString NumeroArticle = QStringLiteral("018 ");       // the next RORUZO number read
inline const QString AjoutArticle = QStringLiteral("019 ");        // the added article written
inline const QString AjoutPremierePhase = QStringLiteral("020 ");  // its first phase row written
inline const QString ModificationPhase = QStringLiteral("022 ");   // a phase row changed
inline const QString ModificationArticle = QStringLiteral("023 "); // an article changed
inline const QString SuppressionPhase = QStringLiteral("024 ");    // a phase row deleted
inline const QString SuppressionArticle = QStringLiteral("025 ");  // an added article and its phases deleted
inline const QString Renumerotation = QStringLiteral("026 ");      // the rows numbered again
inline const QString PhaseSurPhase = QStringLiteral("031 ");       // a phase added above a phase row
inline const QString PhaseSurTotal = QStringLiteral("033 ");       // a phase added from a total row
inline const QString PhaseSurArticle = QStringLiteral("034 ");     // a phase added on an article or localisation
inline const QString EnteteVariante = QStringLiteral("035 ");      // a variant's header written
inline const QString TotalVariante = QStringLiteral("036 ");       // its total row written
inline const QString SuppressionVariante = QStringLiteral("038 "); // a variant's rows deleted
inline const QString QuantiteModifiee = QStringLiteral("040 ");    // the article marked: a phase's quantity changed
inline const QString PhaseAjoutee = QStringLiteral("041 ");        // the package article marked: a phase added
inline const QString DecalageListe = QStringLiteral("083 ");       // a gap to open: the rows to move read
inline const QString Decalage = QStringLiteral("084 ");            // each moved one place down, from the last

// The answer archive.
inline const QString PreparationReponse = QStringLiteral("002 ");  // its folder, name and the questions before it
inline const QString EmballageReponse = QStringLiteral("001 ");    // the quote packed into it

}  // namespace CodeEtape
