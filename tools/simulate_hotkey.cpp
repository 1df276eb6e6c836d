/*
 * Builds and runs the simulated-hotkey dialog: two decimal fields for a solution and a key number,
 * Send and Quit buttons and a word-wrapped status line. Send parses both fields, hands the pair to
 * Pub_SimulateKeyPress and shows a green or red result. A single-shot timer then clears the line
 * and both fields after SIMULATE_STATUS_MS. Closing by Quit, Escape or the window's close clears
 * g_gui_bToolDlgOpen.
 */
#include "tools/simulate_hotkey.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "app/gui_globals.h"
#include "foundation/debug_log.h"
#include "foundation/lang_text.h"
#include "foundation/misc_helpers.h"
#include "touch/hotkeys.h"

namespace {

// Text ids looked up with GetLangStr for the button captions, the field labels and the two send
// results.
constexpr int kSendId = 484;
constexpr int kQuitId = 10;
constexpr int kSolutionId = 485;
constexpr int kKeyId = 486;
constexpr int kSentId = 488;
constexpr int kNotSentId = 7403;

} // namespace

bool ParseDecimalField(const QString &text, int *value)
{
    // Base 10 only, so "0x1F" or "abc" fails, as do empty text and numbers beyond the int range.
    // The out value is written only on success and may be null, in which case only the check is
    // made.
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    if (ok && value)
        *value = v;
    return ok;
}

SimulateHotkey::SimulateHotkey(QWidget *parent) : QDialog(parent)
{
    setFixedSize(650, 600);
    m_sendBtn = new QPushButton(GetLangStr(kSendId), this);
    m_sendBtn->setFixedHeight(40);
    m_quitBtn = new QPushButton(GetLangStr(kQuitId), this);
    m_quitBtn->setFixedHeight(40);
    // A Return in a field would otherwise press a button.
    m_sendBtn->setAutoDefault(false);
    m_quitBtn->setAutoDefault(false);
    auto *solutionLabel = new QLabel(GetLangStr(kSolutionId), this);
    solutionLabel->setMinimumWidth(50);
    auto *keyLabel = new QLabel(GetLangStr(kKeyId), this);
    keyLabel->setMinimumWidth(50);
    m_leHotkeySolution = new QLineEdit(this);
    m_leKeyNo = new QLineEdit(this);
    m_statusBar = new QStatusBar(this);
    m_statusLabel = new QLabel(m_statusBar);
    // A refusal says why in a sentence longer than the window is wide.
    m_statusLabel->setWordWrap(true);
    m_statusBar->addWidget(m_statusLabel, 1);
    // Made without a parent, so the destructor deletes it.
    m_statusTimer = new QTimer();
    m_statusTimer->setSingleShot(true);

    auto *solutionRow = new QHBoxLayout;
    solutionRow->addWidget(solutionLabel);
    solutionRow->addWidget(m_leHotkeySolution);
    auto *keyRow = new QHBoxLayout;
    keyRow->addWidget(keyLabel);
    keyRow->addWidget(m_leKeyNo);
    auto *fields = new QVBoxLayout;
    fields->addStretch();
    fields->addLayout(solutionRow);
    fields->addStretch();
    fields->addLayout(keyRow);
    fields->addStretch();
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(m_sendBtn);
    buttons->addWidget(m_quitBtn);
    auto *top = new QHBoxLayout;
    top->addLayout(fields);
    // The stretch between the fields and the buttons keeps the buttons against the right edge.
    top->addStretch();
    top->addLayout(buttons);
    auto *page = new QVBoxLayout(this);
    page->addLayout(top);
    page->addWidget(m_statusBar);

    connect(m_sendBtn, &QPushButton::clicked, this, &SimulateHotkey::DealWithSend);
    connect(m_quitBtn, &QPushButton::clicked, this, &SimulateHotkey::DealWithQuit);
    connect(m_statusTimer, &QTimer::timeout, this, &SimulateHotkey::ClearStatusText);
    m_leHotkeySolution->setFocus();
}

SimulateHotkey::~SimulateHotkey()
{
    delete m_statusTimer;
}

int SimulateHotkey::DealWithSend()
{
    const char *fn = "SimulateHotkey::DealWithSend";
    int solution = 0, key = 0;
    // A field that is not a number ends the send with -1 before anything is run; the status line
    // and its timer are left as they were.
    if (!ParseDecimalField(m_leHotkeySolution->text(), &solution)) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "leHotkeySolution->text().toInt(&bIsOk) error!!");
        return -1;
    }
    if (!ParseDecimalField(m_leKeyNo->text(), &key)) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "leKeyNo->text().toInt(&bIsOk) error!!");
        return -1;
    }
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "SimulateKeyPress nSolutionID == %d, nKeyNo == %d", solution, key);
    // The confirmation only for a key that was run: an unknown solution or
    // key, or no whiteboard application to take it, is a failure.
    const int result = Pub_SimulateKeyPress(solution, key);
    if (result == 0) {
        m_statusLabel->setText(GetHtmlGreenText(GetLangStr(kSentId)));
    } else {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "  Pub_SimulateKeyPress(%d, %d) == %d", solution, key, result);
        m_statusLabel->setText(GetHtmlRedText(GetLangStr(kNotSentId)));
    }
    // start() restarts a running timer, so the line stays for SIMULATE_STATUS_MS after the latest
    // send.
    m_statusTimer->start(SIMULATE_STATUS_MS);
    return result == 0 ? 0 : -1;
}

void SimulateHotkey::ClearStatusText()
{
    // Also reached from the timer's own timeout, when it has already stopped. Clearing the fields
    // as well means the next send needs both numbers typed again.
    if (m_statusTimer->isActive())
        m_statusTimer->stop();
    m_statusLabel->clear();
    m_leHotkeySolution->clear();
    m_leKeyNo->clear();
}

int SimulateHotkey::DealWithQuit()
{
    close();
    return 0;
}

void SimulateHotkey::closeEvent(QCloseEvent *event)
{
    event->accept();
    g_gui_bToolDlgOpen = 0;
}

void SimulateHotkey::keyPressEvent(QKeyEvent *event)
{
    // Escape goes through close(), so closeEvent runs. Other keys go to QWidget's handler,
    // bypassing QDialog's own key handling.
    if (event->key() == Qt::Key_Escape) {
        g_gui_bToolDlgOpen = 0;
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
