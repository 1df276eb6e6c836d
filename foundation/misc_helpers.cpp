/*
 * Collects small helpers used by the dialogs. Only two pieces of state are shared. The light-test
 * file is opened lazily and written under one mutex until CloseLightTestData. The sensor-value
 * callback is held in an atomic, so a test tool can install it while texts are being formatted.
 * The sensor texts map a sensor index to side, PCB and position through the ranges of
 * g_stMultiIRInfo, then build language strings around those numbers.
 */
#include "foundation/misc_helpers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTextCodec>
#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "foundation/debug_log.h"
#include "foundation/folders.h"
#include "foundation/lang_text.h"
#include "foundation/multi_ir_info.h"
#include "foundation/text_codec.h"

int CheckSumOfCommBoardInfo(COMMBOARDINFO info)
{
    WriteDebugLog(LOG_GUI, __func__, LOG_LEVEL_DETAIL, "  SumLen:%d", COMMBOARDINFO_SUM_LEN);
    // Only the first COMMBOARDINFO_SUM_LEN bytes of the copy are summed, each as an unsigned
    // value, so the sum is never negative. The record's own checkSum is logged here but not
    // compared.
    unsigned char bytes[COMMBOARDINFO_SUM_LEN];
    memcpy(bytes, &info, sizeof bytes);
    int sum = 0;
    for (unsigned char b : bytes)
        sum += b;
    WriteDebugLog(LOG_GUI, __func__, LOG_LEVEL_DETAIL, "  CheckSum:%u", static_cast<unsigned>(info.checkSum));
    return sum;
}

QString GetFileMD5(const QByteArray &bytes)
{
    QString text;
    // toHex yields lower-case digits, which are appended to the empty text.
    CharArrayToQString(&text, QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
    return text;
}

QString GetHtmlRedText(const QString &text)
{
    return QStringLiteral("<h2><font color='red'>") + text + QStringLiteral("</font></h2>");
}

QString GetHtmlGreenText(const QString &text)
{
    return QStringLiteral("<h2><font color='green'>") + text + QStringLiteral("</font></h2>");
}

int CopyFileToDir(const QString &targetDir, const QString &sourceDir, const QString &fileName)
{
    const char *const fn = "CopyFileW";
    if (!QFileInfo(sourceDir).isDir()) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "dir:%s does not exist", sourceDir.toLocal8Bit().constData());
        return -1;
    }
    // Names come from update descriptions too: a name that is not a plain
    // file name could reach outside the two folders.
    if (fileName.isEmpty() || fileName.contains('/') || fileName == QLatin1String(".") ||
        fileName == QLatin1String("..")) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "copy error!!!\n");
        return -3;
    }
    // The result of mkdir is ignored. An existing folder is fine, and a folder that could not be
    // made shows up later as a failed copy (-3).
    QDir().mkdir(targetDir);
    const QString target = targetDir + '/' + fileName;
    // QFile::copy does not overwrite, so an existing target is removed first. So is a dangling
    // symlink, for which exists() reports false.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "%s already exists, will remove it\n",
                      target.toLocal8Bit().constData());
        if (!QFile::remove(target)) {
            WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "remove %s  Error", target.toLocal8Bit().constData());
            return -2;
        }
    }
    if (!QFile::copy(sourceDir + '/' + fileName, target)) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "copy error!!!\n");
        return -3;
    }
    return 0;
}

namespace {
std::mutex g_lightLock;
FILE *g_lightFile = nullptr;
} // namespace

void WriteLightTestData(const char *format, ...)
{
    std::lock_guard<std::mutex> guard(g_lightLock);
    // The file is opened with "w" on the first write of a run, which truncates it. After
    // CloseLightTestData, the next write reopens and truncates it again.
    if (g_lightFile == nullptr) {
        char path[CONFIG_PATH_LEN + 32];
        snprintf(path, sizeof path, "%s/lighttestdata.txt", g_szConfigPath);
        g_lightFile = fopen(path, "w");
        if (g_lightFile == nullptr)
            return; // tried again at the next call
    }
    va_list args;
    va_start(args, format);
    vfprintf(g_lightFile, format, args);
    va_end(args);
    // Each entry ends with a blank, not a line end, so successive writes share a line unless the
    // format adds one. The flush puts every entry on disk as soon as it is written.
    fputc(' ', g_lightFile);
    fflush(g_lightFile);
}

void CloseLightTestData()
{
    std::lock_guard<std::mutex> guard(g_lightLock);
    if (g_lightFile != nullptr)
        fclose(g_lightFile);
    g_lightFile = nullptr;
}

int GetLineEditValue(const QLineEdit *lineEdit)
{
    if (lineEdit == nullptr) {
        WriteDebugLog(LOG_GUI, __func__, LOG_LEVEL_NOTICE, "pLineEdit == NULL");
        // A field whose text is "-99" returns the same -99 as an empty or non-numeric field.
        return -99;
    }
    const QString text = lineEdit->text();
    if (text.isEmpty())
        return -99;
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    if (!ok) {
        WriteDebugLog(LOG_GUI, __func__, LOG_LEVEL_NOTICE, "pLineEdit->text() to Int error");
        return -99;
    }
    return v;
}

void CharArrayToQString(QString *out, const QByteArray &bytes)
{
    if (out == nullptr)
        return;
    // Bytes after the first zero are dropped, as in a C string: "AB\0CD" appends "AB".
    const int zero = bytes.indexOf('\0');
    *out += SystemCodec()->toUnicode(zero < 0 ? bytes : bytes.left(zero));
}

void BytesToHexText(const QByteArray &bytes, QString *out)
{
    if (out == nullptr)
        return;
    // Byte 0x0a gives " 0a" here and " 0A" after the final toUpper, which also upper-cases
    // whatever out held before.
    for (const char b : bytes)
        *out += QStringLiteral(" %1").arg(static_cast<unsigned char>(b), 2, 16, QLatin1Char('0'));
    *out += '\n';
    *out = out->toUpper();
}

int GetMaxOfIntList(const QList<int> &list)
{
    // Because max starts at -1, values below -1 never show: {-5, -3} returns -1.
    int max = -1;
    for (int v : list)
        max = std::max(max, v);
    return max;
}

namespace {

// side is 0..3 in MultiIRSide order. pcb and position stay -1 when the index lies on a side but in
// none of its PCB ranges.
struct SensorPlace {
    int side = -1;
    int pcb = -1;      // from 1
    int position = -1; // from 1
};

std::atomic<SensorListValueFn> g_sensorListValue{nullptr};

// false when the index lies in no side's range.
bool FindSensor(int index, SensorPlace *place)
{
    const MULTIIRINFO &m = g_stMultiIRInfo;
    // Sides are tried in order 0..3, and the first whose [sideStart, sideEnd] holds the index
    // wins, even when none of its PCB ranges matches.
    for (int side = 0; side < 4; ++side) {
        if (index < m.sideStart[side] || index > m.sideEnd[side])
            continue;
        place->side = side;
        // The PCB count is clamped to 0..MULTIIR_MAX_SIDE_PCB so the loop stays inside pcbStart.
        // When PCB ranges overlap, the last match wins. Example: pcbStart 10 and index 14 give
        // position 14 - 10 + 1 = 5.
        const int pcbs = std::min(std::max(m.sidePcbNum[side], 0), MULTIIR_MAX_SIDE_PCB);
        for (int p = 0; p < pcbs; ++p) {
            if (index >= m.pcbStart[side][p] && index <= m.pcbEnd[side][p]) {
                place->pcb = p + 1;
                place->position = index - m.pcbStart[side][p] + 1;
            }
        }
        return true;
    }
    return false;
}

QString PlaceText(int sideTextId, const SensorPlace &place)
{
    // Joins the side text, PCB number and position with fixed language texts. A place found on no
    // PCB shows -1 for both numbers.
    return GetLangStr(sideTextId) + QString::number(place.pcb) + GetLangStr(559) + QStringLiteral("PCB") +
           GetLangStr(576) + QString::number(place.position) + GetLangStr(559) + GetLangStr(579);
}

} // namespace

void SetSensorListValueSource(SensorListValueFn fn)
{
    // The release store pairs with the acquire load in GetSensorSideInfoEx, so the pointer can be
    // replaced while another thread formats texts.
    g_sensorListValue.store(fn, std::memory_order_release);
}

void GetSensorSideInfo(int sensorIndex, QString *out)
{
    SensorPlace place;
    if (out == nullptr || !FindSensor(sensorIndex, &place))
        return;
    *out = PlaceText(555 + place.side, place);
}

void GetSensorSideInfoEx(int sensorIndex, int number, int value, bool valueFromList, QString *out)
{
    // Rows are the sensor's side and columns the mirroring mode 0..3; each entry is the language
    // id of the side as shown. With mirroring 1, a sensor on side 1 gets id 558, the id
    // GetSensorSideInfo uses for side 3.
    static const int kSideText[4][4] = {
        {555, 555, 557, 557},
        {556, 558, 556, 558},
        {557, 557, 555, 555},
        {558, 556, 558, 556},
    };
    const SensorListValueFn fromList = g_sensorListValue.load(std::memory_order_acquire);
    // The callback is asked even when out is null or the index is unknown. A false answer keeps
    // the caller's value.
    if (valueFromList && fromList) {
        int listed = 0;
        if (fromList(number, &listed))
            value = listed;
    }
    SensorPlace place;
    if (out == nullptr || !FindSensor(sensorIndex, &place))
        return;
    // Mirroring outside 0..3 falls back to 0, and FindSensor gives a side of 0..3, so both table
    // indexes stay in range.
    const int mirroring = g_nMultiIRMirroring >= 0 && g_nMultiIRMirroring <= 3 ? g_nMultiIRMirroring : 0;
    *out = GetLangStr(560) + QStringLiteral(":") + QString::number(number) + QStringLiteral(", ") + GetLangStr(554) +
           (place.side == 0 ? QStringLiteral(":") : QStringLiteral(": ")) + QString::number(sensorIndex) +
           QStringLiteral(", ") + PlaceText(kSideText[place.side][mirroring], place) + QStringLiteral(", AD:") +
           QString::number(value);
}
