// The firmware burning tool: burns a firmware image and two configuration
// files into a board through its bootloader. Mode 0 picks the three files
// freely, mode 1 burns a model folder guarded by its checksum file, mode 2
// burns a serial number alone, mode 3 one update file as firmware. Every
// bootloader operation runs on a worker (MyThread); timers poll its status.
// The rules (parsing, checksum, serial number) live in burn_record.h and
// model_folder.h.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>

#include "factory/burn_record.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListView;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QStringListModel;
class QTableWidget;
class QTimer;
class MyThread;

extern const char *const g_strGreenBtnStyle;
extern const char *const g_strRedBtnStyle;
extern const char *const g_strGrayBtnStyle;
extern const char *const g_strFileBtnStyle;

class FirmUpgrade : public QWidget {
    Q_OBJECT
public:
    FirmUpgrade(const QString &title, int mode, QWidget *parent = nullptr);
    ~FirmUpgrade() override;

    void SetBurnProtocol(int protocol) { m_nBurnProtocol = protocol; }
    int BurnProtocol() const { return m_nBurnProtocol; }
    int Mode() const { return m_nMode; }
    void ResetDialog();
    void ShowTipsText(const QString &text, bool success);
    void ReadBurnFileDir();
    void SaveBurnFileDir();
    void ShowBoardInfoList(const BOARDINFO &info, bool hotkeyCoords);

    // An operation runs (a worker started, its status not final yet): the
    // window is disabled and cannot be closed.
    bool IsBusy() const { return m_busy; }
    const QStringList &Messages() const { return m_messages; }
    const BURNRECORD &BurnRecord() const { return m_stBurnRecord; }
    const BOARDINFO &SpecialRecord() const { return m_stSpecialRecord; }
    // The timer that ends the lock-out after an operation: it looks at the
    // program's clock, so the 8 s run on the test clock too.
    QTimer *EnableTimer() const { return m_enableTimer; }
    // What is left of the lock-out, in ms of the program's clock (0: none).
    int64_t LockoutLeftMs() const;
    QString ModelRoot() const { return m_strModelRoot; }
    void SetModelRoot(const QString &root) { m_strModelRoot = root; }

public slots:
    void SlotAppBtnClicked();
    void SlotConfigBtnClicked();
    void SlotprivateBtnClicked();
    void on_connectButton_clicked();
    void on_burnButton_clicked();
    void SlotBurnManage();
    void SlotEnbleBtnBurn();
    void SlotEnbleBtnCon();
    void SlotEnbleBtnDisCon();
    void SlotBurnSerialStatus();
    void SlotStartWritePkg(int nTotalPkgNum);
    void SlotConnectStatus();
    void SlotDisConnectStatus();
    void on_progressBar_valueChanged(int value);
    void SlotChangedProBarValue();
    void SlotConfigBoxStateChanged(int state);
    void on_serialLineEdit_textChanged(const QString &arg1);
    void on_serialBox_clicked(bool checked);
    void on_typeComboBox_currentIndexChanged(const QString &arg1);
    void on_selectUpdateButton_clicked();
    void on_serialTypeComboBox_currentIndexChanged(const QString &arg1);
    void on_createMD5Button_clicked();

public:
    // File choice of a row (mode 0) or the update path (mode 3), as the file
    // dialog would set it.
    void SetBurnPath(int row, const QString &path);
    void StartBurnThread(int burnType);
    void StartBurnSerialThread(const QString &serial);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void BuildForm(const QString &title);
    void BuildPages(const QString &title);
    void BuildLowerPanel();
    void SetUpTable();
    void InitModelPage();
    void InitSerialPage();
    void InitUpdatePage();
    QStringList ModelList() const;
    void ClearMessages();
    void ClearSerialInput();
    void PrepareBurn();
    void StartWorker(MyThread *worker, MyThread **global, QTimer *statusTimer);
    // Joins and frees the worker an operation ended with.
    void TakeBack(MyThread **global);
    // What the end of a lock-out restores.
    enum class AfterLockout { None, Connect, Disconnect, Burn };
    void EndLockout(int ms, AfterLockout then);
    void CheckLockout();
    // Mode 1: lists and reads the model's files, parses the configuration
    // from the bytes read. True when the model can be burned.
    bool ChooseModel(const QString &model);
    // Mode 0: reads the ticked files; false (with the refusal shown) when one
    // cannot be used.
    bool LoadFreeChoice(int burnType);
    bool ParseCommon(const QByteArray &bytes, bool list);
    bool ParsePrivate(const QByteArray &bytes);
    bool CheckBurnPaths(int burnType);
    int GetBurnType() const;
    QCheckBox *GetCellCheckBox(int row, int column) const;
    bool SerialRequired() const;
    void UpdateBurnButton();
    QString PathOfRow(int row) const;
    void OpenFileFor(int row);
    static QByteArray ReadFileData(const QString &path);

    int m_nMode;
    int m_nBurnProtocol = 1;
    bool m_busy = false;
    bool m_modelOk = false;
    bool m_bSerialOK = false;

    QByteArray m_firmware;
    QByteArray m_configBytes;
    QByteArray m_privBytes;
    BURNRECORD m_stBurnRecord{};
    BOARDINFO m_stSpecialRecord{};
    BOARDINFO m_stConnectInfo{};
    char m_acFirmwareVersion[32] = {};

    QStringList m_messages;
    QStringListModel *m_model = nullptr;

    QString m_strAppPath, m_strConfigPath, m_strPrivatePath, m_strModelRoot, m_strUpdatePath;
    QString m_strModelName, m_strSerialModelName, m_strRefSerial;

    QTimer *m_progressTimer = nullptr;
    QTimer *m_burnTimer = nullptr;
    QTimer *m_connectTimer = nullptr;
    QTimer *m_disconnectTimer = nullptr;
    QTimer *m_serialTimer = nullptr;
    QTimer *m_enableTimer = nullptr;
    AfterLockout m_afterLockout = AfterLockout::None;
    int64_t m_lockoutEnd = 0;

    QLabel *titleLabel = nullptr;
    QStackedWidget *mainStackedWidget = nullptr;
    QTableWidget *tableWidget = nullptr;
    QComboBox *typeComboBox = nullptr;
    QPushButton *createMD5Button = nullptr;
    QComboBox *serialTypeComboBox = nullptr;
    QLineEdit *serialProLineEdit = nullptr;
    QLabel *serialTipsProLabel = nullptr;
    QLineEdit *updatePathLneEdit = nullptr;
    QPushButton *selectUpdateButton = nullptr;
    QFrame *serialFrame = nullptr;
    QLineEdit *serialLineEdit = nullptr;
    QLabel *serialTipsLabel = nullptr;
    QCheckBox *serialBox = nullptr;
    QListView *listView = nullptr;
    QPushButton *connectButton = nullptr;
    QPushButton *burnButton = nullptr;
    QStackedWidget *stackedWidget = nullptr;
    QLabel *tipsLabel = nullptr;
    QProgressBar *progressBar = nullptr;
};
