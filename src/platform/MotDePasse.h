#pragma once
// The salted hashes of the engine users' passwords (libsodium's Argon2id).
#include <QString>

// Starts the library once per program; EngineError when it cannot.
void initialiserEmpreintes();
// A salted hash of the password, in libsodium's self-describing text form; EngineError when
// memory is short.
QString empreinteMotDePasse(const QString& motDePasse);
// Whether the password is the one whose hash is given.
bool motDePasseConforme(const QString& empreinte, const QString& motDePasse);
// Whether the hash was made with other costs than today's (those of an older version).
bool empreinteARefaire(const QString& empreinte);
