#include "settings/projector_file.h"

#include <QFileInfo>
#include <QRegExp>
#include <QTextCodec>
#include <cstring>

#include "foundation/debug_log.h"
#include "foundation/folders.h"
#include "foundation/ini_file.h"
#include "foundation/lang_text.h"
#include "foundation/text_codec.h"

PROJECTORINFO g_stProjectorInfo[PROJECTOR_MAX_NUM];
int g_nValidPjtNum = 0;

const int kProjectorBauds[PROJECTOR_BAUD_NUM] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 128000, 256000};
const char *const kProjectorParities[3] = {"0x00", "0x80", "0xC0"};

namespace {

constexpr int kProjectorModelId = 764;
constexpr int kPleaseChooseId = 769;
constexpr int kBaudrateId = 762;
constexpr int kParityId = 763;
constexpr int kMustNotBeEmptyId = 599;
constexpr int kNotHexBytesId = 923; // ": hexadecimal bytes 00 to FF separated by blanks"
constexpr int kNoSlashId = 924;     // ": must not contain \"/\""
constexpr int kTooLongId = 925;     // ": too long"
constexpr int kTypeANameId = 927;   // ": type a name for a new model"

// The file's keys in the order the editor writes them.
const int kWriteOrder[PROJECTOR_CMD_NUM] = {PJT_POWER_ON,       PJT_POWER_OFF,      PJT_RGB_INPUT,  PJT_HDM_INPUT,
                                            PJT_STANDBY_NORMAL, PJT_STANDBY_SAVING, PJT_ECO_NORMAL, PJT_ECO_ECO};

const QStringList kSectionKeys = {"Name",          "CheckBit",  "LenBit",   "StopBit",  "Baudrate",
                                  "PowerOn",       "PowerOff",  "RGBInput", "HDMInput", "StandbyNormal",
                                  "StandbySaving", "ECONormal", "ECOECO"};

QString T(int id)
{
    return GetLangStr(id);
}

struct SectionTexts {
    QString name, checkBit, baudrate;
    QString code[PROJECTOR_CMD_NUM];
};

void WriteSection(IniFile &ini, int n, const SectionTexts &s)
{
    const QString g = QString::number(n) + QLatin1Char('/');
    ini.setValue(g + QStringLiteral("Name"), s.name);
    ini.setValue(g + QStringLiteral("CheckBit"), s.checkBit);
    // The module's serial slot takes only the parity from the editor.
    ini.setValue(g + QStringLiteral("LenBit"), QStringLiteral("0x00"));
    ini.setValue(g + QStringLiteral("StopBit"), QStringLiteral("0x00"));
    ini.setValue(g + QStringLiteral("Baudrate"), s.baudrate);
    for (int c : kWriteOrder)
        ini.setValue(g + QLatin1String(ProjectorCodeKey(c)), s.code[c]);
}

SectionTexts TextsOf(const PROJECTORINFO &info)
{
    SectionTexts s;
    s.name = ProjectorName_Get(info);
    s.checkBit = info.text[PJT_TEXT_CHECK_BIT].simplified();
    s.baudrate = info.text[PJT_TEXT_BAUDRATE].simplified();
    for (int c = 0; c < PROJECTOR_CMD_NUM; ++c)
        s.code[c] = info.text[ProjectorCodeText(c)].simplified();
    return s;
}

QByteArray NameBytes(const QString &name)
{
    PROJECTORINFO p;
    ProjectorName_Set(&p, name);
    return QByteArray(p.name, PROJECTOR_NAME_LEN);
}

// Index of the model of that name among the first count entries, or -1.
int FindModel(const PROJECTORINFO *table, int count, const QByteArray &name)
{
    for (int i = 0; i < count; ++i)
        if (std::memcmp(table[i].name, name.constData(), PROJECTOR_NAME_LEN) == 0)
            return i;
    return -1;
}

bool Exists(const QString &path, const char *fn)
{
    if (QFileInfo(path).isFile())
        return true;
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "%s not exits", path.toLocal8Bit().constData());
    return false;
}

ProjectorWrite Sync(IniFile &ini, const char *fn)
{
    ConfigDirHideSet(g_szConfigPath, 0);
    const bool ok = ini.sync();
    ConfigDirHideSet(g_szConfigPath, 1);
    if (ok)
        return ProjectorWrite::Ok;
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "write %s failed", ini.path().toLocal8Bit().constData());
    return ProjectorWrite::Unwritable;
}

bool IsHexBytes(const QString &code)
{
    static const QRegExp piece(QStringLiteral("(0[xX])?[0-9A-Fa-f]{1,2}"));
    const QString s = code.simplified();
    if (s.isEmpty())
        return true;
    for (const QString &p : s.split(QLatin1Char(' ')))
        if (!piece.exactMatch(p))
            return false;
    return true;
}

} // namespace

QString ProjectorDatPath()
{
    return FromLocal8(g_szConfigPath) + QLatin1Char('/') + QLatin1String(kProjectorDatName);
}

QString ProjectorCodeLabel(int command)
{
    static const char *const labels[PROJECTOR_CMD_NUM] = {"Power Off",  "Power On",       "RGB Input",
                                                          "HDMI Input", "Standby Normal", "Standby Saving",
                                                          "ECO Normal", "ECO ECO"};
    return command >= 0 && command < PROJECTOR_CMD_NUM ? QLatin1String(labels[command]) : QString();
}

QString ProjectorForm_Check(const ProjectorForm &form, const QString &placeholder)
{
    const QString name = form.name.trimmed();
    if (name.isEmpty())
        return T(kProjectorModelId) + T(kMustNotBeEmptyId);
    if (name == placeholder.trimmed())
        return T(kProjectorModelId) + T(kTypeANameId);
    // The reader cuts a name at "/" and at 63 bytes: such a name would come
    // back as another, and a later save would add the model again.
    if (name.contains(QLatin1Char('/')))
        return T(kProjectorModelId) + T(kNoSlashId);
    if (SystemCodec()->fromUnicode(name).size() > PROJECTOR_NAME_LEN - 1)
        return T(kProjectorModelId) + T(kTooLongId);
    if (form.baudIndex < 1 || form.baudIndex > PROJECTOR_BAUD_NUM)
        return T(kPleaseChooseId) + T(kBaudrateId);
    if (form.parityIndex < 1 || form.parityIndex > 3)
        return T(kPleaseChooseId) + T(kParityId);
    // A code of blanks is as empty as no code.
    for (int c : {PJT_POWER_ON, PJT_POWER_OFF})
        if (form.code[c].simplified().isEmpty())
            return ProjectorCodeLabel(c) + T(kMustNotBeEmptyId);
    // Anything but a byte would reach the projector as 0.
    for (int c : kWriteOrder)
        if (!IsHexBytes(form.code[c]))
            return ProjectorCodeLabel(c) + T(kNotHexBytesId);
    return QString();
}

QStringList ProjectorForm_Clamped(const ProjectorForm &form)
{
    QStringList out;
    for (int c : kWriteOrder)
        if (ProjectorCode_Pieces(form.code[c]) > PROJECTOR_SLOT_MAX_BYTES)
            out << ProjectorCodeLabel(c);
    return out;
}

QStringList ProjectorInfo_Clamped(const PROJECTORINFO &info)
{
    QStringList out;
    for (int c : kWriteOrder)
        if (ProjectorCode_Pieces(info.text[ProjectorCodeText(c)]) > PROJECTOR_SLOT_MAX_BYTES)
            out << ProjectorCodeLabel(c);
    return out;
}

ProjectorWrite ProjectorDat_Save(const QString &path, const ProjectorForm &form, const PROJECTORINFO *known,
                                 int *section)
{
    static const char *const fn = "projectorCodeEdit::on_pushButtonSave_clicked";
    if (!Exists(path, fn))
        return ProjectorWrite::Missing;
    static PROJECTORINFO fresh[PROJECTOR_MAX_NUM];
    int count = 0;
    ReadProjectorFile(path, fresh, &count);

    const QString name = form.name.trimmed();
    const int i = FindModel(fresh, count, NameBytes(name));
    int n;
    if (i >= 0) {
        if (!known || !ProjectorInfo_Same(*known, fresh[i]))
            return ProjectorWrite::Changed;
        n = i + 1;
    } else {
        if (known)
            return ProjectorWrite::Changed;
        if (count >= PROJECTOR_MAX_NUM)
            return ProjectorWrite::Full;
        n = count + 1;
    }
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  nIndex:%d", n);

    SectionTexts s;
    s.name = name;
    s.checkBit = QLatin1String(kProjectorParities[form.parityIndex - 1]);
    s.baudrate = QString::number(kProjectorBauds[form.baudIndex - 1]);
    for (int c = 0; c < PROJECTOR_CMD_NUM; ++c)
        s.code[c] = form.code[c].simplified();
    IniFile ini(path, IniFile::Codec::System);
    WriteSection(ini, n, s);
    const ProjectorWrite rc = Sync(ini, fn);
    if (rc == ProjectorWrite::Ok && section)
        *section = n;
    return rc;
}

ProjectorWrite ProjectorDat_Delete(const QString &path, const PROJECTORINFO &known, int *section)
{
    static const char *const fn = "projectorCodeEdit::on_pushButtonDelete_clicked";
    if (!Exists(path, fn))
        return ProjectorWrite::Missing;
    static PROJECTORINFO fresh[PROJECTOR_MAX_NUM];
    int count = 0;
    ReadProjectorFile(path, fresh, &count);
    const int i = FindModel(fresh, count, QByteArray(known.name, PROJECTOR_NAME_LEN));
    if (i < 0 || !ProjectorInfo_Same(known, fresh[i]))
        return ProjectorWrite::Changed;
    const int s = i + 1;
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  currentIndex:%d, ValidPjtNum:%d", s, count);

    // The models behind the deleted one move one section down, each
    // written over the section before it, where that section stands in the
    // file; the last section goes.
    IniFile ini(path, IniFile::Codec::System);
    for (int k = s; k < count; ++k) {
        const QString group = QString::number(k);
        for (const QString &key : ini.childKeys(group))
            if (!kSectionKeys.contains(key, Qt::CaseInsensitive))
                ini.remove(group + QLatin1Char('/') + key);
        WriteSection(ini, k, TextsOf(fresh[k]));
    }
    ini.remove(QString::number(count));
    const ProjectorWrite rc = Sync(ini, fn);
    if (rc == ProjectorWrite::Ok && section)
        *section = s;
    return rc;
}
