/*
 * Drives a window that sets the capacitive board's sensitivity with a slider and a line edit kept
 * in step. Each of the three buttons runs one Action through Run, which calls the request's start
 * function with the action's operation and the slider value and disables the other two buttons.
 * The action's poll timer then calls Poll until the request's status returns zero, and its
 * single-shot give-up timer calls GiveUp if that takes too long. Apply first writes the value to
 * serverconfig.dat, and the value read back from that file fills the slider on construction when
 * the panel mode is 0.
 */
#include "settings/set_cap_sensitivity.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLayout>
#include <QScreen>
#include <QTimer>
#include <mutex>

#include "app/gui_globals.h"
#include "boardcomm/device_requests.h"
#include "boardcomm/fw_bootloader.h"
#include "boardcomm/hid_flash_info.h"
#include "foundation/debug_log.h"
#include "foundation/folders.h"
#include "foundation/ini_file.h"
#include "foundation/lang_text.h"
#include "foundation/misc_helpers.h"
#include "touch/connect_pool.h"
#include "ui_set_cap_sensitivity.h"

namespace {

// The same key is used by ReadSensivityValue and SaveSensivityValue, so what Apply writes is what
// the next window reads.
const char *const kKey = "CAPPARAM/sensivityvalue";
// The read returns this when the key is missing; ReadSensivityValue then falls back to
// g_com_nCapLMD, as it also does for a stored 0.
constexpr int kUnset = -100;

// Gives the default button a transparent background and blue text that turns lighter on hover, to
// go with the pointing-hand cursor the constructor sets.
const char *const kLinkStyle =
    "QPushButton{\nborder: 1px solid;\nbackground-color:transparent;\n/*border-bottom-color: black;*/\n"
    "border-top-style:1px solid; \nborder-left-style:1px solid;\nborder-right-style:1px solid;\n"
    "border-bottom-style:1px solid;\ncolor:rgb(0, 159, 239);\n/*font:bold solid;*/\nfont:13px;\n}\n"
    "QPushButton::hover{\ncolor:rgb(54, 199, 239);\nborder: 1px solid;\nbackground-color:transparent;\n"
    "border-bottom-color: rgb(54, 199, 239);\nborder-top-style:1px solid; \nborder-left-style:1px solid;\n"
    "border-right-style:1px solid;\n}";

// One row of kActions per Action, indexed by the enum value: operation goes to the request's
// start, messageId is the text shown while pending, pollMs is the poll interval and giveUpMs the
// time before GiveUp. Save, for instance, polls every 1000 ms and gives up after 120000 ms, which
// is 120 polls; Apply and Default give up after 10 polls of 500 ms.
struct ActionInfo {
    int operation;
    int messageId;
    int pollMs;
    int giveUpMs;
};
// apply, save to firmware, restore default
const ActionInfo kActions[3] = {{1, 728, 500, 5000}, {2, 728, 1000, 120000}, {3, 729, 500, 5000}};

QString T(int id)
{
    return GetLangStr(id);
}

// Built from g_szConfigPath on each call, so a config path changed after the window opened is
// still followed.
QString ConfigFile()
{
    return QString::fromLocal8Bit(g_szConfigPath) + QStringLiteral("/serverconfig.dat");
}

// The configuration folder named by configpos.dat is hidden between writes.
struct FolderShown {
    // The folder is only toggled when g_nConfigPathType is 1: shown here and hidden again in the
    // destructor, so it is hidden again on every way out of the enclosing scope.
    FolderShown()
    {
        if (g_nConfigPathType == 1)
            ConfigDirHideSet(g_szConfigPath, 0);
    }
    ~FolderShown()
    {
        if (g_nConfigPathType == 1)
            ConfigDirHideSet(g_szConfigPath, 1);
    }
};

// QIntValidator holds a number of as many digits as its top (300, 999) as
// intermediate input and shows it; no digit appended to a number above 255
// can bring it back into range, so such input is refused as it is typed.
class LMDValidator : public QIntValidator {
public:
    explicit LMDValidator(QObject *parent) : QIntValidator(0, 255, parent) {}
    State validate(QString &input, int &pos) const override
    {
        const State state = QIntValidator::validate(input, pos);
        // Acceptable and Invalid pass through unchanged, and an empty field stays Intermediate so
        // the user can clear it and type again.
        if (state != Intermediate || input.isEmpty())
            return state;
        bool ok = false;
        const int v = input.toInt(&ok, 10);
        // For example, the base class returns Intermediate for "300", which is turned Invalid here
        // because 300 is above 255; "25" passes as it was, and a failed parse keeps the base
        // state.
        return ok && v > top() ? Invalid : state;
    }
};

// Reads slot 0's nLMDValue under the pool lock and gives -1 when slot 0 is unused. With -1, OK
// does nothing, Default runs without moving the slider, and the slider starts at g_com_nCapLMD.
int PanelMode()
{
    std::lock_guard<PoolMutex> g(g_cPool.Lock());
    return g_cPool.IsUsed(0) ? g_cPool.ConInfo[0].nLMDValue : -1;
}

} // namespace

// Binds start to CAPHIDAdjustLMD_Start with a trailing 0, and status to CAPHIDAdjustLMD_Status.
// SetRequest can replace the pair. An empty start makes Run skip the call, and an empty status
// makes the first poll report completion.
CapLMDRequest DeviceCapLMDRequest()
{
    return {[](int op, int value) { return CAPHIDAdjustLMD_Start(op, value, 0); },
            [] { return CAPHIDAdjustLMD_Status(); }};
}

SetCapSensitivity::SetCapSensitivity(QWidget *parent)
    : QWidget(parent), ui(new Ui::SetCapSensitivity), m_request(DeviceCapLMDRequest())
{
    ui->setupUi(this);
    setWindowTitle(T(724));
    // The mode must be known before ReadSensivityValue, which chooses the slider's value by it.
    m_nMode = PanelMode();
    ReadSensivityValue();
    ui->capSenGroupBox->setTitle(T(725));
    ui->capSenLabel->setText(T(724));
    ui->defaultButton->setText(T(658));
    ui->okButton->setText(T(206));
    ui->saveButton->setText(T(726));
    ui->highLabel->setText(T(730));
    ui->lowLabel->setText(T(731));
    ui->defaultButton->setStyleSheet(QString::fromLatin1(kLinkStyle));
    // This runs after every text has been set, so the sizes follow the translated strings.
    FitToTexts();
    setWindowFlags(Qt::WindowCloseButtonHint);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect desk = screen->geometry();
        // Centred on the primary screen; if there is none, the window keeps its default position.
        move((desk.width() - width()) / 2, (desk.height() - height()) / 2);
    }

    // One poll timer and one give-up timer per Action, indexed by the enum. The give-up timers are
    // single-shot, so each one fires once per click.
    for (int a = 0; a < 3; ++a) {
        m_poll[a] = new QTimer(this);
        m_giveUp[a] = new QTimer(this);
        m_giveUp[a]->setSingleShot(true);
    }
    connect(m_poll[Apply], &QTimer::timeout, this, &SetCapSensitivity::SloTQueryTimerOut1);
    connect(m_poll[Save], &QTimer::timeout, this, &SetCapSensitivity::SloTQueryTimerOut2);
    connect(m_poll[Default], &QTimer::timeout, this, &SetCapSensitivity::SloTQueryTimerOut3);
    connect(m_giveUp[Apply], &QTimer::timeout, this, &SetCapSensitivity::SlotCloseQueryTimer1);
    connect(m_giveUp[Save], &QTimer::timeout, this, &SetCapSensitivity::SlotCloseQueryTimer2);
    connect(m_giveUp[Default], &QTimer::timeout, this, &SetCapSensitivity::SlotCloseQueryTimer3);

    // The validator is parented to the window and is deleted with it.
    ui->capSenLineEdit->setValidator(new LMDValidator(this));
    ui->defaultButton->setCursor(Qt::PointingHandCursor);
}

SetCapSensitivity::~SetCapSensitivity()
{
    delete ui;
}

void SetCapSensitivity::FitToTexts()
{
    // The form's sizes (364 x 165, from 364 x 151 to 364 x 184) were made
    // for other fonts: they stay the least, and the window grows as far as
    // its texts and every status line the actions show need.
    ensurePolished();
    // A button's form minimum (94 x 29) would let the layout squeeze it below its text.
    for (QPushButton *b : {ui->okButton, ui->saveButton})
        b->setMinimumSize(b->minimumSize().expandedTo(b->sizeHint()));
    // The label's current text is kept, so it can be put back after each candidate status line has
    // been measured in it.
    const QString shown = ui->statusLabel->text();
    QSize need(364, 151);
    for (const QString &html :
         {GetHtmlGreenText(T(728)), GetHtmlGreenText(T(729)), GetHtmlGreenText(T(591)), GetHtmlRedText(T(546))}) {
        ui->statusLabel->setText(html);
        // totalMinimumSize, taken with each text in place, gives the size that text needs; the
        // largest over the four texts is kept, starting from the form's least size.
        need = need.expandedTo(layout()->totalMinimumSize());
    }
    ui->statusLabel->setText(shown);
    setMinimumSize(need);
    // For example, if the longest status line needs 420 x 160, the minimum becomes 420 x 160, the
    // maximum 420 x 184 and the starting size 420 x 165.
    setMaximumSize(QSize(364, 184).expandedTo(need));
    resize(QSize(364, 165).expandedTo(need));
}

void SetCapSensitivity::ReadSensivityValue()
{
    int v;
    {
        // The inner scope ends FolderShown right after the read, so the folder is hidden again
        // before the slider is touched.
        FolderShown shown;
        v = IniFile(ConfigFile(), IniFile::Codec::System).intValue(QString::fromLatin1(kKey), kUnset);
    }
    if (v == kUnset || v == 0)
        v = g_com_nCapLMD;
    // The stored value shows only in panel mode 0. For example, with 120 stored and g_com_nCapLMD
    // at 80, mode 1 shows 80.
    ui->capSenSlider->setValue(m_nMode == 0 ? v : g_com_nCapLMD);
    // setValue does not signal when the slider already holds the value.
    on_capSenSlider_valueChanged(ui->capSenSlider->value());
}

void SetCapSensitivity::SaveSensivityValue(int value)
{
    // FolderShown lasts for the whole function, so the folder stays visible through sync and is
    // hidden on return.
    FolderShown shown;
    IniFile ini(ConfigFile(), IniFile::Codec::System);
    ini.setValue(QString::fromLatin1(kKey), value);
    // A failed write is only logged; the user sees no message.
    if (!ini.sync())
        WriteDebugLog(LOG_GUI, "SetCapSensitivity::SaveSensivityValue", LOG_LEVEL_NOTICE, "  %s not written",
                      ConfigFile().toLocal8Bit().constData());
}

void SetCapSensitivity::on_capSenSlider_valueChanged(int value)
{
    ui->capSenLineEdit->setText(QString::number(value));
}

// Text that does not parse, including an empty field, leaves the slider where it is.
void SetCapSensitivity::on_capSenLineEdit_editingFinished()
{
    bool ok = false;
    const int v = ui->capSenLineEdit->text().toInt(&ok, 10);
    if (ok)
        ui->capSenSlider->setValue(v);
}

// Mode 1 only closes the window. Mode 0 stores the value in serverconfig.dat before asking the
// board to apply it. Any other mode, -1 included, does nothing.
void SetCapSensitivity::on_okButton_clicked()
{
    if (m_nMode == 1) {
        close();
        return;
    }
    if (m_nMode != 0)
        return;
    SaveSensivityValue(ui->capSenSlider->value());
    Run(Apply);
}

void SetCapSensitivity::on_saveButton_clicked()
{
    Run(Save);
}

// The slider is moved first because Run reads the value from it: g_com_nCapLMD in mode 0,
// g_com_nCapLMDFlash in mode 1, and the current slider value otherwise.
void SetCapSensitivity::on_defaultButton_clicked()
{
    if (m_nMode == 0)
        ui->capSenSlider->setValue(g_com_nCapLMD);
    else if (m_nMode == 1)
        ui->capSenSlider->setValue(g_com_nCapLMDFlash);
    Run(Default);
}

// Returns the two buttons other than the action's own. Run disables them and GiveUp enables them
// again; the action's own button is never disabled.
std::array<QPushButton *, 2> SetCapSensitivity::Others(Action a) const
{
    switch (a) {
    case Apply: return {ui->defaultButton, ui->saveButton};
    case Save: return {ui->defaultButton, ui->okButton};
    default: return {ui->okButton, ui->saveButton};
    }
}

// Clicking the same button again restarts both its poll timer and its give-up timer.
void SetCapSensitivity::Run(Action a)
{
    const ActionInfo &info = kActions[a];
    const int value = ui->capSenSlider->value();
    WriteDebugLog(LOG_GUI, "SetCapSensitivity::Run", LOG_LEVEL_DETAIL, "  operation:%d, value:%d", info.operation,
                  value);
    if (m_request.start)
        m_request.start(info.operation, value);
    m_poll[a]->stop();
    ui->statusLabel->clear();
    ui->statusLabel->setText(QStringLiteral("<h2><font color='green'>") + T(info.messageId) +
                             QStringLiteral("</font></h2>"));
    for (QPushButton *b : Others(a))
        b->setEnabled(false);
    m_poll[a]->start(info.pollMs);
    m_giveUp[a]->start(info.giveUpMs);
}

// A non-zero status means the request is still pending, so the poll waits for the next tick. Zero
// stops both timers and enables all three buttons again.
void SetCapSensitivity::Poll(Action a)
{
    if (m_request.status && m_request.status() != 0)
        return;
    m_poll[a]->stop();
    m_giveUp[a]->stop();
    ui->okButton->setEnabled(true);
    ui->saveButton->setEnabled(true);
    ui->defaultButton->setEnabled(true);
    ui->statusLabel->setText(GetHtmlGreenText(T(591)));
}

// Returns at once when Poll has already ended the poll, so a late give-up cannot replace the
// success text.
void SetCapSensitivity::GiveUp(Action a)
{
    if (!m_poll[a]->isActive())
        return;
    m_poll[a]->stop();
    ui->statusLabel->setText(GetHtmlRedText(T(546)));
    for (QPushButton *b : Others(a))
        b->setEnabled(true);
}

// Each of the six slots forwards to Poll or GiveUp with its Action, one slot for each timer
// connected in the constructor.
void SetCapSensitivity::SloTQueryTimerOut1()
{
    Poll(Apply);
}
void SetCapSensitivity::SloTQueryTimerOut2()
{
    Poll(Save);
}
void SetCapSensitivity::SloTQueryTimerOut3()
{
    Poll(Default);
}
void SetCapSensitivity::SlotCloseQueryTimer1()
{
    GiveUp(Apply);
}
void SetCapSensitivity::SlotCloseQueryTimer2()
{
    GiveUp(Save);
}
void SetCapSensitivity::SlotCloseQueryTimer3()
{
    GiveUp(Default);
}

void SetCapSensitivity::keyPressEvent(QKeyEvent *event)
{
    // Esc runs the close handling, so the open flag clears however the window goes.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// g_gui_bToolDlgOpen is cleared on every accepted close, whether it comes from OK in mode 1, from
// Esc or from the title bar.
void SetCapSensitivity::closeEvent(QCloseEvent *event)
{
    event->accept();
    g_gui_bToolDlgOpen = 0;
}
