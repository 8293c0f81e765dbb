/*
 * Downloads one file over HTTP or HTTPS into a folder and holds the caller in a local event loop
 * until the reply ends. The reply's signals and a polling timer share a few locals: the first
 * failure message, the byte count and the deadline. A callback that meets a failure notes it and
 * aborts the reply instead of throwing; after the loop, the checks run in order and either commit
 * the file or throw that message.
 */
#include "reseau/TelechargementHttp.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>

#include <memory>

namespace {

struct SupprimerPlusTard {
    void operator()(QNetworkReply* r) const { r->deleteLater(); }
};

int portDe(const QUrl& url)
{
    // Fills in the default port, so that an address with :443 and one without a port compare equal
    // under https.
    return url.port(url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
}

} // namespace

// debitMin is a divisor later, so it is raised to at least 1. progression may be null.
TelechargementHttp::TelechargementHttp(ProgressionTelechargement* progression, std::chrono::milliseconds silenceMax,
                                       std::chrono::milliseconds delaiMin, qint64 debitMin)
    : m_progression(progression), m_silenceMax(silenceMax), m_delaiMin(delaiMin), m_debitMin(qMax<qint64>(1, debitMin))
{
}

void TelechargementHttp::copier(const QUrl& url, const QString& dossier, qint64 tailleMax)
{
    const QString nom = url.fileName();
    const QString schema = url.scheme().toLower();
    if (!url.isValid() || (schema != u"http" && schema != u"https") || url.host().isEmpty() || nom.isEmpty())
        throw ErreurTelechargement(QStringLiteral("Adresse de téléchargement non valable : %1").arg(url.toDisplayString()));

    const QString cible = QDir(dossier).filePath(nom);
    // QSaveFile would keep the former file when the download fails, so it is removed before the
    // request starts.
    if (QFileInfo::exists(cible) && !QFile::remove(cible))
        throw ErreurTelechargement(QStringLiteral("Impossible de remplacer le fichier %1.").arg(QDir::toNativeSeparators(cible)));
    // Written aside and renamed into place once complete: a failure leaves no file at all.
    QSaveFile fichier(cible);
    fichier.setDirectWriteFallback(false);
    if (!fichier.open(QIODevice::WriteOnly))
        throw ErreurTelechargement(QStringLiteral("Impossible d'écrire le fichier %1.").arg(QDir::toNativeSeparators(cible)));

    QNetworkAccessManager reseau;
    QNetworkRequest requete(url);
    requete.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Zav_Ent"));
    requete.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    requete.setMaximumRedirectsAllowed(5);
    // Counts silence, not total time: it starts again when bytes move. A value of 0 turns it off.
    requete.setTransferTimeout(int(m_silenceMax.count()));
    const std::unique_ptr<QNetworkReply, SupprimerPlusTard> reponse(reseau.get(requete));
    QNetworkReply* r = reponse.get();

    QString echec;
    qint64 recus = 0;
    // The whole copy's deadline, in milliseconds from the request: a server that trickles a
    // byte now and then is never silent long enough to be stopped otherwise.
    QElapsedTimer ecoule;
    const auto delaiPour = [&](qint64 taille) {
        // Same as taille * 1000 / m_debitMin, split so that a large size does not overflow: 10000
        // bytes at 3000 a second give 3000 + 333 = 3333 ms.
        const qint64 ms = taille / m_debitMin * 1000 + (taille % m_debitMin) * 1000 / m_debitMin;
        return qMax<qint64>(m_delaiMin.count(), ms);
    };
    // Until the length is known, the deadline allows for the largest size accepted.
    qint64 delai = delaiPour(tailleMax);
    const auto abandonner = [&](const QString& message) {
        // The first reason wins; abort ends the reply and may bring further errors.
        if (echec.isEmpty())
            echec = message;
        r->abort();
    };
    const auto lire = [&] {
        if (!echec.isEmpty() || !r->isOpen())
            return;
        const int statut = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray bloc = r->readAll();
        // The body of a redirect or of an error page is not the file.
        if (statut < 200 || statut >= 300)
            return;
        // Counted before writing, so the file never receives more than tailleMax bytes, even when
        // the server declares no length or a wrong one.
        recus += bloc.size();
        if (recus > tailleMax)
            return abandonner(QStringLiteral("Le fichier %1 dépasse la taille attendue (%2 octets).").arg(nom).arg(tailleMax));
        if (fichier.write(bloc) != bloc.size())
            abandonner(QStringLiteral("Impossible d'écrire le fichier %1.").arg(QDir::toNativeSeparators(cible)));
    };

    // Compared with the first address, not the previous hop. A move from http to https on the same
    // host is refused, as the scheme differs.
    QObject::connect(r, &QNetworkReply::redirected, r, [&](const QUrl& vers) {
        if (vers.scheme().compare(url.scheme(), Qt::CaseInsensitive) == 0
            && vers.host().compare(url.host(), Qt::CaseInsensitive) == 0 && portDe(vers) == portDe(url))
            emit r->redirectAllowed();
        else
            abandonner(QStringLiteral("Redirection refusée vers %1.").arg(vers.toDisplayString()));
    });
    // A declared length allows refusal before the body arrives; an accepted one replaces the
    // deadline worked out from tailleMax.
    QObject::connect(r, &QNetworkReply::metaDataChanged, r, [&] {
        const int statut = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QVariant longueur = r->header(QNetworkRequest::ContentLengthHeader);
        if (statut >= 200 && statut < 300 && longueur.isValid() && longueur.toLongLong() > tailleMax)
            abandonner(QStringLiteral("Le fichier %1 dépasse la taille attendue (%2 octets).").arg(nom).arg(tailleMax));
        else if (statut >= 200 && statut < 300 && longueur.isValid() && longueur.toLongLong() >= 0)
            delai = delaiPour(longueur.toLongLong());
    });
    QObject::connect(r, &QNetworkReply::readyRead, r, lire);
    QObject::connect(r, &QNetworkReply::downloadProgress, r, [&](qint64 faits, qint64 total) {
        if (m_progression)
            m_progression->avancement(faits, total);
    });
    // The cancel button and the deadline are looked at even while the server sends nothing.
    QTimer surveillance;
    surveillance.setInterval(100);
    QObject::connect(&surveillance, &QTimer::timeout, r, [&] {
        if (m_progression && m_progression->annule())
            abandonner(QStringLiteral("Téléchargement annulé."));
        else if (ecoule.hasExpired(delai))
            abandonner(QStringLiteral("Le téléchargement de %1 n'a pas abouti en %2 s.").arg(nom).arg(double(delai) / 1000.0));
    });
    QEventLoop boucle;
    QObject::connect(r, &QNetworkReply::finished, &boucle, &QEventLoop::quit);

    if (m_progression)
        m_progression->debut(nom);
    ecoule.start();
    surveillance.start();
    // A reply already finished sends no further finished signal, and the loop would then never
    // quit.
    if (!r->isFinished())
        boucle.exec(QEventLoop::AllEvents);
    surveillance.stop();
    if (m_progression) {
        // Catches a cancel made since the last tick of the timer, and is asked before fin().
        if (echec.isEmpty() && m_progression->annule())
            echec = QStringLiteral("Téléchargement annulé.");
        m_progression->fin();
    }
    // Takes what is still buffered. It can set echec, so it must come before the tests below.
    lire();

    // abandonner sets its message before aborting, so a cancelled reply without one was stopped by
    // the transfer timeout.
    if (echec.isEmpty() && r->error() == QNetworkReply::OperationCanceledError)
        echec = QStringLiteral("Le serveur n'a rien envoyé pendant %1 s.").arg(m_silenceMax.count() / 1000.0);
    if (echec.isEmpty() && r->error() != QNetworkReply::NoError)
        echec = QStringLiteral("Échec du téléchargement de %1 : %2").arg(url.toDisplayString(), r->errorString());
    // lire drops the body of an answer outside 200 to 299; without this test an empty file could
    // be committed.
    const int statut = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (echec.isEmpty() && (statut < 200 || statut >= 300))
        echec = QStringLiteral("Échec du téléchargement de %1 : réponse %2 du serveur.").arg(url.toDisplayString()).arg(statut);
    if (!echec.isEmpty()) {
        fichier.cancelWriting();
        throw ErreurTelechargement(echec);
    }
    if (!fichier.commit())
        throw ErreurTelechargement(QStringLiteral("Impossible d'écrire le fichier %1.").arg(QDir::toNativeSeparators(cible)));
}
