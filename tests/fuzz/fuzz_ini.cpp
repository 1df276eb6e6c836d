// The INI layer: parse, read every key back, edit, write, parse again: the
// second document must give the same values as the edited first one.
#include <QString>
#include <QStringList>
#include <cstdio>
#include <cstdlib>

#include "foundation/ini_file.h"
#include "fuzz_support.h"

namespace {

// "Section/Key" of every key the document shows.
QStringList AllKeys(const IniFile &ini)
{
    QStringList keys;
    for (const QString &g : ini.childGroups())
        for (const QString &k : ini.childKeys(g))
            keys << g + '/' + k;
    return keys;
}

void Agree(const IniFile &a, const IniFile &b, const char *what)
{
    for (const QString &k : AllKeys(a)) {
        if (a.contains(k) != b.contains(k) || a.value(k) != b.value(k)) {
            fprintf(stderr, "%s: key %s: \"%s\" became \"%s\"\n", what, k.toUtf8().constData(),
                    a.value(k).toUtf8().constData(), b.value(k).toUtf8().constData());
            abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    tavimo::fuzz::QuietProgram();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first bytes steer the edits; the rest is the file.
    tavimo::fuzz::Bytes in(data, size);
    const uint8_t pickSet = in.u8();
    const uint8_t pickRemove = in.u8();
    const uint8_t valueLen = in.u8();
    size_t got = 0;
    const uint8_t *valueBytes = in.take(valueLen % 24, &got);
    const QString newValue = QString::fromUtf8(reinterpret_cast<const char *>(valueBytes), static_cast<int>(got));
    const uint8_t *text = in.take(in.left(), &got);

    IniFile ini;
    ini.parse(QString::fromUtf8(reinterpret_cast<const char *>(text), static_cast<int>(got)));
    {
        IniFile again;
        again.parse(ini.toText());
        Agree(ini, again, "round trip");
    }

    const QStringList keys = AllKeys(ini);
    if (!keys.isEmpty()) {
        const QString k = keys[pickSet % keys.size()];
        ini.setValue(k, newValue);
        if (ini.value(k) != newValue)
            abort();
    }
    ini.setValue(QStringLiteral("FuzzAdded/Key"), newValue);
    QString removed;
    if (!keys.isEmpty() && (pickRemove & 1)) {
        removed = keys[(pickRemove >> 1) % keys.size()];
        // A section name alone removes the whole section.
        if (pickRemove & 0x80)
            removed = removed.section('/', 0, 0);
        ini.remove(removed);
    }

    IniFile again;
    again.parse(ini.toText());
    Agree(ini, again, "after edits");
    Agree(again, ini, "after edits, the other way");
    if (again.value(QStringLiteral("FuzzAdded/Key")) != newValue &&
        !removed.startsWith(QStringLiteral("FuzzAdded"), Qt::CaseInsensitive))
        abort();
    if (!removed.isEmpty() && removed.contains('/') && again.contains(removed))
        abort(); // a removed key must not come back from a hidden copy
    return 0;
}
