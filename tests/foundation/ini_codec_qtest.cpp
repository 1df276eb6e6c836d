// The two text codecs of the settings files, checked with a data-driven QTest
// on the offscreen platform.
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include "foundation/ini_file.h"
#include "foundation/text_codec.h"

// Each row of roundTrip_data reaches roundTrip through QFETCH; the codec is kept in an int column
// and cast back to IniFile::Codec.
class IniCodecTest : public QObject {
    Q_OBJECT

private slots:
    void roundTrip_data()
    {
        QTest::addColumn<int>("codec");
        QTest::addColumn<QString>("text");
        QTest::newRow("utf8 ascii") << int(IniFile::Codec::Utf8) << QStringLiteral("plain");
        QTest::newRow("utf8 chinese") << int(IniFile::Codec::Utf8) << QStringLiteral("校准完成");
        QTest::newRow("system chinese") << int(IniFile::Codec::System) << QStringLiteral("校准完成");
    }

    void roundTrip()
    {
        QFETCH(int, codec);
        QFETCH(QString, text);
        QTemporaryDir dir;
        const QString path = dir.path() + "/c.dat";
        // One object writes and syncs, and a second object on the same path and codec reads the
        // value back.
        IniFile out(path, IniFile::Codec(codec));
        out.setValue("LANG/text", text);
        QVERIFY(out.sync());
        IniFile in(path, IniFile::Codec(codec));
        QCOMPARE(in.value("LANG/text"), text);
    }

    void boundedCopyNeverOverruns()
    {
        char buf[8];
        memset(buf, 'z', sizeof buf);
        // A size of 5 allows four characters plus the terminator; false reports the cut, and the
        // untouched buf[5] shows nothing was written past the size.
        QVERIFY(!CopyToBuffer(buf, 5, QStringLiteral("abcdefgh")));
        QCOMPARE(QByteArray(buf), QByteArray("abcd"));
        QCOMPARE(buf[5], 'z');
        QVERIFY(CopyToBuffer(buf, 8, QStringLiteral("abc")));
        QCOMPARE(QByteArray(buf), QByteArray("abc"));
    }
};

// QTEST_MAIN supplies main(), and the moc include is needed because the Q_OBJECT class is defined
// in this .cpp file.
QTEST_MAIN(IniCodecTest)
#include "ini_codec_qtest.moc"
