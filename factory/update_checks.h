// The checks the online updater applies to what the update service offers:
// the version comparison, the package's MD5 and its publisher signature.
#pragma once

#include <QByteArray>
#include <QString>

// Compares two dotted versions part by part, the shorter padded with zero
// parts (3.1 equals 3.1.0). Each part is read as a decimal number (a part
// without digits counts 0). 1 when server is strictly newer, 0 when equal,
// -1 when older or when either text exceeds 399 characters or 100 parts.
int CompareVersionTexts(const QString &server, const QString &client);

// 0 when the file's MD5 equals expected (both trimmed, case ignored);
// non-zero otherwise, also when the file cannot be read whole.
int CompareFileMd5(const QString &expected, const QString &path);

// The publisher's Ed25519 public key: UPDATE/publickey of the user's
// serverconfig.dat (64 hexadecimal digits) when set, the built-in one when
// the key is absent or empty. A setting of any other form gives an empty key
// and a log line: a site that named its own publisher never falls back to
// another one, and every signature check then fails.
QByteArray UpdatePublicKey();

// Verifies the detached Ed25519 signature (64 raw bytes) in signaturePath
// over the whole content of packagePath (the package or the update
// description) with the 32-byte publicKey. false, with the reason in why,
// when anything does not verify or cannot be read.
bool VerifyPackageSignature(const QString &packagePath, const QString &signaturePath, const QByteArray &publicKey,
                            QString *why);
