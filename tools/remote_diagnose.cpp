/*
 * Remote diagnosis flow: the Start click checks the three fields and arms a 1 ms timer. That
 * timer's slot, DealWithStart, drops all boards, raises the log level to 7 and restarts the scan,
 * then runs a 40 s diagnose timer and a one-second progress timer. When the diagnose timer fires,
 * DealWithStop packs the logs and mails them with a subject and body built from the fields, driver
 * version, OS and about data, then restores the log level and shows the outcome. Closing the
 * dialog stops the timers and restores the level. MainWindow::RemoteDiagnoseDialog opens the
 * dialog through g_remoteDiagnose.
 */
#include "tools/remote_diagnose.h"

#include <QCloseEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cstring>

#include "app/gui_globals.h"
#include "app/main_window.h"
#include "app/tool_opener.h"
#include "boardcomm/device_scan.h"
#include "foundation/about_info.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/driver_version.h"
#include "foundation/lang_text.h"
#include "foundation/platform_services.h"
#include "tools/diagnosis_mail.h"
#include "touch/pub_board.h"
#include "touch/socket_server.h"

namespace {

constexpr int kTitleId = 593;
constexpr int kFieldIds[3] = {594, 595, 596};
constexpr int kStartId = 597;
constexpr int kStartedId = 598;
constexpr int kEmptyId = 599;
constexpr int kSentId = 600;
constexpr int kPackageAtId = 906;
constexpr int kCloseId = 10;

// A QPointer becomes null when the dialog is destroyed, so its holder can tell whether a dialog
// still exists.
QPointer<RemoteDiagnose> g_remoteDiagnose;

QString Red(const QString &s)
{
    // The text is escaped, so user or translated text cannot add markup to the rich-text status
    // label.
    return QStringLiteral("<font color='red'>") + s.toHtmlEscaped() + QStringLiteral("</font>");
}

QString Green(const QString &s)
{
    return QStringLiteral("<font color='green'>") + s.toHtmlEscaped() + QStringLiteral("</font>");
}

std::string Field(const char *text, size_t cap)
{
    // Copies up to the first NUL or cap bytes, so a full fixed buffer without a terminator is not
    // read past its end.
    return std::string(text, strnlen(text, cap));
}

} // namespace

RemoteDiagnose::RemoteDiagnose(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(GetLangStr(kTitleId));
    auto *col = new QVBoxLayout(this);
    // The three fields accept 100, 100 and 300 characters.
    const int maxLen[3] = {100, 100, 300};
    for (int i = 0; i < 3; ++i) {
        auto *row = new QHBoxLayout;
        auto *label = new QLabel(GetLangStr(kFieldIds[i]), this);
        label->setFixedWidth(200);
        m_edit[i] = new QLineEdit(this);
        m_edit[i]->setFixedWidth(350);
        m_edit[i]->setMaxLength(maxLen[i]);
        row->addWidget(label);
        row->addWidget(m_edit[i]);
        row->addStretch();
        col->addLayout(row);
    }
    m_start = new QPushButton(GetLangStr(kStartId), this);
    m_start->setFixedSize(150, 40);
    auto *closeBtn = new QPushButton(GetLangStr(kCloseId), this);
    closeBtn->setFixedSize(150, 40);
    connect(m_start, &QPushButton::clicked, this, &RemoteDiagnose::DealWithStartDiagnose);
    connect(closeBtn, &QPushButton::clicked, this, &QDialog::close);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_start);
    buttons->addStretch();
    buttons->addWidget(closeBtn);
    col->addLayout(buttons);
    auto *bar = new QStatusBar(this);
    // A long error wraps instead of running past the window's edge.
    bar->setMinimumHeight(30);
    bar->setSizeGripEnabled(false);
    m_status = new QLabel(this);
    m_status->setTextFormat(Qt::RichText);
    m_status->setWordWrap(true);
    bar->addWidget(m_status, 1);
    col->addWidget(bar);
    m_progress = new QProgressBar(this);
    // 40000 ms / 1000 gives a bar from 0 to 40, one step per progress tick.
    m_progress->setRange(0, m_nDiagnoseTime / 1000);
    m_progress->hide();
    col->addWidget(m_progress);
    m_start->setFocus();

    // These timers have no parent, so the destructor deletes them.
    m_pStartTimer = new QTimer;
    m_pStartTimer->setSingleShot(true);
    connect(m_pStartTimer, &QTimer::timeout, this, &RemoteDiagnose::DealWithStart);
    m_pDiagnoseTimer = new QTimer;
    m_pDiagnoseTimer->setSingleShot(true);
    connect(m_pDiagnoseTimer, &QTimer::timeout, this, &RemoteDiagnose::DealWithStop);
    m_pClearTimer = new QTimer;
    m_pClearTimer->setSingleShot(true);
    connect(m_pClearTimer, &QTimer::timeout, this, &RemoteDiagnose::ClearStatusText);
    m_pProgressTimer = new QTimer;
    connect(m_pProgressTimer, &QTimer::timeout, this, &RemoteDiagnose::UpdateProgress);

    setWindowFlags(Qt::WindowCloseButtonHint);
    setFixedSize(650, 350);
}

RemoteDiagnose::~RemoteDiagnose()
{
    delete m_pStartTimer;
    delete m_pDiagnoseTimer;
    delete m_pClearTimer;
    delete m_pProgressTimer;
}

void RemoteDiagnose::DealWithStartDiagnose()
{
    for (int i = 0; i < 3; ++i) {
        // Only the first empty field is reported, as its label text followed by the empty message.
        if (m_edit[i]->text().isEmpty()) {
            m_status->setText(Red(GetLangStr(kFieldIds[i]) + GetLangStr(kEmptyId)));
            return;
        }
    }
    m_strInput1 = m_edit[0]->text();
    m_strInput2 = m_edit[1]->text();
    m_strInput3 = m_edit[2]->text();
    m_status->setText(Green(GetLangStr(kStartedId)));
    // Deferred by 1 ms so this click returns before the boards are dropped and the scan restarts.
    m_pStartTimer->start(1);
    m_start->setEnabled(false);
}

void RemoteDiagnose::DealWithStart()
{
    m_progress->show();
    DisconnectAllBrd();
    // Saved only while nothing is saved (-1), so a second start cannot record 7 as the configured
    // level.
    if (m_savedDebugLevel < 0)
        m_savedDebugLevel = g_nDebugLevel.load();
    g_nDebugLevel = 7;
    PubInit();
    m_pDiagnoseTimer->start(m_nDiagnoseTime);
    m_pProgressTimer->start(1000);
    DeviceScan_Start();
    StartSocketThread();
    g_gui_nIsScanning = 1;
}

void RemoteDiagnose::UpdateProgress()
{
    // Capped at the bar's maximum of 40.
    if (m_nProgress < m_nDiagnoseTime / 1000)
        ++m_nProgress;
    m_progress->setValue(m_nProgress);
}

void RemoteDiagnose::RestoreDebugLevel()
{
    // Resetting to -1 makes a second call do nothing, so closeEvent after DealWithStop keeps the
    // restored level.
    if (m_savedDebugLevel >= 0)
        g_nDebugLevel = m_savedDebugLevel;
    m_savedDebugLevel = -1;
}

void RemoteDiagnose::DealWithStop()
{
    const char *fn = "RemoteDiagnose::DealWithStop";
    // Logging is set to 0 before the log files are closed and packed.
    g_nDebugLevel = 0;
    CloseLogFiles();
    const int code = MakeLogPackage();
    m_strSubject.clear();
    m_strBody.clear();
    m_strAttachment.clear();
    char ver[16] = {0};
    GetDriverVersion(ver);
    // Subject example: fields "Room1" and "Unit7" with version "2.1" give "Room1_Unit7_3.2.1".
    m_strSubject = m_strInput1 + QStringLiteral("_") + m_strInput2 + QStringLiteral("_3.") + QString::fromLatin1(ver);
    m_strAttachment = QString::fromLocal8Bit(g_szLogPackageDir) + QStringLiteral("/debug.zip");
    m_strBody = m_strInput3 + QStringLiteral("\nOS Information: ") + g_strOSVersion +
                QStringLiteral("\nabout.dat content: ") + GetAboutData() + QStringLiteral("\n") + m_strAttachment +
                (QFile::exists(m_strAttachment) ? QStringLiteral("   exists") : QStringLiteral("   not exists"));
    // A packing failure is reported in the body, and the mail is still sent.
    if (code != 0)
        m_strBody += QStringLiteral("\nMakeLogPackage error!ErrorNo: ") + QString::number(code);
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "subject:%s, body:%s, attachment:%s",
                  m_strSubject.toLocal8Bit().constData(), m_strBody.toLocal8Bit().constData(),
                  m_strAttachment.toLocal8Bit().constData());
    const int rc = SendMail(m_strSubject, m_strBody, m_strAttachment);
    // The diagnosis is over: the log filter is the configured one again.
    RestoreDebugLevel();
    // Used only in the log lines below.
    const std::string to = Field(g_szDiagEmail, sizeof g_szDiagEmail);
    // Where the package is, so it can be sent by other means.
    const QString where =
        code == 0 ? QStringLiteral("<br>") + (GetLangStr(kPackageAtId) + m_strAttachment).toHtmlEscaped() : QString();
    if (rc == 0) {
        m_status->setText(Green(GetLangStr(kSentId)) + where);
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "mail to %s sent", to.c_str());
    } else {
        // A failed send shows MailResultText's text for the code, escaped, as a red heading.
        m_status->setText(QStringLiteral("<h3><font color='red'>") + MailResultText(rc).toHtmlEscaped() +
                          QStringLiteral("</font></h3>") + where);
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "mail to %s failed (%d)", to.c_str(), rc);
    }
}

// The recipient, sender, server and password come from the fixed config buffers, each cut at its
// NUL by Field.
int RemoteDiagnose::SendMail(const QString &subject, const QString &body, const QString &attachment)
{
    DiagnosisMail mail;
    mail.to = Field(g_szDiagEmail, sizeof g_szDiagEmail);
    mail.from = Field(g_szDiagSendEmail, sizeof g_szDiagSendEmail);
    mail.server = Field(g_szDiagMailServer, sizeof g_szDiagMailServer);
    mail.password = Field(g_szDiagSendPwd, sizeof g_szDiagSendPwd);
    mail.subject = subject;
    mail.body = body;
    mail.attachment = attachment.toLocal8Bit().toStdString();
    return SendDiagnosisMail(mail);
}

void RemoteDiagnose::ClearStatusText()
{
    m_status->clear();
}

void RemoteDiagnose::closeEvent(QCloseEvent *event)
{
    event->accept();
    // Stopping the diagnose timer keeps DealWithStop from packing and mailing after the dialog is
    // closed.
    if (m_pDiagnoseTimer->isActive())
        m_pDiagnoseTimer->stop();
    m_pProgressTimer->stop();
    RestoreDebugLevel();
    // Clears the flag the open path in RemoteDiagnoseDialog sets.
    g_gui_nIsRemoteDiagnose = 0;
    g_gui_bToolDlgOpen = 0;
}

void RemoteDiagnose::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        g_gui_bToolDlgOpen = 0;
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

void MainWindow::RemoteDiagnoseDialog()
{
    // Arguments, in order: the holder, log function name and message, a maker of a parentless
    // dialog, a lambda setting g_gui_nIsRemoteDiagnose, and a lambda that does nothing.
    OpenTool(
        g_remoteDiagnose, "MainWindow::RemoteDiagnoseDialog", "remoteDiagnose == NULL",
        [] { return new RemoteDiagnose(nullptr); }, [](RemoteDiagnose *) { g_gui_nIsRemoteDiagnose = 1; },
        [](RemoteDiagnose *) {});
}
