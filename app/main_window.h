// The program's main window: never shown, it owns the tray icon and its
// menu, the tool openers and the quit sequence.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QSystemTrayIcon>
#include <array>

#include "app/tool_opener.h"
#include "app/tray_menu.h"

class QAction;
class QMenu;
class QTimer;
class FirmUpgrade;
class BurnBoardInfo;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Builds the action set with texts for the current settings; the
    // previous set is released.
    void CreateActions();
    // Fills the full menu and attaches it to the tray icon.
    void CreateTrayIcon();
    // Fills the reduced menu and attaches it to the tray icon.
    void CreateOtherBoardTrayMenu();
    // Rebuilds icon and menu in a connected look.
    void SetQicon();
    // Rebuilds icon and menu in the no-board look.
    void SetErrorIcon();

    QSystemTrayIcon *trayIcon() const { return m_trayIcon; }
    QMenu *trayMenu() const { return m_trayMenu; }
    QAction *action(TrayAction a) const { return m_actions[static_cast<int>(a)]; }
    // Opens the configuration editor like its tray entry. It outlives the
    // menu rebuilds, which replace every tray action, so the hub's request
    // to open the editor keeps reaching it.
    QAction *settingsTrigger() const { return m_settingsTrigger; }
    QTimer *nodeTimer() const { return m_nodeTimer; }
    QTimer *disconnectTimer() const { return m_disconnectTimer; }
    QTimer *multiIRDisconnectTimer() const { return m_multiIRDisconnectTimer; }
    // The newest tool of this kind, nullptr before the first one is made.
    QWidget *tool(ToolKind kind) const;
    // The entries the menu was last built from, and whether it was attached.
    const TrayMenu &lastMenu() const { return m_lastMenu; }
    // The firmware and configuration burning tool (mode 1) the burning entry
    // shows for boards of a bootloader protocol; made on first use, kept.
    FirmUpgrade *firmUpgrade() const;
    // The board-information burning dialog the burning entry shows for
    // boards of the flash-block protocol; made on first use, kept.
    BurnBoardInfo *burnBoardInfo() const;
    // The newest firmware-upgrade window (mode 0), nullptr before the first.
    FirmUpgrade *firmwareUpgrade() const;
    // The newest online updater, nullptr before the first check.
    QWidget *updater() const { return m_updater.data(); }
    // False once the quit sequence has run to its end.
    bool isRunning() const { return !m_quitDone; }

public slots:
    // The quit sequence: saves, stops the server, the scan and the readers,
    // writes the settings, closes the logs and leaves the event loop.
    void DealWithQuit();
    void IconActivated(QSystemTrayIcon::ActivationReason reason);

    // Tool openers: one tool at a time (OpenTool), except the pen and hotkey
    // test page and the calibration pages.
    void SetScreenDialog();
    void HotKeytest();
    void About();
    void BurnBoardInfoDialog();
    // A new firmware tool of free file choice for a board with a bootloader;
    // no menu entry opens it.
    void FirmwareUpgradeDialog();
    // Starts an online update check; no menu entry starts it.
    void CheckUpdate();
    void SimulateHotkeyDialog();
    void SetWirelessDialog();
    void PktLossTestDialog();
    void RemoteDiagnoseDialog();
    void SetConfigDialog();
    void DealWithLeftCalibrate();
    void DealWithRightCalibrate();
    void DealWithSetAP();
    void DealWithSetProjector();
    void DealWithCapSen();
    void DealWithNoDriverCalibrate();
    void MultiIRTestDialog();
    // The frame test of the start-up test mode: no board check, no disconnect.
    void MultiIRTestAtStartup();
    void LinearTestDialog();
    void LightTestDialog();
    // The serial console's form; it has no tray entry and no tool flag.
    void ComDiagnose();

    void StartShowNode();
    void DealWithDisconnect();
    void DealWithMultiIRDisconnect();

protected:
    // Ends the event loop; the partner check's exit path uses it too.
    void LeaveEventLoop();
    void closeEvent(QCloseEvent *event) override;

private:
    void Rebuild(TrayLook look, bool reducedAlways);
    void FillMenu(const TrayMenu &menu);
    void AppendEntries(QMenu *menu, const std::vector<TrayMenuEntry> &entries);
    // The tool of this kind when it is on screen.
    QWidget *LiveTool(ToolKind kind) const;
    template <class Before, class After>
    QWidget *OpenKind(ToolKind kind, Before beforeShow, After afterShow);
    QWidget *OpenKind(ToolKind kind);

    QSystemTrayIcon *m_trayIcon = nullptr;
    QMenu *m_trayMenu = nullptr;
    std::array<QAction *, TRAY_ACTION_NUM> m_actions{};
    QAction *m_settingsTrigger = nullptr;
    QTimer *m_nodeTimer = nullptr;
    QTimer *m_disconnectTimer = nullptr;
    QTimer *m_multiIRDisconnectTimer = nullptr;
    std::array<QPointer<QWidget>, TOOL_KIND_NUM> m_tools;
    QPointer<QWidget> m_firmUpgrade;     // a FirmUpgrade
    QPointer<QWidget> m_burnBoardInfo;   // a BurnBoardInfo
    QPointer<QWidget> m_firmwareUpgrade; // a FirmUpgrade of mode 0
    QPointer<QWidget> m_updater;         // a PznUpdate, child of this window
    TrayMenu m_lastMenu;
    int m_nMenuWidth = 0;
    int m_nMenuHeight = 0;
    bool m_quitting = false;
    bool m_quitDone = false;
};

// Rebuilds the tray for the pool's state: the no-board look when it holds no
// board, otherwise the connected look.
void Gui_UpdateMenu();

// Whether a system tray can show the icon (false without a display or tray
// host); the program then runs without one and says so once.
bool TrayAvailable();
