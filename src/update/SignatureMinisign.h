#pragma once
// Detached signatures in minisign's format (Ed25519): the program file of an update is
// installed only when the maker signed it. Checked with libsodium.
#include <QString>

namespace SignatureMinisign {

// True when `signature` (the text of a ".minisig" file) is a signature of the file `fichier`
// by `clePublique` (the base64 line of a minisign public key; a whole public-key file is
// accepted too), in the legacy form ("Ed", over the file) or the pre-hashed one ("ED", over
// its BLAKE2b-512 digest), whose global signature over the trusted comment holds too and
// whose trusted comment is exactly `commentaireAttendu`. False for anything else: no key, a
// malformed or truncated signature, another key, a changed file or comment.
bool verifier(const QString& fichier, const QByteArray& signature, const QString& clePublique,
              const QString& commentaireAttendu);

} // namespace SignatureMinisign
