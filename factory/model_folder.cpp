/*
 * Sorts a model folder's files into firmware, common and private roles, computes and checks the
 * model's checksum, applies the serial-number rule and writes a serial into a fixed-width record
 * field. Each function works only on its arguments and keeps no state between calls.
 */
#include "factory/model_folder.h"

#include <QDir>
#include <QTextStream>
#include <cstring>

#include "foundation/misc_helpers.h"

ModelFolderFiles ClassifyModelFolder(const QString &root, const QString &model)
{
    ModelFolderFiles f;
    const QString dir = root + "/" + model;
    const QStringList names = QDir(dir).entryList(QStringList() << "*.bin"
                                                                << "*.dat",
                                                  QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    // The count is checked before any role is assigned. With the wrong count only that one refusal
    // is returned, and app, config and priv all stay empty.
    if (names.size() != 3) {
        f.countWrong = true;
        f.errors << QString::fromUtf8("该型号中文件数目不对");
        return f;
    }
    for (const QString &name : names) {
        const QString path = dir + "/" + name;
        // The "bin" test comes first and matches anywhere in the name, so a file such as
        // "common.bin" becomes the firmware and never the common configuration.
        if (name.contains("bin"))
            f.app = path;
        else if (name.left(3) == "com")
            f.config = path;
        else if (name.left(3) == "pri")
            f.priv = path;
    }
    if (f.app.isEmpty())
        f.errors << QString::fromUtf8("固件文件不存在");
    if (f.config.isEmpty())
        f.errors << QString::fromUtf8("通用配置文件不存在");
    if (f.priv.isEmpty())
        f.errors << QString::fromUtf8("私有配置文件不存在");
    return f;
}

QString BurnFilesDigest(const QByteArray &app, const QByteArray &config, const QByteArray &priv)
{
    // The order firmware, common, private is part of the checksum: the same three files joined in
    // another order give another digest.
    return GetFileMD5(app + config + priv);
}

bool MD5CodeMatches(const QByteArray &md5FileText, const QString &digest)
{
    return QString::fromLatin1(md5FileText.trimmed()) == digest;
}

bool SerialNumberValid(const QString &text, const QString &prefix)
{
    return text.size() == 14 && !text.contains(' ') && prefix.size() == 8 && text.left(8) == prefix;
}

SerialVerdict CheckSerialText(const QString &text, const QString &reference)
{
    static const QString kLength = QString::fromUtf8("(长度为14位)");
    static const QString kPrefix = QString::fromUtf8("(前八位不同)");
    static const QString kBlank = QString::fromUtf8("(不能包含空格)");
    static const QString kRight = QString::fromUtf8("(正确)");
    SerialVerdict v;
    v.hint = kLength;
    // Up to 8 characters only the typed part of the prefix is compared. Against "ABCDEFGH", "AB"
    // keeps the length hint and "AX" gets the prefix hint.
    if (text.size() <= 8) {
        if (text != reference.left(text.size()))
            v.hint = kPrefix;
        return v;
    }
    // Past 8 characters the first 8 are compared with the whole reference, so a reference that is
    // not 8 characters long never matches.
    if (text.left(8) != reference)
        v.hint = kPrefix;
    else if (text.contains(' '))
        v.hint = kBlank;
    else if (SerialNumberValid(text, reference)) {
        v.hint = kRight;
        v.ok = true;
    }
    return v;
}

QString ReferenceSerialFromCommon(const QByteArray &commonFile)
{
    QTextStream in(commonFile);
    in.setCodec("UTF-8");
    QString line;
    while (!in.atEnd()) {
        line = in.readLine();
        if (line.contains("serialnum"))
            break;
    }
    // When no line holds "serialnum", the loop ends on the last line read and that line is used. A
    // line "serialnum=ABCDEFGH123456" gives "ABCDEFGH".
    return line.remove("serialnum=").left(8).trimmed();
}

void CopySerialField(char *field, int width, const QString &serial)
{
    if (width <= 0)
        return;
    std::memset(field, 0, static_cast<size_t>(width));
    const QByteArray bytes = serial.toLocal8Bit();
    // Copying at most width - 1 bytes leaves the last byte as the terminating zero: width 16 with
    // a 20-byte serial copies 15 bytes.
    std::memcpy(field, bytes.constData(), static_cast<size_t>(qMin(bytes.size(), width - 1)));
}
