/*
 * Holds the update's checks: comparing version texts, comparing a file's MD5 with an expected hex
 * text, choosing the publisher's key and checking a package's detached libsodium signature.
 * Versions are split at dots into numbers and compared part by part. The file checks read the
 * whole file into memory through ReadWhole, which refuses files above 1 GiB and short reads. The
 * key comes from UPDATE/publickey in the user's settings file or, when that is blank, from the
 * built-in key.
 */
#include "factory/update_checks.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <sodium.h>
#include <vector>

#include "foundation/config_access.h"
#include "foundation/config_file.h"
#include "foundation/debug_log.h"

namespace {

// Longer texts or more parts make SplitVersion fail, and CompareVersionTexts then answers -1.
constexpr int kMaxVersionChars = 399;
constexpr int kMaxVersionParts = 100;
// A package larger than this is not read into memory for its checks.
constexpr qint64 kMaxPackageBytes = qint64(1) << 30;

// The publisher's key the program ships with; a setting may name another.
const char kBuiltInPublicKey[] = "8589a1ce096ef2e75328aede62b0a72faeeb1b71c5668188218c0d9097d842e9";

// Leading decimal digits after blanks and a sign, as the C run-time reads
// them; saturates instead of overflowing.
qlonglong PartValue(const QString &part)
{
    int i = 0;
    while (i < part.size() && part.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < part.size() && (part.at(i) == '+' || part.at(i) == '-')) {
        negative = part.at(i) == '-';
        ++i;
    }
    qlonglong value = 0;
    // Digits stop being added once the value reaches 2^40, so it stays far below overflow; " -12a"
    // gives -12 and "" gives 0.
    for (; i < part.size() && part.at(i) >= '0' && part.at(i) <= '9'; ++i) {
        if (value < (qlonglong(1) << 40))
            value = value * 10 + (part.at(i).unicode() - '0');
    }
    return negative ? -value : value;
}

bool SplitVersion(const QString &text, std::vector<qlonglong> *parts)
{
    if (text.size() > kMaxVersionChars)
        return false;
    // An empty text gives one empty part, which counts as 0.
    const QStringList list = text.split('.');
    if (list.size() > kMaxVersionParts)
        return false;
    for (const QString &p : list)
        parts->push_back(PartValue(p));
    return true;
}

bool ReadWhole(const QString &path, QByteArray *bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxPackageBytes)
        return false;
    *bytes = f.readAll();
    // A read shorter than the size reported by the file also counts as a failure.
    return f.error() == QFileDevice::NoError && bytes->size() == f.size();
}

} // namespace

int CompareVersionTexts(const QString &server, const QString &client)
{
    std::vector<qlonglong> s;
    std::vector<qlonglong> c;
    // A version that cannot be split is treated as if the offered one were older.
    if (!SplitVersion(server, &s) || !SplitVersion(client, &c))
        return -1;
    // The shorter list is padded with zeros, so "1.2" equals "1.2.0", and parts compare as
    // numbers, so "1.10" is newer than "1.9".
    const size_t n = std::max(s.size(), c.size());
    s.resize(n, 0);
    c.resize(n, 0);
    for (size_t i = 0; i < n; ++i) {
        if (s[i] > c[i])
            return 1;
        if (s[i] < c[i])
            return -1;
    }
    return 0;
}

int CompareFileMd5(const QString &expected, const QString &path)
{
    QByteArray bytes;
    if (!ReadWhole(path, &bytes))
        return -1;
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
    // Returns -1 if the file is unreadable, 1 on a mismatch and 0 on a match; the expected text is
    // trimmed and compared without regard to case.
    return md5.compare(expected.trimmed(), Qt::CaseInsensitive) == 0 ? 0 : 1;
}

QByteArray UpdatePublicKey()
{
    const QByteArray file = QByteArray::fromStdString(UserConfigFile());
    const QString setting = GetConfigString("UPDATE/publickey", file.constData()).trimmed();
    // A blank setting falls back to the built-in key.
    if (setting.isEmpty())
        return QByteArray::fromHex(kBuiltInPublicKey);
    // fromHex passes over what is not a digit, so the text is checked first.
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    if (!hex.match(setting).hasMatch()) {
        WriteDebugLog(LOG_GUI, "UpdatePublicKey", LOG_LEVEL_NOTICE,
                      "UPDATE/publickey in %s is not 64 hexadecimal digits: every update is refused", file.constData());
        // An empty key fails the key-size test in VerifyPackageSignature, so every package is
        // refused.
        return QByteArray();
    }
    return QByteArray::fromHex(setting.toLatin1());
}

bool VerifyPackageSignature(const QString &packagePath, const QString &signaturePath, const QByteArray &publicKey,
                            QString *why)
{
    // why is optional and is written only when the check fails.
    auto refuse = [why](const QString &text) {
        if (why)
            *why = text;
        return false;
    };
    // Calling sodium_init again after a successful call returns 1, not a negative value, so each
    // check can call it.
    if (sodium_init() < 0)
        return refuse(QStringLiteral("the signature library cannot start"));
    if (publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return refuse(QStringLiteral("no usable publisher key"));
    QByteArray signature;
    // The signature file must be exactly one detached signature and nothing else.
    if (!ReadWhole(signaturePath, &signature) || signature.size() != crypto_sign_BYTES)
        return refuse(QStringLiteral("the signature is missing or not %1 bytes").arg(crypto_sign_BYTES));
    QByteArray package;
    if (!ReadWhole(packagePath, &package))
        return refuse(QStringLiteral("the package cannot be read"));
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                    reinterpret_cast<const unsigned char *>(package.constData()),
                                    static_cast<unsigned long long>(package.size()),
                                    reinterpret_cast<const unsigned char *>(publicKey.constData())) != 0)
        return refuse(QStringLiteral("the signature does not match the package"));
    return true;
}
