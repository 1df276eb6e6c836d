/*
 * The program's tray shell: the constructor sets the title and icon, makes the settings trigger
 * and three single-shot timers whose timeouts run the node display and the two disconnect
 * handlers, and builds a first no-board tray through SetErrorIcon. Rebuild replaces tray icon and
 * menu, CreateActions makes the action set from the action table, and FillMenu walks the menu
 * entries recursively into the menu. DealWithQuit runs its sequence once: sensitivity save,
 * composite-board calibration, server, scan and reader stop, config save, logs, event loop. The
 * free functions read the pool's board count under its lock and then act with the lock released.
 */
#include "app/main_window.h"

#include "factory/firm_upgrade.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopWidget>
#include <QImageReader>
#include <QMenu>
#include <QTimer>

#include "app/gui_globals.h"
#include "app/headless.h"
#include "app/quit_save.h"
#include "app/quorvane_comm.h"
#include "app/shell_images.h"
#include "app/start_stop.h"
#include "app/tool_opener.h"
#include "boardcomm/device_scan.h"
#include "boardcomm/hid_enum.h"
#include "boardcomm/hid_flash_info.h"
#include "foundation/calibration_config.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/folders.h"
#include "foundation/lang_text.h"
#include "foundation/startup_services.h"
#include "touch/connect_pool.h"
#include "touch/screen_geometry.h"
#include "touch/socket_server.h"

namespace {

// A pool slot holding a board of this type makes the quit sequence call ChangeCalibrateInfo on the
// server configuration file.
constexpr int kCompositeBoardType = 11;

// The shell's images are PNGs and are read as such: a reader left to find the
// format loads every image-format plug-in to ask it, and they stay loaded.
QIcon ImageIcon(const char *name)
{
    ShellImages_Register();
    QImageReader reader(QString::fromLatin1(name), "PNG");
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read();
    // A failed read is only logged: the icon built from the null image is empty, so callers always
    // get an icon object.
    if (image.isNull())
        WriteDebugLog(LOG_GUI, "ImageIcon", LOG_LEVEL_NOTICE, "%s not read: %s", name,
                      reader.errorString().toLocal8Bit().constData());
    return QIcon(QPixmap::fromImage(image));
}

} // namespace

bool TrayAvailable()
{
    // Without a QApplication (a core-only application) the cast gives null and the tray is
    // reported unavailable without asking for one.
    return qobject_cast<QApplication *>(QCoreApplication::instance()) && QSystemTrayIcon::isSystemTrayAvailable();
}

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    const TrayMenuState s = TrayMenuStateNow();
    const char *title = TrayWindowTitle(s);
    setWindowTitle(QString::fromLatin1(title));
    WriteDebugLog(LOG_GUI, "MainWindow::MainWindow", LOG_LEVEL_DETAIL, "setWindowTitle to %s", title);
    WriteDebugLog(LOG_GUI, "MainWindow::MainWindow", LOG_LEVEL_DETAIL, "After setWindowTitle, MainWindowTile == %s",
                  title);
    setWindowIcon(ImageIcon(TRAY_WINDOW_ICON));

    // Parented to the window but kept out of m_actions, so CreateActions never deletes it.
    m_settingsTrigger = new QAction(this);
    connect(m_settingsTrigger, &QAction::triggered, this, &MainWindow::SetConfigDialog);

    m_trayIcon = new QSystemTrayIcon(this);
    // Parented to the desktop widget rather than this window, so the destructor and Rebuild delete
    // it themselves.
    m_trayMenu = new QMenu(QApplication::desktop());
    // m_trayIcon is already set here, so Rebuild deletes the icon and menu just made and builds
    // fresh ones in the no-board look.
    SetErrorIcon();

    m_nodeTimer = new QTimer(this);
    m_nodeTimer->setSingleShot(true);
    connect(m_nodeTimer, &QTimer::timeout, this, &MainWindow::StartShowNode);
    m_disconnectTimer = new QTimer(this);
    m_disconnectTimer->setSingleShot(true);
    connect(m_disconnectTimer, &QTimer::timeout, this, &MainWindow::DealWithDisconnect);
    m_multiIRDisconnectTimer = new QTimer(this);
    m_multiIRDisconnectTimer->setSingleShot(true);
    connect(m_multiIRDisconnectTimer, &QTimer::timeout, this, &MainWindow::DealWithMultiIRDisconnect);
}

MainWindow::~MainWindow()
{
    // Deleting a child also detaches it from its parent, so the QObject destructor does not delete
    // these a second time.
    delete m_trayIcon;
    delete m_trayMenu;
    for (QAction *&a : m_actions) {
        delete a;
        a = nullptr;
    }
    delete m_nodeTimer;
    delete m_disconnectTimer;
    delete m_multiIRDisconnectTimer;
    // The tools have no parent; none outlives the window that routes to it.
    for (QPointer<QWidget> &t : m_tools)
        delete t.data();
    // data() is null once the tool is destroyed, and deleting null does nothing.
    delete m_firmUpgrade.data();
    delete m_firmwareUpgrade.data();
    delete m_burnBoardInfo.data();
}

void MainWindow::CreateActions()
{
    for (QAction *&a : m_actions) {
        delete a;
        a = nullptr;
    }
    for (const TrayActionInfo &info : TrayActionTable()) {
        QAction *a = new QAction(GetLangStr(info.textId), this);
        // The table names the slot; a name the window lacks is a build fault,
        // caught by the tests, never a silent dead entry.
        const QByteArray slot = QByteArray("1") + info.slot + "()";
        connect(a, SIGNAL(triggered()), this, slot.constData());
        // Indexed by the row's action; a later row with the same action replaces the pointer, and
        // the earlier action stays a child of the window.
        m_actions[static_cast<int>(info.action)] = a;
    }
}

void MainWindow::AppendEntries(QMenu *menu, const std::vector<TrayMenuEntry> &entries)
{
    for (const TrayMenuEntry &e : entries) {
        switch (e.kind) {
        case TrayMenuEntry::Separator: menu->addSeparator(); break;
        case TrayMenuEntry::Action: menu->addAction(action(e.action)); break;
        case TrayMenuEntry::Submenu: {
            QMenu *sub = menu->addMenu(GetLangStr(e.titleId));
            AppendEntries(sub, e.children);
            break;
        }
        }
    }
}

void MainWindow::FillMenu(const TrayMenu &menu)
{
    // Recorded even when the menu is not attached, so lastMenu reports what was built either way.
    m_lastMenu = menu;
    AppendEntries(m_trayMenu, menu.entries);
    if (menu.attach)
        m_trayIcon->setContextMenu(m_trayMenu);
    else
        WriteDebugLog(LOG_GUI, "MainWindow::CreateTrayIcon", LOG_LEVEL_NOTICE, "GetValidSeq failed, return -1");
}

void MainWindow::CreateTrayIcon()
{
    FillMenu(BuildFullTrayMenu(TrayMenuStateNow()));
}

void MainWindow::CreateOtherBoardTrayMenu()
{
    FillMenu(BuildOtherBoardTrayMenu(TrayMenuStateNow()));
}

void MainWindow::Rebuild(TrayLook look, bool reducedAlways)
{
    // Hidden before deletion so the old icon leaves the tray; the new icon has no connection,
    // which is why activated is connected again at the end.
    if (m_trayIcon) {
        m_trayIcon->hide();
        delete m_trayIcon;
        delete m_trayMenu;
        m_trayIcon = new QSystemTrayIcon(this);
        m_trayMenu = new QMenu(QApplication::desktop());
    }
    const TrayMenuState s = TrayMenuStateNow();
    if (look == TrayLook::TouchOn)
        WriteDebugLog(LOG_GUI, reducedAlways ? "MainWindow::SetErrorIcon" : "MainWindow::SetQicon", LOG_LEVEL_DETAIL,
                      "  supportotherbrd:%d, boardtype:%d", s.supportOtherBrd, s.otherBrdType);
    const TrayIconChoice icon = TrayIconFor(s, look);
    m_trayIcon->setIcon(ImageIcon(icon.image));
    setWindowIcon(ImageIcon(TRAY_WINDOW_ICON));
    m_trayIcon->setToolTip(GetLangStr(icon.toolTipId));
    // Actions are made before the menu is filled, because AppendEntries looks each entry's action
    // up in m_actions.
    CreateActions();
    m_trayMenu->clear();
    // The no-board look always gets the reduced menu; a connected look gets it only in other-board
    // mode.
    if (reducedAlways || IsOtherBoardMode(s))
        CreateOtherBoardTrayMenu();
    else
        CreateTrayIcon();
    // Shown whenever there is a display: a tray host that starts after the
    // program still gets the icon.
    if (!ShellIsHeadless())
        m_trayIcon->show();
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, &MainWindow::IconActivated);
}

void MainWindow::SetQicon()
{
    Rebuild(TrayConnectedLook(TrayMenuStateNow()), false);
}

void MainWindow::SetErrorIcon()
{
    Rebuild(TrayLook::NoBoard, true);
}

void MainWindow::IconActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason != QSystemTrayIcon::DoubleClick && reason != QSystemTrayIcon::Trigger &&
        reason != QSystemTrayIcon::MiddleClick)
        return;
    if (!m_trayMenu || !m_trayIcon)
        return;
    // Shown first so width and height are those of the laid-out menu; it is moved to the icon,
    // then TrayMenuPopupPos places it inside the main screen's g_nMainScreenX by g_nMainScreenY
    // rectangle.
    m_trayMenu->show();
    m_nMenuWidth = m_trayMenu->width();
    m_nMenuHeight = m_trayMenu->height();
    const QRect iconRect = m_trayIcon->geometry();
    m_trayMenu->move(iconRect.topLeft());
    const QPoint pos = TrayMenuPopupPos(m_trayMenu->pos(), QSize(m_nMenuWidth, m_nMenuHeight),
                                        QRect(0, 0, g_nMainScreenX, g_nMainScreenY));
    m_trayMenu->move(pos);
    m_trayMenu->resize(m_nMenuWidth, m_nMenuHeight);
}

void MainWindow::DealWithQuit()
{
    // A second request (the signal handler during a menu quit) finds the work
    // done or under way.
    if (m_quitting || m_quitDone)
        return;
    m_quitting = true;
    // m_quitting is set before any work, so a request arriving during the steps below returns at
    // the check above.
    hide();

    // A capacitive sensitivity window made during this run stores the board's
    // flash value as the user's setting.
    if (QWidget *capSen = tool(ToolKind::CapSensitivity))
        CallTool(capSen, "MainWindow::DealWithQuit", "SaveSensivityValue", Q_ARG(int, g_com_nCapLMD));

    // The same file receives the calibration change below and the quit settings saved by
    // SaveQuitConfig.
    const QString path = QString::fromLocal8Bit(g_szConfigPath) + QStringLiteral("/serverconfig.dat");
    const QByteArray cfg = path.toLocal8Bit();
    if (!(g_nSupportOtherBrd == 1 && g_nOtherBrdType == 1)) {
        // Slots are walked by their used flag under the pool's lock, so a board
        // lost meanwhile can neither abandon the save nor be counted twice.
        std::lock_guard<PoolMutex> g(g_cPool.Lock());
        // ChangeCalibrateInfo runs once per composite slot, so two such boards rewrite the file
        // twice.
        for (int seq = 0; seq < POOL_SLOT_NUM; ++seq) {
            if (!g_cPool.IsUsed(seq))
                continue;
            const int type = g_cPool.ConInfo[seq].boardType;
            WriteDebugLog(LOG_GUI, "MainWindow::DealWithQuit", LOG_LEVEL_DETAIL, "  seq:%d, boardtype:%d", seq, type);
            if (type == kCompositeBoardType)
                ChangeCalibrateInfo(cfg.constData());
        }
    }

    WriteDebugLog(LOG_GUI, "MainWindow::DealWithQuit", LOG_LEVEL_DETAIL, "Quit app.  EndSocketThread().....");
    // Stopped in this order: socket server, device scan, then the reader threads.
    EndSocketThread();
    WriteDebugLog(LOG_GUI, "MainWindow::DealWithQuit", LOG_LEVEL_DETAIL, "DeviceScan_Stop().....");
    DeviceScan_Stop();
    WriteDebugLog(LOG_GUI, "MainWindow::DealWithQuit", LOG_LEVEL_DETAIL, "Threads_Stop().....");
    Threads_Stop();
    g_gui_nIsScanning = 0;

    WriteDebugLog(LOG_GUI, "MainWindow::DealWithQuit", LOG_LEVEL_DETAIL, "Save config start");
    const QByteArray folder = QByteArray(g_szConfigPath);
    // The config folder is unhidden (0) only for the save and hidden again (1) after it.
    ConfigDirHideSet(folder.constData(), 0);
    SaveQuitConfig(path);
    ConfigDirHideSet(folder.constData(), 1);

    DeleteMessageBoxes();

    WriteDebugLog(LOG_GUI, "MainWindow::DealWithQuit", LOG_LEVEL_DETAIL, "Quit app OK!!!");
    CloseLogFiles();
    m_quitDone = true;
    m_quitting = false;
    // exit only asks the event loop to return, so the tray icon is still hidden afterwards;
    // m_quitDone stays set and every later call returns at once.
    LeaveEventLoop();
    if (m_trayIcon)
        m_trayIcon->hide();
}

void MainWindow::LeaveEventLoop()
{
    QCoreApplication::exit(0);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The window is never closed by the toolkit; closing it is quitting.
    event->ignore();
    DealWithQuit();
}

void DisconnectAllBrd()
{
    // The count is copied under the lock, and the stop calls below run with the lock released.
    int total;
    {
        std::lock_guard<PoolMutex> g(g_cPool.Lock());
        total = g_cPool.m_nTotalNum;
    }
    // With no board in the pool nothing is stopped and the scanning flag is left as it is.
    if (total <= 0)
        return;
    WriteDebugLog(LOG_GUI, "DisconnectAllBrd", LOG_LEVEL_DETAIL, "EndSocketThread().....");
    EndSocketThread();
    WriteDebugLog(LOG_GUI, "DisconnectAllBrd", LOG_LEVEL_DETAIL, "DeviceScan_Stop().....");
    DeviceScan_Stop();
    WriteDebugLog(LOG_GUI, "DisconnectAllBrd", LOG_LEVEL_DETAIL, "Threads_Stop().....");
    Threads_Stop();
    g_gui_nIsScanning = 0;
}

void Gui_UpdateMenu()
{
    int total;
    {
        std::lock_guard<PoolMutex> g(g_cPool.Lock());
        total = g_cPool.m_nTotalNum;
    }
    WriteDebugLog(LOG_GUI, "Gui_UpdateMenu", LOG_LEVEL_DETAIL,
                  "  m_nTotalNum:%d, supportotherbrd:%d, otherboardtype:%d", total, g_nSupportOtherBrd,
                  g_nOtherBrdType.load());
    MainWindow *w = g_gui_pMainWindow;
    // Before the window exists, or after the pointer is cleared, the tray is not rebuilt.
    if (!w)
        return;
    if (total <= 0)
        w->SetErrorIcon();
    else
        w->SetQicon();
}
