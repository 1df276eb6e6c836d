/*
 * Packet-loss dialog flow: DealWithStart checks the count and starts three timers. The one-second
 * refresh timer shows the dongle's counters, the single-shot test timer calls EndTest after
 * PktLossTestTimeMs, and a 1 ms timer runs StartTest once DealWithStart has returned. Quit, close
 * and destruction go through StopTest, which stops the timers and waits for a running dongle test.
 * closeEvent then gives back the saved connection count and restarts the scan when it is needed.
 */
#include "tools/pkt_loss_test.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegExpValidator>
#include <QTimer>
#include <QVBoxLayout>

#include "app/gui_globals.h"
#include "boardcomm/device_scan.h"
#include "boardcomm/wireless_packages.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/lang_text.h"
#include "foundation/misc_helpers.h"
#include "touch/socket_server.h"

namespace {

constexpr int kTitleId = 540;
constexpr int kCountId = 541;
constexpr int kStartId = 542;
constexpr int kResultId = 543;
constexpr int kTooManyId = 544;
constexpr int kQuitId = 10;

} // namespace

// For example, 255 packages give 255*8 + 5000 = 7040 ms.
int PktLossTestTimeMs(int count)
{
    return count * 8 + 5000;
}

QString PktLossRateText(int received, int needed)
{
    // Returns an error line instead of dividing by zero.
    if (needed == 0)
        return QStringLiteral("Error!The packet num need is 0");
    // More received than asked for is shown as 100%. Otherwise 200 of 255 gives "200/255 =
    // 78.431373%".
    if (received > needed)
        return QString::asprintf("%d/%d = 100%%", received, needed);
    return QString::asprintf("%d/%d = %f%%", received, needed, received * 100.0 / needed);
}

PktLossTestDlg::PktLossTestDlg(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(GetLangStr(kTitleId));
    setWindowFlags(Qt::WindowCloseButtonHint);
    setFixedSize(300, 215);
    // The timers have no parent, so the destructor deletes them itself.
    m_refreshTimer = new QTimer();
    m_testTimer = new QTimer();
    m_testTimer->setSingleShot(true);
    m_startTestTimer = new QTimer();
    m_startTestTimer->setSingleShot(true);
    connect(m_refreshTimer, &QTimer::timeout, this, &PktLossTestDlg::UpdatePktLossRate);
    connect(m_testTimer, &QTimer::timeout, this, &PktLossTestDlg::EndTest);
    connect(m_startTestTimer, &QTimer::timeout, this, &PktLossTestDlg::StartTest);

    auto *countLabel = new QLabel(GetLangStr(kCountId), this);
    m_lePktNum = new QLineEdit(QStringLiteral("255"), this);
    m_lePktNum->setFixedWidth(50);
    // Accepts only digits with at least one non-zero digit, so "0" is refused but "007" passes.
    // Length is not limited, so DealWithStart still checks toInt and the range.
    m_validator = new QRegExpValidator(QRegExp(QStringLiteral("^[0-9]*[1-9][0-9]*$"), Qt::CaseSensitive), this);
    m_lePktNum->setValidator(m_validator);
    auto *resultLabel = new QLabel(GetLangStr(kResultId), this);
    m_result = new QLabel(this);
    m_result->setTextFormat(Qt::RichText);
    m_startBtn = new QPushButton(GetLangStr(kStartId), this);
    m_startBtn->setFixedHeight(30);
    m_startBtn->setMinimumWidth(100);
    // Stays disabled until a caller enables it through SetStartBtnEnabled.
    m_startBtn->setEnabled(false);
    m_quitBtn = new QPushButton(GetLangStr(kQuitId), this);
    m_quitBtn->setFixedHeight(30);
    m_quitBtn->setMinimumWidth(100);
    // With autoDefault off, Enter in the count field presses neither button.
    m_startBtn->setAutoDefault(false);
    m_quitBtn->setAutoDefault(false);

    auto *countRow = new QHBoxLayout;
    countRow->addWidget(countLabel);
    countRow->addWidget(m_lePktNum);
    countRow->addStretch();
    auto *resultRow = new QHBoxLayout;
    resultRow->addWidget(resultLabel);
    resultRow->addWidget(m_result, 1);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(m_startBtn);
    buttonRow->addStretch();
    buttonRow->addWidget(m_quitBtn);
    auto *column = new QVBoxLayout(this);
    column->addLayout(countRow);
    column->addLayout(resultRow);
    column->addLayout(buttonRow);

    connect(m_startBtn, &QPushButton::clicked, this, &PktLossTestDlg::DealWithStart);
    connect(m_quitBtn, &QPushButton::clicked, this, &PktLossTestDlg::DealWithQuit);
}

PktLossTestDlg::~PktLossTestDlg()
{
    // A running dongle test is stopped and waited for before the timers are deleted.
    if (m_nIsTesting == 1)
        StopTest("PktLossTestDlg::~PktLossTestDlg");
    delete m_refreshTimer;
    delete m_testTimer;
    delete m_startTestTimer;
}

void PktLossTestDlg::SetStartBtnEnabled(bool enabled)
{
    m_startBtn->setEnabled(enabled);
}

void PktLossTestDlg::SetSavedConnectNum(int count)
{
    m_nSavedConnectNum = count;
}

void PktLossTestDlg::DealWithStart()
{
    const char *fn = "PktLossTestDlg::DealWithStart";
    const QString text = m_lePktNum->text();
    m_result->clear();
    // The validator lets an empty text stand, so emptiness is checked here.
    if (text.isEmpty()) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "Error!!PktNum Empty!!");
        m_result->setText(QStringLiteral("Error!Packet Num is Empty!!"));
        return;
    }
    bool ok = false;
    const int count = text.toInt(&ok, 10);
    // toInt fails on numbers beyond int, such as "99999999999".
    if (!ok) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "lePktNum->text() to Int error!!");
        return;
    }
    m_nTotalPktNum = count;
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "m_nTotalPktNum == %d", m_nTotalPktNum);
    // The request carries the count in one byte.
    if (m_nTotalPktNum > PKT_LOSS_MAX_COUNT || m_nTotalPktNum < 1) {
        m_result->setText(GetHtmlRedText(GetLangStr(kTooManyId)));
        return;
    }
    // Only EndTest enables the button again; StopTest does not.
    m_startBtn->setEnabled(false);
    m_nIsTesting = 1;
    m_refreshTimer->start(1000);
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "refreshTimer->start(1000)");
    const int total = PktLossTestTimeMs(m_nTotalPktNum);
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "nTotalTime == %d ms", total);
    m_testTimer->start(total);
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "start testTimer !!");
    // Deferred by 1 ms so the dongle call happens from the event loop, after this slot returns.
    m_startTestTimer->start(1);
}

void PktLossTestDlg::StartTest()
{
    const char *fn = "PktLossTestDlg::StartTest";
    // The single-shot timer is already inactive when it has fired; this covers a direct call.
    if (m_startTestTimer->isActive()) {
        m_startTestTimer->stop();
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "stop startTestTimer !!");
    }
    if (DongleDataPkgTest_Start(m_nTotalPktNum) != 0) {
        // On failure, only the flag and the text change. The refresh and test timers keep running,
        // so EndTest still comes and re-enables Start.
        m_nIsTesting = 0;
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "  PkgTest_Start error!!");
        m_result->setText(QStringLiteral("Test start error!!"));
    }
}

void PktLossTestDlg::UpdatePktLossRate()
{
    const char *fn = "PktLossTestDlg::UpdatePktLossRate";
    // Start at -1 so the text shows -1 if the status call writes neither counter.
    int received = -1, needed = -1;
    DongleDataPkgTest_Status(&received, &needed);
    // Only logs; PktLossRateText then shows the zero-count error.
    if (needed == 0)
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "nNeedNum==0, will return!!");
    m_result->setText(PktLossRateText(received, needed));
}

void PktLossTestDlg::EndTest()
{
    const char *fn = "PktLossTestDlg::EndTest";
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "testTimer timeout , EndTest!!PktLoss");
    m_testTimer->stop();
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "testTimer stop!!");
    if (m_refreshTimer->isActive()) {
        m_refreshTimer->stop();
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "refreshTimer stop!!");
    }
    // The normal end after the timeout: the test is told to stop without the wait StopTest uses.
    DongleDataPkgTest_Stop();
    m_nIsTesting = 0;
    m_startBtn->setEnabled(true);
}

void PktLossTestDlg::StopTest(const char *fn)
{
    if (m_startTestTimer->isActive()) {
        m_startTestTimer->stop();
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "stop startTestTimer !!");
    }
    if (m_refreshTimer->isActive()) {
        m_refreshTimer->stop();
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "refreshTimer stop!!");
    }
    if (m_testTimer->isActive()) {
        m_testTimer->stop();
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "testTimer stop!!");
    }
    if (m_nIsTesting == 1) {
        // Waits at most PKT_LOSS_STOP_WAIT_MS. The flag is cleared even if the test did not end in
        // time.
        if (!DongleDataPkgTest_StopAndWait(PKT_LOSS_STOP_WAIT_MS))
            WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "  the package test did not end in %d ms",
                          PKT_LOSS_STOP_WAIT_MS);
        m_nIsTesting = 0;
    }
}

void PktLossTestDlg::DealWithQuit()
{
    StopTest("PktLossTestDlg::DealWithQuit");
    close();
}

void PktLossTestDlg::closeEvent(QCloseEvent *event)
{
    const char *fn = "PktLossTestDlg::closeEvent";
    // Accepted at once, so the dialog closes whatever the cleanup below does.
    event->accept();
    // The scan opens serial ports: the dongle's must be closed by the test
    // first, whichever way the dialog goes.
    StopTest(fn);
    m_startBtn->setEnabled(false);
    g_gui_bToolDlgOpen = 0;
    // The count is given back once; -1 keeps a later close from writing it again.
    if (m_nSavedConnectNum >= 0) {
        g_nTotalConnectNum = m_nSavedConnectNum;
        m_nSavedConnectNum = -1;
    }
    // Restarts the scan and server only when connecting is wanted and no scan is marked as
    // running, then marks one.
    if (g_nNeedConnect == 1 && g_gui_nIsScanning.load() != 1) {
        DeviceScan_Start();
        StartSocketThread();
        g_gui_nIsScanning = 1;
    }
}

void PktLossTestDlg::keyPressEvent(QKeyEvent *event)
{
    // Escape clears the open-tool flag and closes, which runs closeEvent.
    if (event->key() == Qt::Key_Escape) {
        g_gui_bToolDlgOpen = 0;
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
