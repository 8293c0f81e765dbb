/*
 * Gives each kind of dialog its fixed title; input and file choices get none, their requests
 * carrying one.
 */
#include "platform/Dialogs.h"

QString Dialogs::title(Kind kind)
{
    switch (kind) {
    case Kind::Error: return QStringLiteral("Erreur");
    case Kind::Question: return QStringLiteral("Confirmer");
    case Kind::Information: return QStringLiteral("Informations");
    case Kind::Input: return QString();
    case Kind::FileChoice: return QString();
    }
    return QString();
}
