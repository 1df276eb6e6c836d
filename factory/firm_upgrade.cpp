/*
 * Builds the burn tool window and runs it in one of four modes fixed at construction: 0 burns any
 * ticked mix of firmware, common and private configuration chosen in a table and has a connect
 * button; 1 burns a model folder's three files after a digest check; 2 burns a serial number
 * alone; 3 burns one update file. Each board operation runs on a MyThread started by StartWorker;
 * a timer polls the board layer's status until final, then takes the worker back and reports.
 * m_busy blocks closing meanwhile, a lock-out returns the buttons afterwards, and choices are
 * remembered per mode.
 */
#include "factory/firm_upgrade.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QDesktopWidget>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QStringListModel>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cstring>

#include "app/gui_globals.h"
#include "boardcomm/burn_connect.h"
#include "boardcomm/device_scan.h"
#include "factory/burn_worker.h"
#include "factory/model_folder.h"
#include "foundation/config_access.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/folders.h"
#include "foundation/misc_helpers.h"
#include "foundation/ms_clock.h"
#include "foundation/text_codec.h"
#include "platform/message_box.h"
#include "touch/pub_com_class.h"
#include "touch/socket_server.h"

// Red marks the connect button in its unconnected state, green the burn button and the connect
// button once connected, gray the connect button while busy; the file style is for the browse
// buttons.
const char *const g_strGreenBtnStyle =
    "QPushButton{background-color: rgb(154, 187, 88);border-radius:10px;border:2px  solid "
    "#799345;color:white;font:20px ;}QPushButton::pressed{background-color: rgb(114, 139, "
    "65);border-radius:10px;border:2px  solid #799345;color:white;font:20px ;}";
const char *const g_strRedBtnStyle =
    "QPushButton{background-color: rgb(255, 59, 10);border-radius:10px;border:2px  solid "
    "#b53207;color:white;font:20px ;}QPushButton::pressed{background-color: rgb(172, 37, "
    "6);border-radius:10px;border:2px  solid #b53207;color:white;font:20px ;}";
const char *const g_strGrayBtnStyle = "QPushButton{background-color:rgb(190, 190, 190);border-radius:10px;border:2px "
                                      "solid #9c9c9c;color:white;font:20px ;}";
const char *const g_strFileBtnStyle =
    "QPushButton{border-image: url(:/images/file.png);}QPushButton::hover{border-image: "
    "url(:/images/file_hover.png);}QPushButton::pressed{border-image: url(:/images/file_press.png);}";

namespace {

// Literal texts in this file are UTF-8 and go through this to become QStrings.
QString U(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

const char *const kLengthHint = "(长度为14位)";
// Wait in milliseconds before the buttons come back after a connect or disconnect result or a
// mode-0 burn result.
const int kLockoutMs = 8000;
// How often a lock-out looks whether its time is up.
const int kLockoutCheckMs = 50;

// A label whose text may be longer in another font than its room: it keeps
// its place and grows to its text.
QLabel *PlacedLabel(QWidget *parent, const char *name, const QString &text, int x, int y, int w, int h)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setGeometry(x, y, w, h);
    // The width is the larger of the given one and the text's size hint, so a wider font widens
    // the label to the right of its fixed left edge.
    l->resize(qMax(w, l->sizeHint().width()), h);
    return l;
}

QByteArray ConfigFile()
{
    // The file in the configuration folder where the chosen paths and models are remembered.
    return QByteArray(g_szConfigPath) + "/serverconfig.dat";
}

} // namespace

FirmUpgrade::FirmUpgrade(const QString &title, int mode, QWidget *parent) : QWidget(parent), m_nMode(mode)
{
    // Widgets are built first: the slots connected by name and every method below use them.
    BuildForm(title);
    m_progressTimer = new QTimer(this);
    m_burnTimer = new QTimer(this);
    m_connectTimer = new QTimer(this);
    m_disconnectTimer = new QTimer(this);
    m_serialTimer = new QTimer(this);
    m_enableTimer = new QTimer(this);
    // Each status timer calls its slot until that worker's status is final; the enable timer
    // drives the lock-out.
    connect(m_progressTimer, &QTimer::timeout, this, &FirmUpgrade::SlotChangedProBarValue);
    connect(m_burnTimer, &QTimer::timeout, this, &FirmUpgrade::SlotBurnManage);
    connect(m_connectTimer, &QTimer::timeout, this, &FirmUpgrade::SlotConnectStatus);
    connect(m_disconnectTimer, &QTimer::timeout, this, &FirmUpgrade::SlotDisConnectStatus);
    connect(m_serialTimer, &QTimer::timeout, this, &FirmUpgrade::SlotBurnSerialStatus);
    connect(m_enableTimer, &QTimer::timeout, this, &FirmUpgrade::CheckLockout);
    // The board layer announces the package count when writing starts; the progress page is shown
    // from that signal.
    connect(&g_cPubComClass, &PUBComClass::SignalFwStartWritePkg, this, &FirmUpgrade::SlotStartWritePkg);

    // The stacked page index equals the mode, clamped to 0..3.
    mainStackedWidget->setCurrentIndex(qBound(0, mode, 3));
    if (const QScreen *s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    setWindowTitle(U("烧录工具"));
    titleLabel->setText(title);
    setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint);

    // Remembered paths are read before the table is set up, since its column 3 shows them.
    ReadBurnFileDir();
    if (mode == 0) {
        SetUpTable();
        connectButton->show();
        stackedWidget->setCurrentIndex(0);
    }
    // The serial row appears only after the common configuration's box is ticked and the question
    // answered yes.
    serialFrame->hide();
    // The records start zeroed and may be filled from the remembered common file below.
    std::memset(&m_stBurnRecord, 0, sizeof m_stBurnRecord);
    std::memset(&m_stSpecialRecord, 0, sizeof m_stSpecialRecord);
    std::memset(&m_stConnectInfo, 0, sizeof m_stConnectInfo);
    m_model = new QStringListModel(this);
    listView->setModel(m_model);
    // The remembered common configuration gives the serial number's
    // reference: it is read now, as when it is chosen, so that a serial
    // number can be typed without choosing the file again.
    if (mode == 0 && !m_strConfigPath.isEmpty()) {
        const QByteArray bytes = ReadFileData(m_strConfigPath);
        const QFileInfo file(m_strConfigPath);
        // An empty file and an unreadable one both come back as empty bytes, so the file's own
        // state tells them apart for the message.
        if (!bytes.isEmpty())
            ParseCommon(bytes, false);
        else if (file.isFile() && file.isReadable())
            ShowTipsText(U("通用配置文件内容为空"), false);
        else
            ShowTipsText(U("通用配置文件无法读取，不能烧录"), false);
    }
    // Modes 1 and 2 fill their model lists again on every show as well.
    if (mode == 1)
        InitModelPage();
    else if (mode == 2)
        InitSerialPage();
    else if (mode == 3)
        InitUpdatePage();
    // Sets the burn button for the mode's starting state, before any serial number or model is
    // typed.
    UpdateBurnButton();
}

// Each of the four global workers is waited for and freed, and its global set back to null.
FirmUpgrade::~FirmUpgrade()
{
    // A worker still running holds pointers into this window.
    for (MyThread **g : {&g_pConnectThread, &g_pDisconnectThread, &g_pBurnThread, &g_pBurnSerialThread})
        TakeBack(g);
}

void FirmUpgrade::BuildForm(const QString &title)
{
    BuildPages(title);
    BuildLowerPanel();
    // Must run after both builders: it connects every on_<object>_<signal> slot to the child of
    // that object name, so a renamed widget loses its slot.
    QMetaObject::connectSlotsByName(this);
}

// The title and the stacked pages above the list: the model table, the
// firmware choice, the serial burn and the update file.
void FirmUpgrade::BuildPages(const QString &title)
{
    setObjectName("FirmUpgrade");
    // Fixed size, since every child below is placed by absolute geometry.
    setFixedSize(529, 430);
    setStyleSheet("#FirmUpgrade,#tipsLabel,#tableWidget{\nbackground-color: rgb(224, 255, 220)\n}");

    titleLabel = new QLabel(title, this);
    titleLabel->setObjectName("titleLabel");
    // The form's 531 is wider than the window: the centred title spans the window.
    titleLabel->setGeometry(0, 0, width(), 31);
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setStyleSheet(U("background-color: rgb(197, 217, 241);color: rgb(67, 67, 255);font: bold 14pt "
                                "\"华文中宋\";"));

    mainStackedWidget = new QStackedWidget(this);
    mainStackedWidget->setObjectName("mainStackedWidget");
    mainStackedWidget->setGeometry(0, 30, 523, 121);
    mainStackedWidget->setFrameShape(QFrame::StyledPanel);
    // Page n serves mode n: 0 the table, 1 the model choice, 2 the serial burn, 3 the update file.
    QWidget *pages[4];
    const char *pageNames[4] = {"page_3", "page_4", "page_5", "page_6"};
    for (int i = 0; i < 4; ++i) {
        pages[i] = new QWidget;
        pages[i]->setObjectName(pageNames[i]);
        mainStackedWidget->addWidget(pages[i]);
    }
    // Three rows (firmware, common, private configuration) by five columns (tick, name, current
    // version, path, browse button).
    tableWidget = new QTableWidget(3, 5, pages[0]);
    tableWidget->setObjectName("tableWidget");
    tableWidget->setMinimumHeight(118);
    // The form's 531 is wider than the page inside the stack's frame: the
    // table fills its page, so its right border and last column show.
    auto *tablePage = new QVBoxLayout(pages[0]);
    tablePage->setContentsMargins(0, 0, 0, 0);
    tablePage->addWidget(tableWidget);

    typeComboBox = new QComboBox(pages[1]);
    typeComboBox->setObjectName("typeComboBox");
    typeComboBox->setEditable(true);
    typeComboBox->setGeometry(117, 50, 281, 22);
    PlacedLabel(pages[1], "label", U("型号选择："), 30, 50, 61, 21);
    createMD5Button = new QPushButton(U("生成校验码"), pages[1]);
    createMD5Button->setObjectName("createMD5Button");
    createMD5Button->setGeometry(410, 50, 101, 23);

    serialTypeComboBox = new QComboBox(pages[2]);
    serialTypeComboBox->setObjectName("serialTypeComboBox");
    serialTypeComboBox->setEditable(true);
    serialTypeComboBox->setGeometry(130, 30, 271, 22);
    PlacedLabel(pages[2], "label_3", U("型号选择："), 45, 30, 61, 21);
    PlacedLabel(pages[2], "serialProLabel", U("序列号："), 60, 70, 65, 20);
    serialProLineEdit = new QLineEdit(pages[2]);
    serialProLineEdit->setObjectName("serialProLineEdit");
    serialProLineEdit->setGeometry(130, 70, 181, 20);
    serialProLineEdit->setMinimumWidth(140);
    serialProLineEdit->setAlignment(Qt::AlignCenter);
    serialTipsProLabel = PlacedLabel(pages[2], "serialTipsProLabel", U(kLengthHint), 325, 70, 161, 20);
    serialTipsProLabel->setStyleSheet("color:red;");

    PlacedLabel(pages[3], "label_2", U("文件路径："), 30, 50, 71, 21);
    updatePathLneEdit = new QLineEdit(pages[3]);
    updatePathLneEdit->setObjectName("updatePathLneEdit");
    updatePathLneEdit->setGeometry(100, 50, 301, 25);
    updatePathLneEdit->setMinimumHeight(25);
    selectUpdateButton = new QPushButton(pages[3]);
    selectUpdateButton->setObjectName("selectUpdateButton");
    selectUpdateButton->setGeometry(410, 50, 31, 25);
    selectUpdateButton->setMinimumSize(25, 25);
}

// The serial number row, the message list, the two buttons and the tips line
// with its progress bar in place.
void FirmUpgrade::BuildLowerPanel()
{
    auto *lower = new QWidget(this);
    lower->setObjectName("widget");
    lower->setGeometry(0, 150, 531, 281);
    auto *layoutWidget = new QWidget(lower);
    layoutWidget->setObjectName("layoutWidget");
    layoutWidget->setGeometry(0, 0, 401, 242);
    auto *vl = new QVBoxLayout(layoutWidget);
    vl->setObjectName("verticalLayout_4");
    vl->setContentsMargins(0, 2, 0, 2);

    // The serial row sits above the message list in one vertical layout, so hiding it gives its
    // height to the list.
    serialFrame = new QFrame(layoutWidget);
    serialFrame->setObjectName("serialFrame");
    serialFrame->setFrameShape(QFrame::StyledPanel);
    serialFrame->setMinimumHeight(30);
    auto *hl = new QHBoxLayout(serialFrame);
    hl->setSpacing(5);
    hl->setContentsMargins(9, 4, 9, 4);
    auto *serialLabel = new QLabel(U("序列号："), serialFrame);
    serialLabel->setObjectName("serialLabel");
    serialLabel->setMinimumWidth(65);
    serialLineEdit = new QLineEdit(serialFrame);
    serialLineEdit->setObjectName("serialLineEdit");
    serialLineEdit->setMinimumWidth(140);
    serialLineEdit->setAlignment(Qt::AlignCenter);
    // Fourteen matches the length hint shown beside the field; serialProLineEdit gets the same
    // limit in InitSerialPage.
    serialLineEdit->setMaxLength(14);
    serialTipsLabel = new QLabel(U(kLengthHint), serialFrame);
    serialTipsLabel->setObjectName("serialTipsLabel");
    serialTipsLabel->setStyleSheet("color:red;");
    serialBox = new QCheckBox(serialFrame);
    serialBox->setObjectName("serialBox");
    hl->addWidget(serialLabel);
    hl->addWidget(serialLineEdit);
    hl->addWidget(serialTipsLabel);
    hl->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    hl->addWidget(serialBox);
    vl->addWidget(serialFrame);

    listView = new QListView(layoutWidget);
    listView->setObjectName("listView");
    listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listView->setStyleSheet("background-color: rgb(255, 255, 255);font: 15px;color: rgb(97, 92, 255);");
    vl->addWidget(listView);

    auto *layoutWidget1 = new QWidget(lower);
    layoutWidget1->setObjectName("layoutWidget1");
    layoutWidget1->setGeometry(410, 2, 112, 271);
    auto *bl = new QVBoxLayout(layoutWidget1);
    bl->setSpacing(6);
    bl->setContentsMargins(0, 0, 0, 0);
    connectButton = new QPushButton(U("连接"), layoutWidget1);
    connectButton->setObjectName("connectButton");
    // Checkable: on_connectButton_clicked reads the check state together with the label to choose
    // between connect and disconnect.
    connectButton->setCheckable(true);
    connectButton->setFixedSize(110, 43);
    connectButton->setCursor(Qt::PointingHandCursor);
    connectButton->setStyleSheet(g_strRedBtnStyle);
    burnButton = new QPushButton(U("烧录"), layoutWidget1);
    burnButton->setObjectName("burnButton");
    burnButton->setFixedSize(110, 43);
    burnButton->setCursor(Qt::PointingHandCursor);
    burnButton->setStyleSheet(g_strGreenBtnStyle);
    bl->addWidget(connectButton);
    bl->addWidget(burnButton);
    bl->addStretch();

    // Page 0 shows the tips line and page 1 the progress bar during a burn; SlotStartWritePkg and
    // SlotBurnManage switch between them.
    stackedWidget = new QStackedWidget(lower);
    stackedWidget->setObjectName("stackedWidget");
    stackedWidget->setGeometry(2, 240, 400, 37);
    auto *page = new QWidget;
    page->setObjectName("page");
    auto *pl = new QVBoxLayout(page);
    pl->setContentsMargins(0, 0, 0, 0);
    tipsLabel = new QLabel(page);
    tipsLabel->setObjectName("tipsLabel");
    tipsLabel->setFrameShape(QFrame::StyledPanel);
    tipsLabel->setAlignment(Qt::AlignCenter);
    tipsLabel->setTextFormat(Qt::RichText);
    pl->addWidget(tipsLabel);
    auto *page2 = new QWidget;
    page2->setObjectName("page_2");
    progressBar = new QProgressBar(page2);
    progressBar->setObjectName("progressBar");
    progressBar->setGeometry(3, 10, 391, 23);
    progressBar->setValue(0);
    stackedWidget->addWidget(page);
    stackedWidget->addWidget(page2);
}

void FirmUpgrade::SetUpTable()
{
    static const char *const headers[5] = {"选项", "烧录文件", "当前版本", "地址", "添加"};
    QStringList h;
    for (const char *t : headers)
        h << U(t);
    tableWidget->setHorizontalHeaderLabels(h);
    tableWidget->setVerticalHeaderLabels(QStringList() << "1"
                                                       << "2"
                                                       << "3");
    static const char *const names[3] = {"固件", "公共配置", "私有配置"};
    const QString paths[3] = {m_strAppPath, m_strConfigPath, m_strPrivatePath};
    // Row n's tick sets bit 1 << n in GetBurnType, so the rows must keep this order.
    for (int row = 0; row < 3; ++row) {
        auto *cell = new QWidget;
        auto *cl = new QHBoxLayout(cell);
        cl->setContentsMargins(0, 0, 0, 0);
        // The tick box sits inside a cell widget so it can be centred; GetCellCheckBox finds it
        // again through findChild.
        auto *box = new QCheckBox(cell);
        cl->addWidget(box, 0, Qt::AlignCenter);
        tableWidget->setCellWidget(row, 0, cell);
        // Only the common configuration's tick asks about a serial number.
        if (row == 1)
            connect(box, &QCheckBox::stateChanged, this, &FirmUpgrade::SlotConfigBoxStateChanged);
        auto *name = new QTableWidgetItem(U(names[row]));
        name->setTextAlignment(Qt::AlignCenter);
        tableWidget->setItem(row, 1, name);
        for (int col : {2, 3}) {
            // Column 3 holds the path shown and later read back by PathOfRow; row 0's column 2
            // gets the firmware version after a connect.
            auto *item = new QTableWidgetItem(col == 3 ? paths[row] : QString());
            item->setTextAlignment(Qt::AlignCenter);
            item->setBackground(Qt::white);
            tableWidget->setItem(row, col, item);
        }
        auto *btnCell = new QWidget;
        auto *bl = new QHBoxLayout(btnCell);
        bl->setContentsMargins(0, 0, 0, 0);
        auto *btn = new QPushButton(btnCell);
        btn->setFixedSize(30, 30);
        btn->setStyleSheet(g_strFileBtnStyle);
        bl->addWidget(btn, 0, Qt::AlignCenter);
        tableWidget->setCellWidget(row, 4, btnCell);
        // Each browse button opens the file dialog for its own row.
        void (FirmUpgrade::*slot)() = row == 0   ? &FirmUpgrade::SlotAppBtnClicked
                                      : row == 1 ? &FirmUpgrade::SlotConfigBtnClicked
                                                 : &FirmUpgrade::SlotprivateBtnClicked;
        connect(btn, &QPushButton::clicked, this, slot);
    }
    QHeaderView *hh = tableWidget->horizontalHeader();
    hh->setVisible(true);
    hh->setStyleSheet("QHeaderView::section{background:skyblue;}");
    tableWidget->verticalHeader()->setVisible(false);
    hh->setSectionResizeMode(QHeaderView::Fixed);
    // Column 2 keeps the header's default width; the fixed widths are set first and column 3 then
    // stretches to take what is left.
    const int widths[5] = {50, 100, hh->defaultSectionSize(), 100, 50};
    for (int c = 0; c < 5; ++c)
        tableWidget->setColumnWidth(c, widths[c]);
    hh->setSectionResizeMode(3, QHeaderView::Stretch);
    tableWidget->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
}

// --- remembered folders ----------------------------------------------------------

void FirmUpgrade::ReadBurnFileDir()
{
    const QByteArray path = ConfigFile();
    if (!QFileInfo::exists(QString::fromLocal8Bit(path))) {
        WriteDebugLog(LOG_GUI, "FirmUpgrade::ReadBurnFileDir", LOG_LEVEL_NOTICE, "%s not exits", path.constData());
        return;
    }
    // Each mode reads only its own keys; the other members keep their empty values.
    switch (m_nMode) {
    case 0:
        m_strAppPath = GetConfigString("COMMON/appBurnFileDir", path.constData());
        m_strConfigPath = GetConfigString("COMMON/configBurnFileDir", path.constData());
        m_strPrivatePath = GetConfigString("COMMON/privateBurnFileDir", path.constData());
        break;
    case 1: m_strModelName = GetConfigString("COMMON/burnAppFileName", path.constData()); break;
    case 2: m_strSerialModelName = GetConfigString("COMMON/burnSerialFileName", path.constData()); break;
    case 3: m_strUpdatePath = GetConfigString("COMMON/updateFileDir", path.constData()); break;
    default: break;
    }
    // Model folders live in the app folder beside the executable unless a root is already set.
    if (m_strModelRoot.isEmpty())
        m_strModelRoot = FromLocal8(g_szExeDir) + "/app";
    WriteDebugLog(LOG_GUI, "FirmUpgrade::ReadBurnFileDir", LOG_LEVEL_DETAIL, "firmBurnFileDir:%s",
                  m_strModelRoot.toLocal8Bit().constData());
}

void FirmUpgrade::SaveBurnFileDir()
{
    const QByteArray path = ConfigFile();
    if (!QFileInfo::exists(QString::fromLocal8Bit(path))) {
        WriteDebugLog(LOG_GUI, "FirmUpgrade::SaveBurnFileDir", LOG_LEVEL_NOTICE, "%s not exits", path.constData());
        return;
    }
    // The configuration folder's hide setting is switched to 0 for the writes and back to 1
    // afterwards.
    ConfigDirHideSet(g_szConfigPath, 0);
    switch (m_nMode) {
    case 0:
        ChangeConfigInfo("COMMON/appBurnFileDir", m_strAppPath, path.constData());
        ChangeConfigInfo("COMMON/configBurnFileDir", m_strConfigPath, path.constData());
        ChangeConfigInfo("COMMON/privateBurnFileDir", m_strPrivatePath, path.constData());
        break;
    case 1: ChangeConfigInfo("COMMON/burnAppFileName", m_strModelName, path.constData()); break;
    case 2: ChangeConfigInfo("COMMON/burnSerialFileName", m_strSerialModelName, path.constData()); break;
    case 3: ChangeConfigInfo("COMMON/updateFileDir", m_strUpdatePath, path.constData()); break;
    default: break;
    }
    ConfigDirHideSet(g_szConfigPath, 1);
}

// --- pages ---------------------------------------------------------------------

QStringList FirmUpgrade::ModelList() const
{
    QStringList list = QDir(m_strModelRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // The appended empty entry lets the combo box show no model; ChooseModel treats it as nothing
    // chosen.
    list.append(QString());
    return list;
}

void FirmUpgrade::InitModelPage()
{
    // Cleared with signals blocked so that emptying the list does not run ChooseModel; the final
    // setCurrentIndex below decides which model is chosen.
    typeComboBox->blockSignals(true);
    typeComboBox->clear();
    typeComboBox->blockSignals(false);
    const QStringList list = ModelList();
    typeComboBox->addItems(list);
    // The old completer is scheduled for deletion because every show builds a new one.
    if (QCompleter *old = typeComboBox->completer())
        old->deleteLater();
    typeComboBox->setCompleter(new QCompleter(list, typeComboBox));
    connectButton->hide();
    // No remembered model, or one no longer in the list, leaves nothing selected.
    typeComboBox->setCurrentIndex(m_strModelName.isEmpty() ? -1 : typeComboBox->findText(m_strModelName));
    createMD5Button->setVisible(g_nNeedCreateMD5 == 1);
}

void FirmUpgrade::InitSerialPage()
{
    // Signals stay blocked while the list is filled and set to -1, so the reference lookup runs
    // only for the final selection.
    serialTypeComboBox->blockSignals(true);
    serialTypeComboBox->clear();
    const QStringList list = ModelList();
    serialTypeComboBox->addItems(list);
    serialTypeComboBox->setCurrentIndex(-1);
    serialTypeComboBox->blockSignals(false);
    if (QCompleter *old = serialTypeComboBox->completer())
        old->deleteLater();
    serialTypeComboBox->setCompleter(new QCompleter(list, serialTypeComboBox));
    // UniqueConnection because this runs on every show; the typed number goes through the same
    // check as mode 0's field.
    connect(serialProLineEdit, &QLineEdit::textChanged, this, &FirmUpgrade::on_serialLineEdit_textChanged,
            Qt::UniqueConnection);
    serialProLineEdit->setMaxLength(14);
    connectButton->hide();
    // A remembered model not in the list gives -1, no change and no lookup.
    serialTypeComboBox->setCurrentIndex(serialTypeComboBox->findText(m_strSerialModelName));
}

void FirmUpgrade::InitUpdatePage()
{
    selectUpdateButton->setStyleSheet(g_strFileBtnStyle);
    connectButton->hide();
    updatePathLneEdit->setText(m_strUpdatePath);
}

void FirmUpgrade::showEvent(QShowEvent *event)
{
    // Each show starts on the tips page and, in modes 1 and 2, reads the model folders again.
    stackedWidget->setCurrentIndex(0);
    if (m_nMode == 1)
        InitModelPage();
    else if (m_nMode == 2)
        InitSerialPage();
    QWidget::showEvent(event);
}

// --- messages ------------------------------------------------------------------

void FirmUpgrade::ClearMessages()
{
    m_messages.clear();
    m_model->setStringList(m_messages);
}

void FirmUpgrade::ShowTipsText(const QString &text, bool success)
{
    tipsLabel->setText(success ? GetHtmlGreenText(text) : GetHtmlRedText(text));
    // Newest message first in the list; the tips line shows only the latest one, green or red.
    m_messages.prepend(text);
    m_model->setStringList(m_messages);
}

void FirmUpgrade::ShowBoardInfoList(const BOARDINFO &info, bool hotkeyCoords)
{
    WriteDebugLog(LOG_GUI, "FirmUpgrade::ShowBoardInfoList", LOG_LEVEL_TRACE, "boardInfo.nExtraGenParmNum:%d",
                  info.nExtraGenParmNum);
    // The listing replaces every message shown.
    m_messages = BoardInfoListing(info, hotkeyCoords);
    m_model->setStringList(m_messages);
}

void FirmUpgrade::ClearSerialInput()
{
    serialLineEdit->clear();
    serialProLineEdit->clear();
    serialTipsLabel->setText(U(kLengthHint));
    serialTipsProLabel->setText(U(kLengthHint));
}

void FirmUpgrade::ResetDialog()
{
    ClearMessages();
    ClearSerialInput();
    // Gives the connect button its unconnected label back and enables the window.
    SlotEnbleBtnCon();
    connectButton->setChecked(false);
}

// --- closing -------------------------------------------------------------------

void FirmUpgrade::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FirmUpgrade::closeEvent(QCloseEvent *event)
{
    // Closing restarts the device scan: never while a worker talks to the
    // board's bootloader.
    if (m_busy) {
        // Ignored while a worker runs; m_busy is cleared by the status slot that takes the worker
        // back.
        event->ignore();
        ShowTipsText(U("正在操作，请等待完成后再关闭"), false);
        return;
    }
    // Each mode's current choice is stored in its member, then saved to the remembered file.
    switch (m_nMode) {
    case 0:
        m_strAppPath = PathOfRow(0);
        m_strConfigPath = PathOfRow(1);
        m_strPrivatePath = PathOfRow(2);
        break;
    case 1: m_strModelName = typeComboBox->currentText(); break;
    case 2: m_strSerialModelName = serialTypeComboBox->currentText(); break;
    case 3:
        // An empty update field does not overwrite the remembered path.
        if (!updatePathLneEdit->text().isEmpty())
            m_strUpdatePath = updatePathLneEdit->text();
        break;
    default: break;
    }
    SaveBurnFileDir();
    for (QTimer *t : {m_progressTimer, m_burnTimer, m_connectTimer, m_disconnectTimer})
        t->stop();
    event->accept();
    g_gui_bToolDlgOpen = 0;
    // The device scan and the socket thread restart only when the program is set to connect.
    if (g_nNeedConnect == 1) {
        DeviceScan_Start();
        WriteDebugLog(LOG_GUI, "FirmUpgrade::closeEvent", LOG_LEVEL_DETAIL, "DeviceScan Start OK");
        StartSocketThread();
        WriteDebugLog(LOG_GUI, "FirmUpgrade::closeEvent", LOG_LEVEL_DETAIL, "StartSocketThread OK");
        g_gui_nIsScanning = 1;
    }
}

// --- file choice ----------------------------------------------------------------

QString FirmUpgrade::PathOfRow(int row) const
{
    const QTableWidgetItem *item = tableWidget->item(row, 3);
    return item ? item->text() : QString();
}

QByteArray FirmUpgrade::ReadFileData(const QString &path)
{
    // Empty bytes for an empty path, a file that will not open and an empty file alike.
    if (path.isEmpty())
        return QByteArray();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

void FirmUpgrade::SetBurnPath(int row, const QString &path)
{
    // Mode 3 has no table: the path goes to the update field.
    if (m_nMode == 3) {
        m_strUpdatePath = path;
        updatePathLneEdit->setText(path);
        return;
    }
    QString *member = row == 0 ? &m_strAppPath : row == 1 ? &m_strConfigPath : &m_strPrivatePath;
    *member = path;
    if (QTableWidgetItem *item = tableWidget->item(row, 3))
        item->setText(path);
    // A new common file is parsed and listed at once, so the serial reference follows it and the
    // serial row becomes usable.
    if (row == 1) {
        ClearMessages();
        ParseCommon(ReadFileData(path), true);
        serialFrame->setEnabled(true);
    }
}

void FirmUpgrade::OpenFileFor(int row)
{
    const QString current = m_nMode == 3 ? m_strUpdatePath : PathOfRow(row);
    const int slash = current.lastIndexOf('/');
    // Example: "C:/fw/app.bin" starts the dialog in "C:/fw"; a path with no slash, or only a
    // leading one, starts in the dialog's default folder.
    const QString start = slash > 0 ? current.left(slash) : QString();
    const QString chosen = QFileDialog::getOpenFileName(this, "Open File", start);
    // A cancelled dialog returns empty and changes nothing.
    if (!chosen.isEmpty())
        SetBurnPath(row, chosen);
}

void FirmUpgrade::SlotAppBtnClicked()
{
    OpenFileFor(0);
}

void FirmUpgrade::SlotConfigBtnClicked()
{
    OpenFileFor(1);
}

void FirmUpgrade::SlotprivateBtnClicked()
{
    OpenFileFor(2);
}

void FirmUpgrade::on_selectUpdateButton_clicked()
{
    OpenFileFor(3);
}

// --- parsing ---------------------------------------------------------------------

bool FirmUpgrade::ParseCommon(const QByteArray &bytes, bool list)
{
    QString refused;
    // The record is filled as far as the file went even on failure, so the listing shows what was
    // read.
    const int rc = ReadBoardConfigBytes(bytes, &m_stBurnRecord, &refused);
    if (list)
        ShowBoardInfoList(m_stBurnRecord.board, true);
    if (rc == BURN_FILE_OK)
        return true;
    if (rc == BURN_FILE_OUT_OF_RANGE)
        ShowTipsText(U("通用配置文件的 %1 超出范围，不能烧录").arg(refused), false);
    else
        ShowTipsText(rc == BURN_FILE_INCOMPLETE ? U("通用配置文件缺少必需的项，不能烧录")
                                                : U("通用配置文件无法读取，不能烧录"),
                     false);
    return false;
}

bool FirmUpgrade::ParsePrivate(const QByteArray &bytes)
{
    int line = 0;
    // The package limit depends on the burn protocol, so the same file may pass under one protocol
    // and be refused under the other.
    const int rc = ReadPrivateConfigBytes(bytes, PrivatePackageLimit(m_nBurnProtocol), &m_stSpecialRecord, &line);
    if (rc == BURN_FILE_OK)
        return true;
    if (rc == BURN_FILE_TOO_MANY)
        ShowTipsText(U("私有配置文件第%1行超出可烧录的包数").arg(line), false);
    else
        ShowTipsText(U("私有配置文件第%1行有误").arg(line), false);
    return false;
}

// --- model choice (mode 1) -------------------------------------------------------

bool FirmUpgrade::ChooseModel(const QString &model)
{
    // Every piece of the previous model's state is cleared first, so a failed choice leaves
    // nothing of it to burn.
    ClearMessages();
    tipsLabel->clear();
    m_strAppPath.clear();
    m_strConfigPath.clear();
    m_strPrivatePath.clear();
    m_firmware.clear();
    m_configBytes.clear();
    m_privBytes.clear();
    m_modelOk = false;
    if (model.isEmpty()) {
        UpdateBurnButton();
        return false;
    }
    // Every problem the folder check finds is listed, not only the first.
    const ModelFolderFiles files = ClassifyModelFolder(m_strModelRoot, model);
    for (const QString &e : files.errors)
        ShowTipsText(e, false);
    m_strAppPath = files.app;
    m_strConfigPath = files.config;
    m_strPrivatePath = files.priv;
    WriteDebugLog(LOG_GUI, "FirmUpgrade::on_typeComboBox_currentIndexChanged", LOG_LEVEL_TRACE,
                  "appFileDir:\"%s\" configFileDir:\"%s\" privateFileDir:\"%s\"",
                  m_strAppPath.toLocal8Bit().constData(), m_strConfigPath.toLocal8Bit().constData(),
                  m_strPrivatePath.toLocal8Bit().constData());
    // Generating a digest needs all three files present.
    createMD5Button->setEnabled(files.complete());
    if (files.complete()) {
        // Each file is read once: what is checked, digested and parsed is
        // what is burned.
        m_firmware = ReadFileData(m_strAppPath);
        m_configBytes = ReadFileData(m_strConfigPath);
        m_privBytes = ReadFileData(m_strPrivatePath);
        // Checked in order; the first empty file is reported and the model stays unusable.
        if (m_firmware.isEmpty())
            ShowTipsText(U("固件文件内容为空"), false);
        else if (m_configBytes.isEmpty())
            ShowTipsText(U("通用配置文件内容为空"), false);
        else if (m_privBytes.isEmpty())
            ShowTipsText(U("私有配置文件内容为空"), false);
        else
            m_modelOk = ParseCommon(m_configBytes, true) && ParsePrivate(m_privBytes);
    }
    UpdateBurnButton();
    return m_modelOk;
}

void FirmUpgrade::on_typeComboBox_currentIndexChanged(const QString &arg1)
{
    if (m_nMode == 1)
        ChooseModel(arg1);
}

void FirmUpgrade::on_createMD5Button_clicked()
{
    const QString model = typeComboBox->currentText();
    // The model is chosen again so the digest covers the files as they are now.
    ChooseModel(model);
    if (m_strAppPath.isEmpty() || m_strConfigPath.isEmpty() || m_strPrivatePath.isEmpty())
        return;
    createMD5Button->setEnabled(true);
    // Written over any digest file already in the model folder.
    QFile f(m_strModelRoot + "/" + model + "/MD5Code.txt");
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    f.write(BurnFilesDigest(m_firmware, m_configBytes, m_privBytes).toLatin1());
    f.close();
    ShowTipsText(U("校验码已生成！"), true);
}

// --- serial numbers ----------------------------------------------------------------

void FirmUpgrade::SlotConfigBoxStateChanged(int state)
{
    // Only a tick answered yes shows the serial row; unticking or answering no hides it.
    if (state == Qt::Checked) {
        using tavimo::platform::MessageBoxService;
        const int answer =
            tavimo::platform::messageBoxes().show(MessageBoxService::Question, U("提问"), U("是否需要序列号？"),
                                                  MessageBoxService::Yes | MessageBoxService::No);
        if (answer == MessageBoxService::Yes) {
            serialFrame->show();
            serialBox->setChecked(true);
            // The row is usable only once a common file is known, since the reference comes from
            // it.
            serialFrame->setEnabled(!m_strConfigPath.isEmpty());
            UpdateBurnButton();
            return;
        }
    }
    serialFrame->hide();
    UpdateBurnButton();
}

void FirmUpgrade::on_serialBox_clicked(bool checked)
{
    // Unticking hides the row; showing it again goes through the common configuration's box.
    if (!checked)
        serialFrame->hide();
    UpdateBurnButton();
}

void FirmUpgrade::on_serialTypeComboBox_currentIndexChanged(const QString &arg1)
{
    tipsLabel->clear();
    serialProLineEdit->clear();
    m_strRefSerial.clear();
    if (arg1.isEmpty()) {
        UpdateBurnButton();
        return;
    }
    // Exactly one file whose name starts with "com" must be in the model folder; none or several
    // leave the reference empty, and the burn is then refused.
    const QStringList com = QDir(m_strModelRoot + "/" + arg1).entryList(QStringList() << "com*", QDir::Files);
    if (com.size() != 1) {
        ShowTipsText(U("通用配置文件不存在"), false);
    } else {
        const QByteArray bytes = ReadFileData(m_strModelRoot + "/" + arg1 + "/" + com.first());
        if (bytes.isEmpty())
            ShowTipsText(U("通用配置文件内容为空"), false);
        else
            m_strRefSerial = ReferenceSerialFromCommon(bytes);
    }
    serialProLineEdit->setFocus();
    UpdateBurnButton();
}

void FirmUpgrade::on_serialLineEdit_textChanged(const QString &arg1)
{
    QString reference;
    QLabel *hint = nullptr;
    if (m_nMode == 0) {
        // The rule compares the first eight typed characters with the whole
        // reference: a full serial number as reference could never match.
        reference = FieldText(m_stBurnRecord.general.SN, sizeof m_stBurnRecord.general.SN).left(8);
        hint = serialTipsLabel;
    } else if (m_nMode == 2) {
        // In mode 2 nothing is checked until a model is chosen, and the burn button stays off.
        if (serialTypeComboBox->currentText().isEmpty()) {
            if (!arg1.isEmpty())
                ShowTipsText(U("请先选择型号"), false);
            m_bSerialOK = false;
            UpdateBurnButton();
            return;
        }
        reference = m_strRefSerial;
        hint = serialTipsProLabel;
    } else {
        // Modes 1 and 3 have no serial number; text changes there are ignored.
        return;
    }
    WriteDebugLog(LOG_GUI, "FirmUpgrade::on_serialLineEdit_textChanged", LOG_LEVEL_TRACE, "sn:\"%s\"",
                  reference.toLocal8Bit().constData());
    // The verdict colours the hint and decides whether the burn button may come on.
    const SerialVerdict v = CheckSerialText(arg1, reference);
    hint->setStyleSheet(v.ok ? "color:green" : "color:red");
    hint->setText(v.hint);
    m_bSerialOK = v.ok;
    UpdateBurnButton();
}

bool FirmUpgrade::SerialRequired() const
{
    // Mode 2 always needs a valid serial number.
    if (m_nMode == 2)
        return true;
    if (m_nMode != 0 || serialFrame->isHidden() || !serialBox->isChecked())
        return false;
    // In mode 0 a number is needed only with the row shown, its box ticked and the common
    // configuration ticked, since the number goes into that record.
    const QCheckBox *row1 = GetCellCheckBox(1, 0);
    return row1 && row1->isChecked();
}

void FirmUpgrade::UpdateBurnButton()
{
    bool on = true;
    // Example: in mode 1 with no model the button is on, so a press says a model must be chosen;
    // with a model it follows whether that model's files passed.
    if (SerialRequired())
        on = m_bSerialOK;
    else if (m_nMode == 1)
        on = m_modelOk || typeComboBox->currentText().isEmpty();
    burnButton->setEnabled(on);
}

// --- burn button ------------------------------------------------------------------

QCheckBox *FirmUpgrade::GetCellCheckBox(int row, int column) const
{
    QWidget *cell = tableWidget->cellWidget(row, column);
    return cell ? cell->findChild<QCheckBox *>() : nullptr;
}

int FirmUpgrade::GetBurnType() const
{
    int type = 0;
    for (int row = 0; row < 3; ++row) {
        const QCheckBox *b = GetCellCheckBox(row, 0);
        // Example: firmware and private configuration ticked give 1 | 4 = 5.
        if (b && b->isChecked())
            type |= 1 << row;
    }
    return type;
}

bool FirmUpgrade::CheckBurnPaths(int burnType)
{
    // Checked in this order and the first failure reported; empty configuration files are refused
    // later, by their parse.
    if ((burnType & BURN_TYPE_APP) && m_strAppPath.isEmpty()) {
        ShowTipsText(U("固件的路径为空"), false);
        return false;
    }
    if ((burnType & BURN_TYPE_APP) && m_firmware.isEmpty()) {
        ShowTipsText(U("固件文件的内容为空"), false);
        return false;
    }
    if ((burnType & BURN_TYPE_GENERAL) && m_strConfigPath.isEmpty()) {
        ShowTipsText(U("公共配置文件的路径为空"), false);
        return false;
    }
    if ((burnType & BURN_TYPE_SPECIAL) && m_strPrivatePath.isEmpty()) {
        ShowTipsText(U("私有配置文件的路径为空"), false);
        return false;
    }
    return true;
}

bool FirmUpgrade::LoadFreeChoice(int burnType)
{
    // Paths are taken from the table as shown at the moment of the press.
    m_strAppPath = PathOfRow(0);
    m_strConfigPath = PathOfRow(1);
    m_strPrivatePath = PathOfRow(2);
    // The firmware is read whenever a path is set, ticked or not; CheckBurnPaths refuses it empty
    // only when it is ticked.
    if (!m_strAppPath.isEmpty())
        m_firmware = ReadFileData(m_strAppPath);
    if (!CheckBurnPaths(burnType))
        return false;
    // Only what is burned must be sound; each ticked file is read once.
    if ((burnType & BURN_TYPE_GENERAL) && !ParseCommon(ReadFileData(m_strConfigPath), false))
        return false;
    if ((burnType & BURN_TYPE_SPECIAL) && !ParsePrivate(ReadFileData(m_strPrivatePath)))
        return false;
    return true;
}

void FirmUpgrade::on_burnButton_clicked()
{
    ClearMessages();
    WriteDebugLog(LOG_GUI, "FirmUpgrade::on_burnButton_clicked", LOG_LEVEL_TRACE, "currentPage:\"%d\"", m_nMode);
    switch (m_nMode) {
    case 0: {
        const int burnType = GetBurnType();
        if (burnType == 0) {
            ShowTipsText(U("请先选择烧录项！"), false);
            return;
        }
        // First the typed text against the rule here, then, after the files are read, whether it
        // fits the record.
        if (SerialRequired() && !m_bSerialOK) {
            ShowTipsText(U("序列号不正确"), false);
            return;
        }
        // Must come before the serial number is put in, because parsing the common file clears the
        // record.
        if (!LoadFreeChoice(burnType))
            return;
        if (SerialRequired()) {
            // Both generations get the typed number: the first burns the
            // board information, the second the general configuration.
            if (!PutSerialIntoRecord(&m_stBurnRecord, serialLineEdit->text())) {
                ShowTipsText(U("序列号不正确"), false);
                return;
            }
        }
        StartBurnThread(burnType);
        return;
    }
    case 1: {
        const QString model = typeComboBox->currentText();
        if (model.isEmpty()) {
            ShowTipsText(U("请先选择型号"), false);
            return;
        }
        // The files are read again at burn time, so the bytes checked against the digest are the
        // bytes burned.
        if (!ChooseModel(model))
            return;
        WriteDebugLog(LOG_GUI, "FirmUpgrade::on_burnButton_clicked", LOG_LEVEL_TRACE,
                      "appFileDir111:%s configFileDir111:%s privateFileDir111:%s",
                      m_strAppPath.toLocal8Bit().constData(), m_strConfigPath.toLocal8Bit().constData(),
                      m_strPrivatePath.toLocal8Bit().constData());
        const QByteArray md5 = ReadFileData(m_strModelRoot + "/" + model + "/MD5Code.txt");
        // A missing digest file reads as empty bytes and goes to MD5CodeMatches like any other.
        if (!MD5CodeMatches(md5, BurnFilesDigest(m_firmware, m_configBytes, m_privBytes))) {
            ShowTipsText(U("校验码不正确，不能烧录"), false);
            return;
        }
        StartBurnThread(BURN_TYPE_APP | BURN_TYPE_GENERAL | BURN_TYPE_SPECIAL);
        return;
    }
    case 2:
        // Checked in order: model chosen, reference read from its common file, then the typed
        // number.
        if (serialTypeComboBox->currentText().isEmpty())
            ShowTipsText(U("请先选择型号"), false);
        else if (m_strRefSerial.isEmpty())
            ShowTipsText(U("通用配置文件不存在"), false);
        else if (!m_bSerialOK)
            ShowTipsText(U("序列号不正确"), false);
        else
            StartBurnSerialThread(serialProLineEdit->text());
        return;
    case 3: {
        const QString path = updatePathLneEdit->text();
        if (path.isEmpty()) {
            ShowTipsText(U("请先选择文件路径"), false);
            return;
        }
        // Only the firmware bit is set, so no record is burned.
        m_firmware = ReadFileData(path);
        if (m_firmware.isEmpty()) {
            ShowTipsText(U("固件文件内容为空"), false);
            return;
        }
        StartBurnThread(BURN_TYPE_APP);
        return;
    }
    default: return;
    }
}

// --- workers ---------------------------------------------------------------------

void FirmUpgrade::StartWorker(MyThread *worker, MyThread **global, QTimer *statusTimer)
{
    // A worker of the same kind left from an earlier run is taken back first.
    TakeBack(global);
    *global = worker;
    // Set before the thread starts, so a close during the start is refused too.
    m_busy = true;
    // The first poll comes 100 ms later, and each poll returns at once while the status is still
    // -1.
    statusTimer->start(100);
    worker->start(QThread::InheritPriority);
}

void FirmUpgrade::TakeBack(MyThread **global)
{
    if (!*global)
        return;
    (*global)->wait();
    // wait blocks the window until run returns; the status slots call this only after the status
    // became final.
    delete *global;
    *global = nullptr;
}

// The lock-out is measured on the program's clock, which the tests replace,
// and looked at every few milliseconds: a timer of its own length would not
// follow that clock.
void FirmUpgrade::EndLockout(int ms, AfterLockout then)
{
    m_afterLockout = then;
    // A wait shorter than a look only lets the current event end.
    m_lockoutEnd = GetTickMs() + (ms > kLockoutCheckMs ? ms : 0);
    // Example: 8000 gives an end 8000 ms away looked at every 50 ms; 1 gives an end of now, acted
    // on at the first look after 1 ms.
    m_enableTimer->start(qMin(ms, kLockoutCheckMs));
}

int64_t FirmUpgrade::LockoutLeftMs() const
{
    // No lock-out running means nothing is left of it.
    if (!m_enableTimer->isActive())
        return 0;
    return qMax<int64_t>(0, m_lockoutEnd - GetTickMs());
}

void FirmUpgrade::CheckLockout()
{
    if (GetTickMs() < m_lockoutEnd)
        return;
    // The pending action is cleared before it runs, so the action may start a new lock-out.
    m_enableTimer->stop();
    const AfterLockout then = m_afterLockout;
    m_afterLockout = AfterLockout::None;
    switch (then) {
    case AfterLockout::Connect: SlotEnbleBtnCon(); break;
    case AfterLockout::Disconnect: SlotEnbleBtnDisCon(); break;
    case AfterLockout::Burn: SlotEnbleBtnBurn(); break;
    case AfterLockout::None: break;
    }
}

void FirmUpgrade::PrepareBurn()
{
    ShowTipsText(U("正在准备烧录..."), true);
    // The whole window is disabled until the result; the lock-out or the status slot enables it
    // again.
    setEnabled(false);
    connectButton->setStyleSheet(g_strGrayBtnStyle);
}

void FirmUpgrade::StartBurnThread(int burnType)
{
    PrepareBurn();
    // The worker takes its own copies of the firmware and both records, so the window may change
    // them while the burn runs.
    StartWorker(new MyThread(MyThread::Burn, m_nBurnProtocol, m_firmware, m_stBurnRecord, m_stSpecialRecord, burnType),
                &g_pBurnThread, m_burnTimer);
}

void FirmUpgrade::StartBurnSerialThread(const QString &serial)
{
    PrepareBurn();
    StartWorker(new MyThread(MyThread::BurnSerial, m_nBurnProtocol, serial), &g_pBurnSerialThread, m_serialTimer);
}

void FirmUpgrade::on_connectButton_clicked()
{
    ClearMessages();
    const bool checked = connectButton->isChecked();
    // A click toggles the check state first: checked with the unconnected label starts a connect,
    // unchecked with the connected label starts a disconnect, and any other pairing does nothing.
    if (checked && connectButton->text() == U("连接")) {
        setEnabled(false);
        connectButton->setStyleSheet(g_strGrayBtnStyle);
        ShowTipsText(U("正在连接..."), true);
        // The worker writes into both buffers and the status slot reads them after success and
        // failure alike, so they are zeroed first.
        std::memset(&m_stConnectInfo, 0, sizeof m_stConnectInfo);
        std::memset(m_acFirmwareVersion, 0, sizeof m_acFirmwareVersion);
        StartWorker(new MyThread(MyThread::Connect, m_nBurnProtocol, m_acFirmwareVersion, &m_stConnectInfo),
                    &g_pConnectThread, m_connectTimer);
    } else if (!checked && connectButton->text() == U("断开")) {
        setEnabled(false);
        connectButton->setStyleSheet(g_strGrayBtnStyle);
        ShowTipsText(U("正在断开..."), true);
        StartWorker(new MyThread(MyThread::Disconnect, m_nBurnProtocol), &g_pDisconnectThread, m_disconnectTimer);
    }
}

void FirmUpgrade::SlotConnectStatus()
{
    const int status = FW_GetConnectStatus();
    // -1 means the worker has not finished; the next poll looks again.
    if (status == -1)
        return;
    m_connectTimer->stop();
    TakeBack(&g_pConnectThread);
    m_busy = false;
    if (status == 0) {
        ShowTipsText(U("连接成功!"), true);
        // A terminator is forced before the buffer is read as text, whatever the worker wrote.
        m_acFirmwareVersion[sizeof m_acFirmwareVersion - 1] = 0;
        if (QTableWidgetItem *item = tableWidget->item(0, 2))
            item->setText(QString::fromLocal8Bit(m_acFirmwareVersion));
        SlotEnbleBtnDisCon();
    } else {
        const QString name = BurnStatusName(status);
        // A code without a name gives a general return-error message instead.
        ShowTipsText(name.isEmpty() ? U("返回异常！") : U("连接失败,ERROR:%1").arg(name), false);
        // Unchecked again so the next click tries a connect; the unconnected label comes back
        // after the lock-out.
        connectButton->setChecked(false);
        EndLockout(kLockoutMs, AfterLockout::Connect);
    }
    // Listed after either result; it may hold only the zeros set before the connect.
    ShowBoardInfoList(m_stConnectInfo, false);
}

void FirmUpgrade::SlotDisConnectStatus()
{
    const int status = FW_GetDisconnectStatus();
    if (status == -1)
        return;
    m_disconnectTimer->stop();
    TakeBack(&g_pDisconnectThread);
    m_busy = false;
    if (status == 0) {
        ShowTipsText(U("断开成功！"), true);
        // The button was already unchecked by the click; it gets the unconnected label only once
        // the lock-out ends.
        EndLockout(kLockoutMs, AfterLockout::Connect);
        return;
    }
    // Checked again so a second click tries the disconnect again.
    connectButton->setChecked(true);
    const QString name = BurnStatusName(status);
    ShowTipsText(name.isEmpty() ? U("返回异常！") : U("断开失败,ERROR:%1").arg(name), false);
    EndLockout(kLockoutMs, AfterLockout::Disconnect);
}

void FirmUpgrade::SlotStartWritePkg(int nTotalPkgNum)
{
    WriteDebugLog(LOG_GUI, "FirmUpgrade::SlotStartWritePkg", LOG_LEVEL_TRACE,
                  "int the SlotStartWritePkg nTotalPkgNum:%d", nTotalPkgNum);
    // A negative total gives an empty range.
    progressBar->setRange(0, qMax(0, nTotalPkgNum));
    progressBar->setValue(0);
    stackedWidget->setCurrentIndex(1);
    ShowTipsText(U("正在烧录..."), false);
    // Polled every 50 ms until the bar reaches its maximum or the result arrives.
    if (!m_progressTimer->isActive())
        m_progressTimer->start(50);
}

void FirmUpgrade::SlotChangedProBarValue()
{
    const int n = FW_GetBurnedPkgNum();
    // -1 means no count is available yet.
    if (n != -1 && n != progressBar->value())
        progressBar->setValue(n);
}

void FirmUpgrade::on_progressBar_valueChanged(int value)
{
    // Polling stops once every package is counted.
    if (value == progressBar->maximum())
        m_progressTimer->stop();
}

void FirmUpgrade::SlotBurnManage()
{
    const int status = FW_GetBurnStatus();
    WriteDebugLog(LOG_GUI, "FirmUpgrade::SlotBurnManage", LOG_LEVEL_TRACE, "in the SLotBurnManage:%d", status);
    if (status == -1)
        return;
    m_burnTimer->stop();
    TakeBack(&g_pBurnThread);
    // The worker's start of the packages is a queued call that a busy event
    // loop may still hold behind this timer's: delivered after the result, it
    // would show the progress page and "burning" again over it.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    // The last packages' count is shown before the result.
    SlotChangedProBarValue();
    // Stopped here as well, for a burn that ended before every package was counted.
    m_progressTimer->stop();
    m_busy = false;
    if (status == 0) {
        ShowTipsText(U("烧录成功！"), true);
    } else {
        const QString name = BurnStatusName(status);
        if (name.isEmpty())
            WriteDebugLog(LOG_GUI, "FirmUpgrade::SlotBurnManage", LOG_LEVEL_NOTICE, "isRet %d", status);
        ShowTipsText(name.isEmpty() ? U("返回异常！") : U("烧录失败,ERROR:%1").arg(name), false);
    }
    // Mode 0 waits the full lock-out and then returns the connect button to its unconnected,
    // unchecked state; mode 1 does the same at the first look after 1 ms; other modes only enable
    // the window.
    if (m_nMode == 0)
        EndLockout(kLockoutMs, AfterLockout::Burn);
    else if (m_nMode == 1)
        EndLockout(1, AfterLockout::Burn);
    else
        setEnabled(true);
    stackedWidget->setCurrentIndex(0);
    // Both serial fields and their hints are reset after every burn, so the next burn needs a
    // newly typed number.
    ClearSerialInput();
}

void FirmUpgrade::SlotBurnSerialStatus()
{
    // The serial burn reports through the same burn status as a full burn.
    const int status = FW_GetBurnStatus();
    if (status == -1)
        return;
    m_serialTimer->stop();
    TakeBack(&g_pBurnSerialThread);
    m_busy = false;
    if (status == 0) {
        ShowTipsText(U("烧录成功"), true);
    } else {
        const QString name = BurnStatusName(status);
        if (name.isEmpty())
            WriteDebugLog(LOG_GUI, "FirmUpgrade::SlotBurnSerialStatus", LOG_LEVEL_NOTICE, "isRet %d", status);
        ShowTipsText(name.isEmpty() ? U("返回异常！") : U("烧录失败,ERROR:%1").arg(name), false);
    }
    // No lock-out here: the window comes back at once, with focus in the serial field for the next
    // number.
    setEnabled(true);
    serialProLineEdit->clear();
    serialProLineEdit->setFocus();
}

void FirmUpgrade::SlotEnbleBtnCon()
{
    connectButton->setText(U("连接"));
    connectButton->setStyleSheet(g_strRedBtnStyle);
    // The whole window is enabled after the unconnected label and red style are set.
    setEnabled(true);
}

void FirmUpgrade::SlotEnbleBtnDisCon()
{
    connectButton->setText(U("断开"));
    connectButton->setStyleSheet(g_strGreenBtnStyle);
    setEnabled(true);
}

void FirmUpgrade::SlotEnbleBtnBurn()
{
    // After a burn the connect button shows the unconnected label and is unchecked, so the next
    // click starts a connect.
    SlotEnbleBtnCon();
    connectButton->setChecked(false);
}
