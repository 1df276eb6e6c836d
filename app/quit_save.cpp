/*
 * Lists and writes the settings the quit action keeps. QuitConfigKeys builds the Section/Key names
 * from the mode globals as they are at the time of the call. SaveQuitConfig walks that list and
 * lets WriteConfigKey copy each key's global into an IniFile. It counts the keys that were refused
 * and syncs the file once, at the end.
 */
#include "app/quit_save.h"

#include "foundation/config_globals.h"
#include "foundation/config_keys.h"
#include "foundation/debug_log.h"
#include "foundation/ini_file.h"

QStringList QuitConfigKeys()
{
    QStringList keys;
    if (g_nSaveLangType == 1)
        keys << "LANGUAGE/Langtype";
    keys << "CONNECTION/boardType"
         << "CONNECTION/conntype"
         << "CONNECTION/port"
         << "CONNECTION/baud";
    // The flag is read from MT/enableMT; saving it anywhere else would lose
    // the user's choice at the next start.
    keys << "MT/enableMT";
    keys << "BoardScreen1/SN"
         << "BoardScreen1/position"
         << "BoardScreen2/SN"
         << "BoardScreen2/position";
    keys << "COMMON/DUAL";
    // The multi-IR keys, and below them the light-test keys, each set with its image folder, are
    // saved only while that test is on (flag 1).
    if (g_nMultiIRTest == 1)
        keys << "COMMON/multiirbasic"
             << "COMMON/multiirdiff"
             << "COMMON/multiircompare"
             << "PATH/MultiIRImgPath";
    if (g_nLightTest == 1)
        keys << "PATH/LightImgPath"
             << "LightTest/minvaluepercent"
             << "LightTest/recvminangle"
             << "LightTest/recvminvalue"
             << "LightTest/sendminangle"
             << "LightTest/sendminvalue";
    // Eight keys, posrate0 to posrate7.
    for (int i = 0; i < 8; ++i)
        keys << QString("EMIRPARAM/posrate%1").arg(i);
    keys << "EMIRPARAM/subtype"
         << "EMIRPARAM/serialnum"
         << "EMIRPARAM/bomno"
         << "EMIRPARAM/expresskey"
         << "EMIRPARAM/lefthotkeynum"
         << "EMIRPARAM/righthotkeynum"
         << "EMIRPARAM/bottomhotkeynum"
         << "EMIRPARAM/hotkeywidth"
         << "EMIRPARAM/hotkeyheight"
         << "EMIRPARAM/hotkeyinterval";
    return keys;
}

int SaveQuitConfig(const QString &path)
{
    IniFile ini(path, IniFile::Codec::System);
    int failed = 0;
    // A refused key is logged and counted, and the remaining keys are still written.
    for (const QString &key : QuitConfigKeys()) {
        const QByteArray k = key.toLatin1();
        if (!WriteConfigKey(ini, k.constData())) {
            WriteDebugLog(LOG_GUI, "MainWindow::DealWithQuit", LOG_LEVEL_NOTICE, "  key %s not saved", k.constData());
            ++failed;
        }
    }
    // A failed sync returns -1 in place of the count, even when every key was set.
    if (!ini.sync()) {
        WriteDebugLog(LOG_GUI, "MainWindow::DealWithQuit", LOG_LEVEL_NOTICE, "  %s not written",
                      path.toLocal8Bit().constData());
        return -1;
    }
    return failed;
}
