#pragma once
// The downloads of the update over HTTP(S) with Qt Network, in a library of their own
// (zavreseau) so that the core keeps to Qt Core.
#include "platform/Telechargement.h"

#include <chrono>

class TelechargementHttp : public Telechargement {
public:
    // `progression` (may be null) sees every copy; a server that sends nothing for
    // `silenceMax` fails the download, and so does one that has not sent it all by the
    // deadline: the size it announces (or, unannounced, the largest accepted) at `debitMin`
    // bytes per second, never less than `delaiMin`.
    explicit TelechargementHttp(ProgressionTelechargement* progression = nullptr,
                                std::chrono::milliseconds silenceMax = std::chrono::seconds(30),
                                std::chrono::milliseconds delaiMin = std::chrono::minutes(2), qint64 debitMin = 50000);

    // Only http and https; a redirect is followed only to the same scheme, host and port.
    void copier(const QUrl& url, const QString& dossier, qint64 tailleMax) override;

private:
    ProgressionTelechargement* m_progression;
    std::chrono::milliseconds m_silenceMax;
    std::chrono::milliseconds m_delaiMin;
    qint64 m_debitMin;
};
