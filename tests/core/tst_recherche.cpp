// Finding a row by code or label: case and accents do not count, next and previous wrap
// around, the current row is looked at first while typing and last for next and previous.
#include "quote/RechercheDevis.h"

#include <QtTest>

namespace {

// Code and label of the rows of a small quote, as the grid shows them.
const std::pair<const char*, const char*> kLignes[] = {
    {"", "Vir Udorararir - Lot CHARPENTE BOIS"},   // 0: title
    {"3.1", "Échafaudage de pied"},                // 1
    {"3.1.1", "Main d'œuvre de levage"},           // 2
    {"3.2", "Lisse basse en douglas"},             // 3
    {"", "ECHAFAUDAGE roulant"},                   // 4: a text row without code
    {"3.3", "Plancher OSB, 12 m²"},                // 5
    {"ÉCHAF-4", "Garde-corps provisoire"},          // 6: the code matches
};

}  // namespace

// Each data row describes one search over kLignes, and chercher() compares the row number it
// returns. The expected numbers are positions in kLignes, so inserting or reordering rows there
// means revising them.
class TstRecherche : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void chercher_data()
    {
        QTest::addColumn<QString>("texte");
        QTest::addColumn<int>("courante");
        // Passed as an int and cast back to Sens in chercher().
        QTest::addColumn<int>("sens");   // RechercheDevis::Sens
        QTest::addColumn<int>("attendue");
        const int courante = int(RechercheDevis::Sens::Courante);
        const int suivante = int(RechercheDevis::Sens::Suivante);
        const int precedente = int(RechercheDevis::Sens::Precedente);
        QTest::newRow("sans accent trouve l'accent") << "echafaudage" << 0 << courante << 1;
        QTest::newRow("la ligne courante d'abord en tapant") << "echafaudage" << 1 << courante << 1;
        QTest::newRow("suivante") << "echafaudage" << 1 << suivante << 4;
        // Row 5 does not match, and row 6 does so only through its code, since its label has no
        // "echaf".
        QTest::newRow("le code compte aussi") << "echaf" << 4 << suivante << 6;
        // Row 6 matches too, but the current row comes last: the search wraps to row 0, which
        // fails, then stops at row 1.
        QTest::newRow("suivante repart du haut") << "echaf" << 6 << suivante << 1;
        QTest::newRow("précédente") << "echaf" << 4 << precedente << 1;
        QTest::newRow("précédente repart du bas") << "echaf" << 1 << precedente << 6;
        // The longer text rules out row 1, whose label goes on with "de pied".
        QTest::newRow("accents et majuscules tapés") << "ÉCHAFAUDAGE ROU" << 0 << courante << 4;
        // One typed pair of letters has to match a single character, so stripping accents letter
        // by letter would not be enough.
        QTest::newRow("œ écrit oe") << "oeuvre" << 0 << courante << 2;
        QTest::newRow("œ tapé") << "MAIN D'ŒUVRE" << 0 << courante << 2;
        QTest::newRow("m² écrit m2") << "12 m2" << 0 << courante << 5;
        QTest::newRow("code") << "3.2" << 0 << courante << 3;
        QTest::newRow("en tapant, repart du haut") << "charpente" << 3 << courante << 0;
        // The full turn ends on the current row, so a lone match gives its own number and not -1.
        QTest::newRow("seule correspondance : la ligne reste") << "douglas" << 3 << suivante << 3;
        QTest::newRow("seule correspondance en arrière") << "douglas" << 3 << precedente << 3;
        QTest::newRow("aucune") << "béton" << 2 << courante << -1;
        // An empty string is contained in every label, so it needs its own case to give -1.
        QTest::newRow("texte vide") << "" << 2 << suivante << -1;
        // With -1 as current row, next begins at row 0 and previous at row 6.
        QTest::newRow("sans ligne courante, du haut") << "echaf" << -1 << suivante << 1;
        QTest::newRow("sans ligne courante, du bas") << "echaf" << -1 << precedente << 6;
    }

    void chercher()
    {
        QFETCH(QString, texte);
        QFETCH(int, courante);
        QFETCH(int, sens);
        QFETCH(int, attendue);
        const RechercheDevis recherche(texte);
        const int n = int(std::size(kLignes));
        // The search reads rows only through the count and this callback, so no grid is needed
        // here.
        QCOMPARE(recherche.chercher(n, courante, RechercheDevis::Sens(sens),
                                    [](int r) {
                                        return std::pair{QString::fromUtf8(kLignes[r].first),
                                                         QString::fromUtf8(kLignes[r].second)};
                                    }),
                 attendue);
    }
};

QTEST_APPLESS_MAIN(TstRecherche)
#include "tst_recherche.moc"
