#pragma once
// A small HTTP/1.1 server for the update tests, on 127.0.0.1 and a port that the system
// picks. It runs in the test's thread: it answers while the download under test turns the
// event loop. Every answer closes its connection.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

class QTcpServer;

class ServeurHttp {
public:
    ServeurHttp();
    ~ServeurHttp();

    // "http://127.0.0.1:<port>", or with another spelling of the same machine.
    QString adresse(const QString& hote = QStringLiteral("127.0.0.1")) const;

    // The content served at `chemin` ("/Orvane/ZAV_ENT/Version.zip"), with its length, or
    // without it (the end of the body is the end of the connection). Other paths: 404.
    void fichier(const QString& chemin, const QByteArray& contenu, bool avecLongueur = true);
    // 302 to `vers`.
    void redirection(const QString& chemin, const QString& vers);
    // Reads the request and never answers.
    void muet(const QString& chemin);
    // 200 without length, then bytes for as long as the client reads them.
    void sansFin(const QString& chemin);
    // 200 with the length of `contenu`, then its bytes one at a time, `intervalle` ms apart.
    void goutteAGoutte(const QString& chemin, const QByteArray& contenu, int intervalle);

    // The paths asked, in order.
    QStringList demandes;

private:
    struct Route {
        enum Sorte { Fichier, Redirection, Muet, SansFin, GoutteAGoutte } sorte = Fichier;
        QByteArray contenu;
        bool avecLongueur = true;
        int intervalle = 0;
    };
    void repondre(class QTcpSocket* s, const QByteArray& requete);

    std::unique_ptr<QTcpServer> m_serveur;
    QHash<QString, Route> m_routes;
};

// The update's manifest "Version.zip" as the maker's zip tool makes it, holding `ini` under
// the name `nom`; empty when it could not be made.
QByteArray archiverManifeste(const QByteArray& ini, const QString& nom = QStringLiteral("Version.ini"));
inline QByteArray archiverManifeste(const QString& ini) { return archiverManifeste(ini.toUtf8()); }
