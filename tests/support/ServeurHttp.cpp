/*
 * Answers HTTP requests on the local machine from a table of routes, each with its own behaviour:
 * a whole file, a redirection, silence, an endless body or one sent byte by byte. A test registers
 * paths first; each connection then gathers its request until the headers are complete, and the
 * path picks the reply. Everything runs on Qt signals and timers, so the thread that owns the
 * server must keep its event loop running for a client to be answered. A separate helper zips a
 * manifest into bytes that a route can serve.
 */
#include "ServeurHttp.h"
#include "Fichiers.h"

#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

ServeurHttp::ServeurHttp() : m_serveur(std::make_unique<QTcpServer>())
{
    // Port 0 lets the system pick a free one, which adresse() reads back.
    m_serveur->listen(QHostAddress::LocalHost, 0);
    QObject::connect(m_serveur.get(), &QTcpServer::newConnection, m_serveur.get(), [this] {
        while (QTcpSocket* s = m_serveur->nextPendingConnection()) {
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            // One buffer per connection, kept alive by the lambda, as the headers may arrive over
            // several reads.
            auto requete = std::make_shared<QByteArray>();
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, requete] {
                // The request has been answered already: a connection gets one reply, and later
                // bytes are ignored.
                if (requete->contains("\r\n\r\n"))
                    return;
                requete->append(s->readAll());
                if (requete->contains("\r\n\r\n"))
                    repondre(s, *requete);
            });
        }
    });
}

ServeurHttp::~ServeurHttp() = default;

QString ServeurHttp::adresse(const QString& hote) const
{
    return QStringLiteral("http://%1:%2").arg(hote).arg(m_serveur->serverPort());
}

void ServeurHttp::fichier(const QString& chemin, const QByteArray& contenu, bool avecLongueur)
{
    m_routes.insert(chemin, {Route::Fichier, contenu, avecLongueur});
}

void ServeurHttp::redirection(const QString& chemin, const QString& vers)
{
    m_routes.insert(chemin, {Route::Redirection, vers.toUtf8(), true});
}

void ServeurHttp::muet(const QString& chemin)
{
    m_routes.insert(chemin, {Route::Muet, {}, false});
}

void ServeurHttp::sansFin(const QString& chemin)
{
    m_routes.insert(chemin, {Route::SansFin, {}, false});
}

void ServeurHttp::goutteAGoutte(const QString& chemin, const QByteArray& contenu, int intervalle)
{
    m_routes.insert(chemin, {Route::GoutteAGoutte, contenu, true, intervalle});
}

void ServeurHttp::repondre(QTcpSocket* s, const QByteArray& requete)
{
    // "GET /a.zip HTTP/1.1" splits into three parts, of which the second, "/a.zip", is the key of
    // the route, query string included.
    const QList<QByteArray> premiere = requete.left(requete.indexOf("\r\n")).split(' ');
    const QString chemin = premiere.size() > 1 ? QString::fromUtf8(premiere[1]) : QString();
    // Noted before the lookup, so paths answered with 404 are listed too.
    demandes.append(chemin);
    const auto route = m_routes.constFind(chemin);
    if (route == m_routes.constEnd()) {
        s->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        s->disconnectFromHost();
        return;
    }
    switch (route->sorte) {
    case Route::Fichier:
        s->write("HTTP/1.1 200 OK\r\nConnection: close\r\n");
        // Without a length, the client learns where the body ends only from the closing of the
        // connection.
        if (route->avecLongueur)
            s->write("Content-Length: " + QByteArray::number(route->contenu.size()) + "\r\n");
        s->write("\r\n" + route->contenu);
        // The socket closes only once the pending bytes are written, so the body is not cut short.
        s->disconnectFromHost();
        break;
    case Route::Redirection:
        s->write("HTTP/1.1 302 Found\r\nLocation: " + route->contenu + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        s->disconnectFromHost();
        break;
    // Nothing is written and the socket stays open, leaving the client to wait until it gives up.
    case Route::Muet:
        break;
    case Route::SansFin: {
        s->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
        auto* minuterie = new QTimer(s);
        QObject::connect(minuterie, &QTimer::timeout, s, [s] {
            // Adds 64 KiB only while under 256 KiB are waiting, so a slow client never makes the
            // queue reach 320 KiB.
            if (s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() < 256 * 1024)
                s->write(QByteArray(64 * 1024, 'z'));
        });
        minuterie->start(1);
        break;
    }
    case Route::GoutteAGoutte: {
        s->write("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " + QByteArray::number(route->contenu.size())
                 + "\r\n\r\n");
        auto* minuterie = new QTimer(s);
        auto envoyes = std::make_shared<qsizetype>(0);
        // The timer outlives this call, so it holds its own copy of the content rather than the
        // iterator into the routes.
        const QByteArray contenu = route->contenu;
        QObject::connect(minuterie, &QTimer::timeout, s, [s, minuterie, envoyes, contenu] {
            if (s->state() != QAbstractSocket::ConnectedState)
                return minuterie->stop();
            // Checked one tick after the last byte: 3 bytes at 100 ms leave at about 100, 200 and
            // 300 ms, and the close follows at 400.
            if (*envoyes == contenu.size()) {
                minuterie->stop();
                return s->disconnectFromHost();
            }
            s->write(contenu.mid((*envoyes)++, 1));
            s->flush();
        });
        minuterie->start(route->intervalle);
        break;
    }
    }
}

QByteArray archiverManifeste(const QByteArray& ini, const QString& nom)
{
    QTemporaryDir d;
    if (!ecrireFichier(d.filePath(nom), ini))
        return {};
    QProcess zip;
    // Run inside the folder, zip gets the bare name and stores the entry without the temporary
    // path.
    zip.setWorkingDirectory(d.path());
    zip.setProcessChannelMode(QProcess::MergedChannels);
    zip.start(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("Version.zip"), nom});
    if (!zip.waitForFinished(30000) || zip.exitStatus() != QProcess::NormalExit || zip.exitCode() != 0) {
        qWarning() << "zip" << nom << zip.readAll();
        return {};
    }
    QFile archive(d.filePath(QStringLiteral("Version.zip")));
    return archive.open(QIODevice::ReadOnly) ? archive.readAll() : QByteArray();
}
