// What reading a large settings file costs, by what fills it. Each file is
// read from a temp folder as the program reads serverconfig.dat (file,
// decoding, parse); every line is 16 characters and its line end, so the
// files of one size hold about as many lines:
//  - Ordinary: the shipped serverconfig.dat's sections and keys in its own
//    order, values padded to fill the line, the whole repeated to the size
//    (a repeated section continues the first, a repeated key is shadowed);
//  - DistinctSections: sections of one key each, every name new;
//  - DistinctKeys: one section of keys, every name new;
//  - CraftedKeys: one section of keys named by 64 letters "a" and "b",
//    every name sharing one CRC32C under any seed (the toolkit's seeded
//    hash on SSE4.2), beside PlainKeys: the same shape with names drawn at
//    random. The crafted file should cost about what the plain one costs.
// The distinct files should cost about what the ordinary one costs: not
// more per line as the file grows.
// ProjectorDatRead reads projector.dat with its 32 models and then
// state.range(0) sections of one key each, as a swollen file holds them.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <random>

#include "foundation/crc_colliding_names.h"
#include "foundation/ini_file.h"
#include "foundation/projector_dat.h"

namespace {

constexpr int kLineChars = 16;

// Pads "name=" with zeros up to the line's width (a longer line stays).
QByteArray Entry(const QByteArray &name, const QByteArray &value)
{
    QByteArray line = name + '=' + value;
    if (line.size() < kLineChars)
        line.insert(name.size() + 1, QByteArray(kLineChars - line.size(), '0'));
    return line + '\n';
}

QByteArray ShippedServerConfig()
{
    QFile f(QStringLiteral(TAVIMO_BUILD_DIR "/Config/serverconfig.dat"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The shipped file as Ordinary repeats it; empty when it cannot be read.
QByteArray OrdinaryBlock()
{
    QByteArray block;
    for (const QByteArray &raw : ShippedServerConfig().split('\n')) {
        const QByteArray line = raw.trimmed();
        const int eq = line.indexOf('=');
        if (eq > 0)
            block += Entry(line.left(eq), line.mid(eq + 1));
        else if (!line.isEmpty())
            block += line + '\n';
    }
    return block;
}

enum class Fill { Ordinary, DistinctSections, DistinctKeys, CraftedKeys, PlainKeys };

QString ValueOf(const QByteArray &entryLine)
{
    return QString::fromLatin1(entryLine.mid(entryLine.indexOf('=') + 1).trimmed());
}

// A file of at least size bytes. *probe gets the key its last line sets
// (with *probeValue), which only a whole read finds.
QByteArray MakeFile(Fill fill, int size, QString *probe, QString *probeValue)
{
    QByteArray text;
    text.reserve(size + 4096);
    if (fill == Fill::Ordinary) {
        const QByteArray block = OrdinaryBlock();
        const int header = block.lastIndexOf("\n[");
        if (header < 0)
            return QByteArray();
        while (text.size() < size)
            text += block;
        // A key in the last copy of the last section only: the section's
        // first copy must take it in.
        text += Entry("lastkey", "1");
        const QByteArray section = block.mid(header + 2, block.indexOf(']', header) - header - 2);
        *probe = QString::fromLatin1(section) + QStringLiteral("/lastkey");
        *probeValue = ValueOf(Entry("lastkey", "1"));
        return text;
    }
    if (fill == Fill::CraftedKeys || fill == Fill::PlainKeys) {
        // Lines of 64 letters, "=" and a value of up to six digits.
        const int count = size / 68 + 1;
        std::vector<QString> names;
        if (fill == Fill::CraftedKeys) {
            names = tavimo::test::CrcCollidingNames(count);
        } else {
            std::mt19937_64 gen(2015);
            for (int n = 0; n < count; ++n) {
                const quint64 bits = gen();
                QString name(64, QLatin1Char('a'));
                for (int i = 0; i < 64; ++i)
                    if (bits >> i & 1u)
                        name[i] = QLatin1Char('b');
                names.push_back(name);
            }
        }
        text += "[Keys]\n";
        for (int n = 0; n < count; ++n) {
            const QByteArray name = names[size_t(n)].toLatin1();
            const QByteArray entry = name + '=' + QByteArray::number(n) + '\n';
            text += entry;
            *probe = QStringLiteral("Keys/") + names[size_t(n)];
            *probeValue = QString::number(n);
        }
        return text;
    }
    if (fill == Fill::DistinctKeys)
        text += "[Keys]\n";
    for (int n = 0; text.size() < size; ++n) {
        const QByteArray number = QByteArray::number(n).rightJustified(7, '0');
        QByteArray entry;
        if (fill == Fill::DistinctSections) {
            entry = Entry("value", number);
            text += "[Section" + number + "]\n" + entry;
            *probe = QStringLiteral("Section%1/value").arg(QString::fromLatin1(number));
        } else {
            entry = Entry("key" + number, QByteArray::number(n % 1000));
            text += entry;
            *probe = QStringLiteral("Keys/key%1").arg(QString::fromLatin1(number));
        }
        *probeValue = ValueOf(entry);
    }
    return text;
}

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

void ReadIni(benchmark::State &state, Fill fill)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/serverconfig.dat");
    QString probe, probeValue;
    const QByteArray text = MakeFile(fill, static_cast<int>(state.range(0)), &probe, &probeValue);
    if (text.isEmpty() || !dir.isValid() || !WriteFile(path, text)) {
        state.SkipWithError("the file to read could not be made");
        return;
    }
    // What is measured must be a whole read: the last line's key is found.
    {
        const IniFile check(path, IniFile::Codec::System);
        if (!check.existed() || check.value(probe) != probeValue) {
            state.SkipWithError("the file did not read back whole");
            return;
        }
    }
    for (auto _ : state) {
        IniFile ini(path, IniFile::Codec::System);
        benchmark::DoNotOptimize(ini);
    }
    state.SetBytesProcessed(state.iterations() * text.size());
    state.counters["lines"] = static_cast<double>(text.count('\n'));
}

void BM_IniReadOrdinary(benchmark::State &state)
{
    ReadIni(state, Fill::Ordinary);
}

void BM_IniReadDistinctSections(benchmark::State &state)
{
    ReadIni(state, Fill::DistinctSections);
}

void BM_IniReadDistinctKeys(benchmark::State &state)
{
    ReadIni(state, Fill::DistinctKeys);
}

void BM_IniReadCraftedKeys(benchmark::State &state)
{
    ReadIni(state, Fill::CraftedKeys);
}

void BM_IniReadPlainKeys(benchmark::State &state)
{
    ReadIni(state, Fill::PlainKeys);
}

// 128 KiB to 8 MiB: the time per byte should stay flat.
BENCHMARK(BM_IniReadOrdinary)->RangeMultiplier(4)->Range(128 << 10, 8 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IniReadDistinctSections)->RangeMultiplier(4)->Range(128 << 10, 8 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IniReadDistinctKeys)->RangeMultiplier(4)->Range(128 << 10, 8 << 20)->Unit(benchmark::kMillisecond);
// 1 to 8 MiB: a crafted file costs what a plain one of its size costs.
BENCHMARK(BM_IniReadCraftedKeys)->RangeMultiplier(2)->Range(1 << 20, 8 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IniReadPlainKeys)->RangeMultiplier(2)->Range(1 << 20, 8 << 20)->Unit(benchmark::kMillisecond);

QByteArray ProjectorModels()
{
    QByteArray text;
    for (int n = 1; n <= PROJECTOR_MAX_NUM; ++n)
        text += "[" + QByteArray::number(n) + "]\nName=Model " + QByteArray::number(n) +
                "\nCheckBit=0x00\nLenBit=0x00\nStopBit=0x00\nBaudrate=9600\nPowerOn=02 50 4F 4E 03\n"
                "PowerOff=02 50 4F 46 03\nRGBInput=01\nHDMInput=02\nStandbyNormal=03\nStandbySaving=04\n"
                "ECONormal=05\nECOECO=06\n\n";
    return text;
}

void BM_ProjectorDatRead(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/projector.dat");
    QByteArray text = ProjectorModels();
    for (qlonglong n = 0; n < state.range(0); ++n)
        text += "[Extra" + QByteArray::number(n) + "]\nk=" + QByteArray::number(n) + '\n';
    if (!dir.isValid() || !WriteFile(path, text)) {
        state.SkipWithError("projector.dat could not be made");
        return;
    }
    static PROJECTORINFO table[PROJECTOR_MAX_NUM];
    int count = 0;
    if (ReadProjectorFile(path, table, &count) != 0 || count != PROJECTOR_MAX_NUM) {
        state.SkipWithError("the 32 models did not read back");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReadProjectorFile(path, table, &count));
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}
// 40,000 extra sections come near projector.dat's limit; a larger file is
// refused unread.
BENCHMARK(BM_ProjectorDatRead)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

} // namespace
