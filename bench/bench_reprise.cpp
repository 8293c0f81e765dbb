// Taking prices benchmark: `devis reprendre --bibliotheque` (list mode, then --appliquer) as a
// whole process on a generated quote of 10,000 rows against a price library of 30,000 prices,
// then `devis reprendre --depuis` another stored quote of 10,000 rows, and the library's last
// price of a label as the pricing bars would ask it. Prints figures; asserts nothing.
#include "DevisAttache.h"
#include "DevisGenere.h"
#include "Processus.h"
#include "quote/BibliothequePrix.h"
#include "quote/SourcesPrix.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

using namespace DevisGenere;

namespace {

double mediane(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.size() % 2 ? v.at(v.size() / 2) : (v.at(v.size() / 2 - 1) + v.at(v.size() / 2)) / 2;
}

// A generated quote of `lignes` rows in place of the sample's, then attached.
struct Quote : DevisAttache {
    explicit Quote(int lignes) : DevisAttache(Preparation{.attache = false})
    {
        dialogs.reponseParDefaut = true;
        {
            EdbDatabase base(nullptr);
            base.connectFolder(dossier, EngineSettings::defaults().signature);
            ecrire(base.connection(), Generateur(quint32(lignes)).grand(false, lignes));
        }
        attacher();
    }
};

struct Mesure {
    double ms = 0;
    int lignes = -1;
    QString erreur;
};

// `avant`, untimed, before each run: what a run that writes must find again.
Mesure mesurer(const OutilDevis& devis, const QStringList& arguments, int fois, const std::function<void()>& avant = {})
{
    Mesure m;
    QList<double> t;
    for (int i = 0; i < fois; ++i) {
        if (avant)
            avant();
        QElapsedTimer chrono;
        chrono.start();
        const Sortie s = devis.lancer(arguments, -1);
        t << chrono.nsecsElapsed() / 1e6;
        if (s.code != 0)
            m.erreur = s.erreurs;
        m.lignes = int(s.sortie.count(QLatin1Char('\n'))) - 1;
    }
    m.ms = mediane(t);
    return m;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir donnees;
    // The benchmark's own library, never the user's; the devis processes inherit it.
    qputenv("XDG_DATA_HOME", donnees.path().toUtf8());

    Quote q(10000);
    const Reprise::Unites unites = Reprise::unitesDuProgramme();
    const QList<Reprise::Article> articles = Reprise::articlesDuDevis(q.c(), q.dc->tableSql(), unites);

    // 30,000 prices: two of each article's label and unit (one spelt in capitals) at two
    // dates, the rest labels the quote does not hold.
    QList<PrixBibliotheque> prix;
    const QDateTime t0(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
    for (int i = 0; prix.size() < 30000; ++i) {
        PrixBibliotheque p;
        if (i < 2 * articles.size()) {
            const Reprise::Article& a = articles.at(i / 2);
            p.libelle = i % 2 ? a.libelle.toUpper() : a.libelle;
            p.unite = a.unite;
        } else {
            p.libelle = QStringLiteral("Ouvrage sans rapport numéro %1").arg(i);
            p.unite = QStringLiteral("U");
        }
        p.prix = Decimal::depuisEntier(1000 + i % 9000).divisePuissanceDeDix(2);
        p.date = t0.addSecs(i * 60);
        p.devis = QStringLiteral("14 0010_3_CHARPENTE BOIS");
        p.lot = QStringLiteral("CHARPENTE BOIS");
        p.entreprise = QStringLiteral("Dupont");
        prix << p;
    }
    QElapsedTimer chrono;
    chrono.start();
    double remplissage = 0, dernier = 0;
    {
        BibliothequePrix b(BibliothequePrix::fichierUtilisateur(), unites);
        b.noter(prix);
        remplissage = chrono.nsecsElapsed() / 1e6;
        if (b.enAttente() != 0)
            std::printf("bibliothèque non écrite : %s\n", qPrintable(b.erreur()));
        QList<double> t;
        for (int i = 0; i < 1000; ++i) {
            const Reprise::Article& a = articles.at((i * 37) % articles.size());
            chrono.restart();
            b.dernierPrix(a.libelle, a.unite);
            t << chrono.nsecsElapsed() / 1e6;
        }
        dernier = mediane(t);
    }

    // Another stored quote: the same quote's files in another folder of the store.
    const QString autre = q.inst.magasin() + QStringLiteral("/Autre devis");
    QDir().mkpath(autre);
    for (const QString& f : QDir(q.dossier).entryList(QDir::Files))
        QFile::copy(q.dossier + QLatin1Char('/') + f, autre + QLatin1Char('/') + f);

    // --appliquer writes the quote and records its prices in the library: both are put back
    // before each run, from copies taken with the quote closed.
    q.dc.reset();
    QTemporaryDir copies;
    const QString bibliotheque = BibliothequePrix::fichierUtilisateur();
    for (const QString& f : QDir(q.dossier).entryList(QDir::Files))
        QFile::copy(q.dossier + QLatin1Char('/') + f, copies.filePath(f));
    QFile::copy(bibliotheque, copies.filePath(QStringLiteral("prix.sqlite")));
    const auto remettre = [&] {
        for (const QString& f : QDir(copies.path()).entryList(QDir::Files)) {
            const QString cible = f == QLatin1String("prix.sqlite") ? bibliotheque : q.dossier + QLatin1Char('/') + f;
            QFile::remove(cible);
            QFile::copy(copies.filePath(f), cible);
        }
        for (const char* reste : {"-wal", "-shm", "-journal"})
            QFile::remove(bibliotheque + QLatin1String(reste));
    };

    const OutilDevis devis(q.inst.prog());
    const Mesure bib = mesurer(devis, {QStringLiteral("reprendre"), QStringLiteral("--bibliotheque")}, 7);
    const Mesure dos = mesurer(devis, {QStringLiteral("reprendre"), QStringLiteral("--depuis"), autre}, 7);
    const Mesure applique = mesurer(devis, {QStringLiteral("reprendre"), QStringLiteral("--bibliotheque"), QStringLiteral("--appliquer")},
                                    7, remettre);
    remettre();
    const Mesure vide = mesurer(devis, {QStringLiteral("reprendre"), QStringLiteral("--depuis"), QStringLiteral("nulle part")}, 7);

    std::printf("Devis de 10 000 lignes (%d articles), bibliothèque de %d prix.\n", int(articles.size()), int(prix.size()));
    std::printf("  remplir la bibliothèque (un lot de %d prix) : %.0f ms\n", int(prix.size()), remplissage);
    std::printf("  dernier prix d'un libellé : %.3f ms (médiane de 1000)\n", dernier);
    std::printf("devis reprendre, processus entier (médiane de 7) :\n");
    std::printf("  --bibliotheque : %.1f ms, %d lignes listées%s\n", bib.ms, bib.lignes,
                bib.erreur.isEmpty() ? "" : qPrintable(QStringLiteral(" (erreur : ") + bib.erreur + QLatin1Char(')')));
    std::printf("  --bibliotheque --appliquer : %.1f ms, %d prix écrits et notés dans la bibliothèque%s\n", applique.ms,
                applique.lignes, applique.erreur.isEmpty() ? "" : qPrintable(QStringLiteral(" (erreur : ") + applique.erreur + QLatin1Char(')')));
    std::printf("  --depuis un autre devis de 10 000 lignes : %.1f ms, %d lignes listées%s\n", dos.ms, dos.lignes,
                dos.erreur.isEmpty() ? "" : qPrintable(QStringLiteral(" (erreur : ") + dos.erreur + QLatin1Char(')')));
    std::printf("  sans source lisible (démarrage, attache, lecture des articles) : %.1f ms\n", vide.ms);
    return 0;
}
