/*
 * Builds the About text from the language texts, the driver version and the boards in the
 * connection pool, and stores it in about.dat as a QDataStream string. AboutBoxText takes the live
 * boards when the pool counts any, and otherwise uses the GetAboutData text, or a dashed
 * substitute when that is empty, shown in red. MainWindow::About uses a flag so only one tool
 * dialog runs at a time, then hands the text to a message box or, when headless, to ShellNotice.
 */
#include "app/about_box.h"

#include <QDataStream>
#include <QFile>
#include <QMessageBox>
#include <QPixmap>
#include <mutex>

#include "app/gui_globals.h"
#include "app/headless.h"
#include "app/main_window.h"
#include "app/shell_images.h"
#include "app/tray_menu.h"
#include "foundation/about_info.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/driver_version.h"
#include "foundation/folders.h"
#include "foundation/lang_text.h"
#include "foundation/platform_services.h"
#include "touch/connect_pool.h"

namespace {

// The edition number in g_nManufacture that gets its own tail, title and model line and shows no
// logo.
constexpr int kQuilletEdition = 17;
constexpr int kOtherBoardTextId = 713;
constexpr int kReleaseWarningId = 692;
constexpr int kVersionTextId = 93;
constexpr int kTailTextId = 90;
constexpr int kQuilletTitleId = 657;

// Each part of the text is opened with a paragraph tag rather than wrapped in a closed pair.
const QString P = QStringLiteral("<p>");

QString AboutDatPath()
{
    return QString::fromLocal8Bit(g_szConfigPath) + QStringLiteral("/about.dat");
}

QString VersionLine()
{
    // The buffer is zeroed so the text stays terminated even if GetDriverVersion writes nothing.
    char ver[16] = {0};
    GetDriverVersion(ver);
    // The edition's text id is g_nManufacture offset by 60, so each edition reads its own entry;
    // for example, edition 6 reads text 66.
    return GetLangStr(kVersionTextId) + GetLangStr(g_nManufacture + 60) + QString::fromLatin1(ver);
}

QString Tail()
{
    // Edition kQuilletEdition gets three paragraphs in place of the single common tail.
    if (g_nManufacture == kQuilletEdition)
        return P + GetLangStr(654) + P + GetLangStr(655) + P + GetLangStr(656);
    return P + GetLangStr(kTailTextId);
}

} // namespace

std::vector<AboutBoard> AboutBoardsNow(const char *fn)
{
    std::vector<AboutBoard> boards;
    // The pool lock is held for the whole scan, so no slot is added or removed between IsUsed and
    // GetBoardDesc.
    std::lock_guard<PoolMutex> g(g_cPool.Lock());
    for (int seq = 0; seq < POOL_SLOT_NUM; ++seq) {
        if (!g_cPool.IsUsed(seq))
            continue;
        char ver[BOARD_DESC_VER_LEN] = {0};
        char fw[BOARD_DESC_FW_LEN] = {0};
        char code[BOARD_DESC_CODE_LEN] = {0};
        char sn[BOARD_DESC_SERIAL_LEN] = {0};
        // A slot whose description cannot be read is left out of the list rather than shown with
        // empty fields.
        if (g_cPool.GetBoardDesc(seq, ver, fw, code, sn) != 0)
            continue;
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL,
                      "dversion(gui_seqNo=%d, dversion=%s, hardVersion=%s,boardType=%s,SN=%s)!!!!", seq, ver, fw, code,
                      sn);
        // Only code, firmware and serial are kept; the version read alongside them goes to the log
        // only.
        boards.push_back({code, fw, sn});
    }
    return boards;
}

QString BuildAboutText(const std::vector<AboutBoard> &boards, bool otherBoard, bool warning, bool empty)
{
    const bool quillet = g_nManufacture == kQuilletEdition;
    // The heading text id is offset by the edition number, as in VersionLine; for example, edition
    // 6 reads text 36.
    QString s = P + GetLangStr(g_nManufacture + 30) + P;
    if (warning)
        s += QStringLiteral("<h3><font color='red'>") + GetLangStr(kReleaseWarningId) + QStringLiteral("</font></h3>") +
             P;
    s += VersionLine();
    // The branches are exclusive, and empty wins over otherBoard, so a substitute text never
    // carries board lines.
    if (empty) {
        s += P + QStringLiteral("------------------") +
             (quillet ? QStringLiteral("Model: Quillet") : QStringLiteral(" SN: ")) +
             QStringLiteral("------------------");
    } else if (otherBoard) {
        // In other-board mode, a single fixed line stands for all boards, and it is written only
        // when at least one board is present.
        if (!boards.empty())
            s += P + GetLangStr(kOtherBoardTextId) + P + QStringLiteral("</p>");
    } else {
        // Each board adds one paragraph holding its code and firmware joined with no separator,
        // followed by either its serial or the fixed model line of edition kQuilletEdition. Two
        // boards therefore give two such paragraphs.
        for (const AboutBoard &b : boards) {
            s += P + QString::fromLocal8Bit(b.boardCode.c_str()) + QString::fromLocal8Bit(b.firmware.c_str()) + P;
            if (quillet)
                s += QStringLiteral("Model: Quillet") + QStringLiteral("  QLT-3816");
            else
                s += QStringLiteral(" SN: ") + QString::fromLocal8Bit(b.serial.c_str());
            s += QStringLiteral("</p>");
        }
    }
    return s + Tail();
}

void SaveAboutInfoToFile()
{
    const char *fn = "SaveAboutInfoToFile";
    const QString path = AboutDatPath();
    const QByteArray local = path.toLocal8Bit();
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "File:about.dat full path: %s", local.constData());
    // The warning is passed as false, so the release warning never reaches the stored text.
    const QString text = BuildAboutText(AboutBoardsNow(fn), IsOtherBoardMode(TrayMenuStateNow()), false);
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "szFileName == %s", local.constData());
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "drstr == %s", text.toLocal8Bit().constData());
    QFile file(path);
    if (!file.exists())
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "file:%s not exists", "about.dat");
    // Truncate makes each save replace the whole file instead of appending to the text written
    // before.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "aboutInfoFile open error !");
        return;
    }
    QDataStream out(&file);
    // The stream version is pinned, so the stored string keeps the same encoding whatever Qt
    // version runs the program.
    out.setVersion(QDataStream::Qt_4_6);
    out << text;
}

QString AboutBoxText()
{
    const char *fn = "MainWindow::About";
    int total;
    {
        std::lock_guard<PoolMutex> g(g_cPool.Lock());
        // Only the count is read under the lock, which is released before AboutBoardsNow takes it
        // again.
        total = g_cPool.m_nTotalNum;
    }
    if (total > 0) {
        // The release warning is added only while g_nRelease is 0.
        const QString s = BuildAboutText(AboutBoardsNow(fn), IsOtherBoardMode(TrayMenuStateNow()), g_nRelease == 0);
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "drstr == %s", s.toLocal8Bit().constData());
        return s;
    }
    // With no board counted, the stored text is used. If it is empty, the substitute built with
    // empty set to true takes its place, and either text is shown in red.
    QString s = GetAboutData();
    if (s.isEmpty())
        s = BuildAboutText({}, false, false, true);
    s = QStringLiteral("<h3><font color='red'>") + s + QStringLiteral("</font></h3>");
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "drstr from file read: %s", s.toLocal8Bit().constData());
    return s;
}

QString AboutLogo(int manufacture)
{
    switch (manufacture) {
    case 6: return QStringLiteral(":/images/olvesta.png");
    case 9: return QStringLiteral(":/images/tirkmarova.png");
    case 10: return QStringLiteral(":/images/dovreth.png");
    case 11: return QStringLiteral(":/images/ruvanta.png");
    case 12: return QStringLiteral(":/images/tirk.png");
    case 13: return QStringLiteral(":/images/ferlux.png");
    case 15: return QStringLiteral(":/images/klvr.png");
    // Edition kQuilletEdition gets an empty path on purpose, so it shows no logo and keeps the
    // box's own icon.
    case kQuilletEdition: return QString();
    case 22: return QStringLiteral(":/images/VantrelBoard.png");
    case 23: return QStringLiteral(":/images/VantrelBoard_TepaCnt.png");
    // Any edition in the range 1 to 24 without a case of its own gets the common icon; numbers
    // outside that range get no logo.
    default: return manufacture >= 1 && manufacture <= 24 ? QStringLiteral(":/images/iconok.png") : QString();
    }
}

void FillAboutBox(QMessageBox &box, const QString &text)
{
    // The plain "About" title is set first, so every edition has a title, and edition
    // kQuilletEdition then replaces it with its own text.
    box.setWindowTitle(QStringLiteral("About"));
    box.setText(text);
    if (g_nManufacture == kQuilletEdition) {
        box.setWindowTitle(GetLangStr(kQuilletTitleId));
    } else {
        const QString logo = AboutLogo(g_nManufacture);
        if (!logo.isEmpty()) {
            // The images are registered before the pixmap is loaded from its ":/images" path.
            ShellImages_Register();
            box.setIconPixmap(QPixmap(logo));
        }
    }
}

void MainWindow::About()
{
    const char *fn = "MainWindow::About";
    // While another tool dialog holds the flag, the call returns at once without showing anything.
    if (g_gui_bToolDlgOpen.load() == 1)
        return;
    g_gui_bToolDlgOpen = 1;
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "File:about.dat full path: %s",
                  AboutDatPath().toLocal8Bit().constData());
    // A slot index of -1 is replaced by 0 before the text is built.
    if (gui_seqNo == -1)
        gui_seqNo = 0;
    const QString text = AboutBoxText();
    QMessageBox *box = ShellIsHeadless() ? nullptr : AboutMsgBox();
    if (!box) {
        ShellNotice(fn, QStringLiteral("About"), text);
    } else {
        FillAboutBox(*box, text);
        // exec is started only when the box is not already showing, so a visible box is not run
        // modally a second time.
        if (!box->isVisible())
            box->exec();
    }
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  OS information:%s", g_strOSVersion.toLocal8Bit().constData());
    // The flag is cleared only after exec has returned, that is, after the modal box has closed.
    g_gui_bToolDlgOpen = 0;
}
