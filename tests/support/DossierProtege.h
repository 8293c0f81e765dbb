#pragma once
// A folder that the test cannot write, as an ordinary user sees a program installed by the
// administrator: its mode is set to r-x, and the test's thread sets aside for the time being
// the rights of root to write and search anywhere (tests often run as root in containers,
// where the mode alone stops nothing). Both come back with the object.
#include <QFile>
#include <QString>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class DossierProtege {
public:
    explicit DossierProtege(const QString& dossier) : m_dossier(dossier), m_droits(QFile::permissions(dossier))
    {
        QFile::setPermissions(dossier, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser
                                           | QFileDevice::ExeUser | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                           | QFileDevice::ReadOther | QFileDevice::ExeOther);
        m_entete.version = _LINUX_CAPABILITY_VERSION_3;
        m_entete.pid = 0;
        if (syscall(SYS_capget, &m_entete, m_avant) != 0)
            return;
        __user_cap_data_struct apres[2] = {m_avant[0], m_avant[1]};
        for (int droit : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            apres[droit / 32].effective &= ~(1u << (droit % 32));
        m_retabli = syscall(SYS_capset, &m_entete, apres) == 0;
    }
    ~DossierProtege()
    {
        if (m_retabli)
            syscall(SYS_capset, &m_entete, m_avant);
        QFile::setPermissions(m_dossier, m_droits);
    }
    DossierProtege(const DossierProtege&) = delete;
    DossierProtege& operator=(const DossierProtege&) = delete;

private:
    QString m_dossier;
    QFileDevice::Permissions m_droits;
    __user_cap_header_struct m_entete{};
    __user_cap_data_struct m_avant[2]{};
    bool m_retabli = false;
};
