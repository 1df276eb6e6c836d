/*
 * Builds a pairing dialog whose rows list first the boards the dongle has bound and then the
 * unbound boards it hears, each row with a selector and an editable description, and applies the
 * checked states through g_cWireless. Search, Bind and the rebuild after a bind run from
 * single-shot timers, so the status text is painted before the dongle work starts; the buttons
 * stay disabled until EnableButtons runs again. BuildRows and RemoveRows rebuild the rows, the row
 * vectors and the button group together, so indexes into m_rowButtons and m_rowEdits follow the
 * dongle's bound-then-unbound order. Every way of closing leads to EndPairing, which acts once per
 * showing.
 */
#include "settings/set_wireless_dlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

#include "app/gui_globals.h"
#include "app/start_stop.h"
#include "boardcomm/device_scan.h"
#include "boardcomm/wireless_dongle.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/lang_text.h"
#include "foundation/misc_helpers.h"
#include "platform/message_box.h"
#include "tools/dongle_signal_test.h"
#include "touch/socket_server.h"

namespace {

// Shorthand for the language text of an id.
QString T(int id)
{
    return GetLangStr(id);
}

// "%02X " per address byte, then ", " and the description.
QString RowText(const NODEINFO &node)
{
    QString text;
    // Goes over every byte of the node's address array, so the row text grows with the array's
    // size.
    for (unsigned char b : node.aucIEEE)
        text += QString::asprintf("%02X ", b);
    // The description is decoded with the local 8-bit codec, the same codec whose toLocal8Bit form
    // is sent when a description is bound.
    return text + QStringLiteral(", ") + QString::fromLocal8Bit(node.szNodeName);
}

void Warn(int textId)
{
    // All warnings share the title text 671; only the message id varies.
    tavimo::platform::messageBoxes().show(tavimo::platform::MessageBoxService::Warning, T(671), T(textId));
}

} // namespace

SetWirelessDlg::SetWirelessDlg(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(T(515));
    // The group box holds the row layouts that BuildRows fills and RemoveRows empties.
    m_groupBox = new QGroupBox(this);
    m_rowsLayout = new QVBoxLayout(m_groupBox);
    m_searchBtn = new QPushButton(T(516), this);
    m_bindBtn = new QPushButton(T(517), this);
    m_signalBtn = new QPushButton(T(673), this);
    m_closeBtn = new QPushButton(T(10), this);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {m_searchBtn, m_bindBtn, m_signalBtn, m_closeBtn}) {
        b->setFixedHeight(30);
        // autoDefault is off, so Enter in a description edit does not press one of these buttons.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    connect(m_searchBtn, &QPushButton::clicked, this, &SetWirelessDlg::StartSearchAgainTimer);
    connect(m_bindBtn, &QPushButton::clicked, this, &SetWirelessDlg::StartBindTimer);
    connect(m_signalBtn, &QPushButton::clicked, this, &SetWirelessDlg::DealWithDongleSignal);
    connect(m_closeBtn, &QPushButton::clicked, this, &SetWirelessDlg::DealWithQuit);
    auto *status = new QStatusBar(this);
    status->setFixedHeight(30);
    status->setSizeGripEnabled(false);
    m_statusLabel = new QLabel(status);
    m_statusLabel->setTextFormat(Qt::RichText);
    status->addWidget(m_statusLabel, 1);
    auto *box = new QVBoxLayout(this);
    box->addWidget(m_groupBox, 1);
    box->addLayout(buttons);
    box->addWidget(status);

    // Makes each timer single-shot and owned by the dialog, so one click gives one run of its
    // slot.
    auto single = [this](QTimer *&t, void (SetWirelessDlg::*slot)()) {
        t = new QTimer(this);
        t->setSingleShot(true);
        connect(t, &QTimer::timeout, this, slot);
    };
    single(m_searchTimer, &SetWirelessDlg::DealWithSearchAgain);
    single(m_bindTimer, &SetWirelessDlg::DealWithBind);
    single(m_refreshTimer, &SetWirelessDlg::UpdateNodeList);
    single(m_removeTimer, &SetWirelessDlg::DealWithRemoveBrd);
    // The three action buttons start disabled; ShowInitialNodeInfo or UpdateNodeList enables them
    // once the rows are built.
    m_searchBtn->setEnabled(false);
    m_bindBtn->setEnabled(false);
    m_signalBtn->setEnabled(false);
    setWindowFlags(Qt::WindowCloseButtonHint);
    setFixedSize(500, 500);
}

SetWirelessDlg::~SetWirelessDlg()
{
    // m_signalTest guards a parentless window, so the window is deleted here only if it still
    // exists.
    if (m_signalTest)
        delete m_signalTest.data();
}

void SetWirelessDlg::ShowInitialNodeInfo()
{
    // Clears the end flag, so closing this showing ends pairing again.
    m_bEnded = false;
    BuildRows();
    EnableButtons();
}

void SetWirelessDlg::UpdateNodeList()
{
    // Has the dongle refresh its node tables before the rows are rebuilt from them.
    g_cWireless.RefreshAllNodes(0);
    BuildRows();
    m_statusLabel->clear();
    EnableButtons();
}

void SetWirelessDlg::BuildRows()
{
    const char *fn = "SetWirelessDlg::BuildRows";
    RemoveRows();
    const int act = g_cWireless.m_nTotalActNodes.load();
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "ActNodes Num == %d", act);
    // An out-of-range count leaves no rows, because RemoveRows already reset the counts to zero,
    // so EnableButtons then keeps Bind disabled.
    if (act < 0 || act > kMaxActive) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "ActNodes Num invalid");
        return;
    }
    const int unact = g_cWireless.m_nTotalUnactNodes.load();
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "UnactNodes Num == %d", unact);
    if (unact < 0 || unact > kMaxInactive) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "UnactNodes Num invalid");
        return;
    }
    // The newer module binds several boards: every row can be checked.
    const bool several = g_cWireless.m_nProtocol.load() == 1;
    // The older protocol gets an exclusive group, so checking one radio button unchecks the
    // others; otherwise m_group stays null after RemoveRows and the check boxes are independent.
    if (!several) {
        m_group = new QButtonGroup(this);
        m_group->setExclusive(true);
    }
    m_nActNum = act;
    m_nUnactNum = unact;
    m_nTotalNum = act + unact;
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "Total Board Node Num == %d", m_nTotalNum);
    for (int r = 0; r < m_nTotalNum; ++r) {
        // A row r below act is bound node r, and any later row is unbound node r - act; with 2
        // bound and 3 unbound, for example, row 3 is unbound node 1.
        const bool active = r < act;
        NODEINFO node{};
        if (active)
            g_cWireless.GetActNode(r, &node);
        else
            g_cWireless.GetUnactNode(r - act, &node);
        // Forces a terminator at DONGLE_NAME_LEN before the name is read as a C string.
        node.szNodeName[DONGLE_NAME_LEN] = '\0';
        const QString text = RowText(node);
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, active ? "bind board %d: %s" : "unbind board %d: %s",
                      active ? r : r - act, text.toLocal8Bit().constData());
        QAbstractButton *button = several ? static_cast<QAbstractButton *>(new QCheckBox(text, m_groupBox))
                                          : static_cast<QAbstractButton *>(new QRadioButton(text, m_groupBox));
        if (m_group)
            m_group->addButton(button);
        // Bound boards start checked; in an exclusive group each setChecked(true) unchecks the row
        // before it, so when several boards are bound as radio rows, only the last stays checked.
        button->setChecked(active);
        auto *edit = new QLineEdit(QString::fromLocal8Bit(node.szNodeName), m_groupBox);
        edit->setFixedWidth(134);
        // A typed description is limited to 20 characters.
        edit->setMaxLength(20);
        // Only a checked row can edit its description; DealWithBrdSelectChange keeps this in step.
        edit->setEnabled(active);
        // Connected after setChecked, so the initial states do not call the slot.
        connect(button, &QAbstractButton::toggled, this, &SetWirelessDlg::DealWithBrdSelectChange);
        auto *row = new QHBoxLayout;
        row->addWidget(button);
        row->addStretch();
        row->addWidget(edit);
        m_rowsLayout->addLayout(row);
        // The row vectors are kept in row order, bound boards first.
        m_rowButtons.push_back(button);
        m_rowEdits.push_back(edit);
    }
    // The trailing stretch keeps the rows packed at the top; RemoveRows takes it out along with
    // the row layouts.
    m_rowsLayout->addStretch();
}

void SetWirelessDlg::RemoveRows()
{
    // Takes every item out of the rows layout and, for row layouts, deletes their inner items too;
    // this frees the layout items but not the widgets.
    while (QLayoutItem *item = m_rowsLayout->takeAt(0)) {
        if (QLayout *l = item->layout())
            while (QLayoutItem *inner = l->takeAt(0))
                delete inner;
        delete item;
    }
    // The widgets are deleted through the vectors, which hold every row's button and edit.
    qDeleteAll(m_rowButtons);
    qDeleteAll(m_rowEdits);
    m_rowButtons.clear();
    m_rowEdits.clear();
    // The group goes with the rows; BuildRows makes a new one only for the older protocol.
    delete m_group;
    m_group = nullptr;
    m_nActNum = m_nUnactNum = m_nTotalNum = 0;
}

void SetWirelessDlg::EnableButtons()
{
    // Bind needs at least one row; Search and Signal are always offered.
    m_bindBtn->setEnabled(m_nTotalNum >= 1);
    m_searchBtn->setEnabled(true);
    m_signalBtn->setEnabled(true);
}

void SetWirelessDlg::DealWithSearchAgain()
{
    RemoveRows();
    UpdateNodeList();
}

void SetWirelessDlg::StartSearchAgainTimer()
{
    m_statusLabel->clear();
    m_statusLabel->setText(GetHtmlGreenText(T(525)));
    // repaint draws the status at once, before the timer's slot runs.
    m_statusLabel->repaint();
    // The 100 ms single shot first returns to the event loop, so the text and the disabled buttons
    // show before the search.
    m_searchTimer->start(100);
    m_searchBtn->setEnabled(false);
    m_bindBtn->setEnabled(false);
    m_signalBtn->setEnabled(false);
}

void SetWirelessDlg::StartBindTimer()
{
    m_statusLabel->clear();
    m_statusLabel->setText(GetHtmlGreenText(T(521)));
    m_statusLabel->repaint();
    m_bindTimer->start(100);
    m_searchBtn->setEnabled(false);
    m_bindBtn->setEnabled(false);
    m_signalBtn->setEnabled(false);
}

// Reports a failed bind or unbind of a row in red, clears that row's description and re-enables
// the buttons; the description is read for the log before it is cleared.
void SetWirelessDlg::BindFailed(int row, const char *what)
{
    m_statusLabel->setText(GetHtmlRedText(T(124)));
    const QByteArray desc = m_rowEdits[row]->text().toLocal8Bit();
    m_rowEdits[row]->clear();
    EnableButtons();
    WriteDebugLog(LOG_GUI, "SetWirelessDlg::DealWithBind", LOG_LEVEL_NOTICE, "%s board:%d, %s error!!", what, row,
                  desc.constData());
}

void SetWirelessDlg::DealWithBind()
{
    const char *fn = "SetWirelessDlg::DealWithBind";
    // Counts the checked rows over both the bound and the unbound boards.
    int selected = 0;
    for (QAbstractButton *b : m_rowButtons)
        selected += b->isChecked() ? 1 : 0;
    // With nothing checked and nothing bound there is nothing to do, so a warning is shown; with
    // bound boards and nothing checked, the passes below unbind them all.
    if (selected == 0 && m_nActNum == 0) {
        m_statusLabel->clear();
        Warn(534);
        EnableButtons();
        return;
    }
    // More than one checked row is refused only on protocol 0; protocol 1 binds several boards.
    if (selected > 1) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "The num of board to be bined > 1");
        if (g_cWireless.m_nProtocol.load() == 0) {
            Warn(533);
            EnableButtons();
            return;
        }
    }
    // The first pass unbinds each bound board whose row is unchecked; the first failure ends the
    // bind, and the unbinds before it stay done.
    for (int i = 0; i < m_nActNum; ++i) {
        if (m_rowButtons[i]->isChecked())
            continue;
        if (g_cWireless.UnbindNode(i) != 1) {
            BindFailed(i, "unbind");
            return;
        }
    }
    // The second pass rebinds a still-checked bound board only when its typed description differs
    // from the stored one.
    for (int i = 0; i < m_nActNum; ++i) {
        if (!m_rowButtons[i]->isChecked())
            continue;
        NODEINFO node{};
        g_cWireless.GetActNode(i, &node);
        node.szNodeName[DONGLE_NAME_LEN] = '\0';
        const QString old = QString::fromLocal8Bit(node.szNodeName);
        const QString now = m_rowEdits[i]->text();
        if (now != old) {
            WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "rebind Board:%d ! For the Desc has changed from %s to %s", i,
                          old.toLocal8Bit().constData(), now.toLocal8Bit().constData());
            g_cWireless.BindNode(0, i, now.toLocal8Bit().constData());
        }
    }
    // The third pass binds each checked unbound row by its index among the unbound nodes; with 5
    // bound, for example, row 6 is unbound node 1.
    for (int r = m_nActNum; r < m_nTotalNum; ++r) {
        if (!m_rowButtons[r]->isChecked())
            continue;
        const QByteArray desc = m_rowEdits[r]->text().toLocal8Bit();
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "will bind boad[%d] Description Text == %s", r, desc.constData());
        // Any return other than 1 counts as failure, as for UnbindNode.
        if (g_cWireless.BindNode(1, r - m_nActNum, desc.constData()) != 1) {
            BindFailed(r, "bind");
            return;
        }
    }
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "Bind process OK!!");
    m_statusLabel->clear();
    m_statusLabel->setText(GetHtmlGreenText(T(123)));
    // After one second, DealWithRemoveBrd removes the rows and has them rebuilt from refreshed
    // tables.
    m_removeTimer->start(1000);
}

void SetWirelessDlg::DealWithRemoveBrd()
{
    m_statusLabel->setText(GetHtmlGreenText(T(525)));
    RemoveRows();
    // The 1 ms single shot lets the emptied dialog and its status repaint before UpdateNodeList
    // refreshes the tables.
    m_refreshTimer->start(1);
}

void SetWirelessDlg::DealWithBrdSelectChange(bool)
{
    // Re-reads every row, not just the toggled one, because in an exclusive group one toggle also
    // unchecks another row.
    for (int r = 0; r < m_rowButtons.size(); ++r)
        m_rowEdits[r]->setEnabled(m_rowButtons[r]->isChecked());
}

void SetWirelessDlg::DealWithDongleSignal()
{
    // Deletes any previous test window before making a new one; the QPointer is null if that
    // window is already gone.
    if (m_signalTest)
        delete m_signalTest.data();
    m_signalTest = new DongleSignalTest(nullptr);
    m_signalTest->SetReturnTo(this);
    // This dialog stays hidden while the test window is shown.
    hide();
    m_signalTest->show();
    const int rc = g_cWireless.DongleSignalDetech_Start();
    // A non-zero start code is logged and shown in red in the test window.
    if (rc != 0) {
        WriteDebugLog(LOG_GUI, "SetWirelessDlg::DealWithDongleSignal", LOG_LEVEL_NOTICE,
                      "   DongleSignalDetech_Start Error! Error Number:%d", rc);
        m_signalTest->SetStatusLabelText(GetHtmlRedText(T(546)));
    } else {
        WriteDebugLog(LOG_GUI, "SetWirelessDlg::DealWithDongleSignal", LOG_LEVEL_DETAIL,
                      "  DongleSignalDetech_Start OK");
    }
}

void SetWirelessDlg::DealWithQuit()
{
    close();
}

void SetWirelessDlg::EndPairing()
{
    // m_bEnded makes the hand-back run once, because close and reject can both reach it during one
    // closing.
    if (m_bEnded)
        return;
    m_bEnded = true;
    // Ends the dongle session and clears the open-tool flag before any scan restarts.
    g_cWireless.QuitSet();
    g_gui_bToolDlgOpen = 0;
    WriteDebugLog(LOG_GUI, "SetWirelessDlg::closeEvent", LOG_LEVEL_DETAIL,
                  "  begin to scan and connect board!! g_nTotalConnectNum = %d", g_nTotalConnectNum.load());
    // The scan and the socket thread restart only when g_nNeedConnect is 1, and g_gui_nIsScanning
    // then marks the scan as running.
    if (g_nNeedConnect == 1) {
        DeviceScan_Start();
        StartSocketThread();
        g_gui_nIsScanning = 1;
    }
}

void SetWirelessDlg::closeEvent(QCloseEvent *event)
{
    event->accept();
    EndPairing();
}

void SetWirelessDlg::reject()
{
    // Esc and the dialog's own rejection end pairing as a close does.
    EndPairing();
    QDialog::reject();
}

void SetWirelessDlg::keyPressEvent(QKeyEvent *event)
{
    // Esc is routed through close(), which reaches closeEvent and so EndPairing.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}
