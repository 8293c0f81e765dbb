#pragma once
// A throw-away installation for a test: program folder with its settings file, the
// installation tree, and optionally the sample quote named as the current quote.
#include <QString>
#include <QTemporaryDir>

class TestInstall {
public:
    // Creates the installation and points the program at its program folder.
    TestInstall();
    ~TestInstall();

    QString racine() const { return m_tmp.path(); }
    QString prog() const;        // program folder (settings file, Unit.lst)
    QString install() const;     // installation folder (ZAV_ENT)
    QString magasin() const;     // quote store (ZAV_ENT/DEVIS)
    QString ini() const;         // the settings file

    // Writes the sample quote into the store under its package name and names it in
    // section [TABLE] as the current quote; returns the quote folder.
    QString ajouterDevisExemple(bool phases = false, const QString& nom = QStringLiteral("14 0010_3_CHARPENTE BOIS"));
    // Sets the company name so that start-up does not ask for it.
    void identifier(const QString& entreprise = QStringLiteral("Menuiserie Dupont"),
                    const QString& siret = QStringLiteral("12345678900012"));

private:
    QTemporaryDir m_tmp;
    bool m_donneesPropres = false;   // XDG_DATA_HOME set here, taken back at the end
};

// The installation as the program finds it once set up: the company identified and the
// sample quote (with phases or not) named as the current quote.
class InstallationExemple : public TestInstall {
public:
    explicit InstallationExemple(bool phases = false, const QString& nom = QStringLiteral("14 0010_3_CHARPENTE BOIS"));

    QString dossier() const { return m_dossier; }   // the sample quote's folder

private:
    QString m_dossier;
};
