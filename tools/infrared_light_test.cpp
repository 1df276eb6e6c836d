/*
 * An infrared tube light test page that drives the fixture through the IRTube calls and plots the
 * run. Set switches the fixture to receiver or sender mode and enables Start. Reset turns the
 * motor back by the step field's count, and a 100 ms poll of the shared
 * g_ulIrTubeResetCurRotateNum counter drives a progress bar. Start defers through a single-shot
 * timer to StartTest, which checks the fields with CheckLightRunFields, starts the run, shows the
 * returned gains and primes the plot widget. The sliders and their fields mirror threshold
 * globals, with separate angle and value thresholds for each tube type; closing always stops the
 * fixture.
 */
#include "tools/infrared_light_test.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopWidget>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRegExpValidator>
#include <QScreen>
#include <QSlider>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "app/gui_globals.h"
#include "app/tool_opener.h"
#include "boardcomm/ir_tube_test.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/lang_text.h"
#include "foundation/misc_helpers.h"

namespace {

// Text ids looked up through GetLangStr for labels, button captions and the status bar's messages.
constexpr int kTypeLabelText = 659;
constexpr int kReceiverText = 560;
constexpr int kSenderText = 554;
constexpr int kScanCircleText = 607;
constexpr int kStepNumText = 608;
constexpr int kTitleText = 609;
constexpr int kResetText = 610;
constexpr int kFailedText = 611;
constexpr int kForwardText = 612;
constexpr int kBackwardText = 613;
constexpr int kSampleCircleText = 614;
constexpr int kStartText = 542;
constexpr int kStopText = 548;
constexpr int kSaveText = 478;
constexpr int kCloseText = 10;
constexpr int kEmptyText = 599;
constexpr int kStartFailedText = 547;
constexpr int kSavingText = 590;
constexpr int kSaveFailedText = 546;
constexpr int kSucceededText = 591;
constexpr int kStepRangeText = 7201;

// Fields that hold numbers only: counts of up to five digits, gains and
// currents with six significant digits.
constexpr int kCountWidth = 60;
constexpr int kValueWidth = 80;

// One step of the step buttons.
constexpr int kStepIncrement = 10;
// Interval of the reset progress poll that UpdateProgress runs on m_progressTimer.
constexpr int kProgressPollMs = 100;

// Parses base-10 digits after trimming, so " 12 " gives 12 and "1.5" or "" fails. On failure *out
// keeps its old value, which is why callers start from 0.
bool ToInt(const QString &text, int *out)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    if (ok)
        *out = v;
    return ok;
}

// A width of 0 leaves the field's width to the layout.
QLineEdit *Field(int width = 0)
{
    auto *e = new QLineEdit;
    if (width > 0)
        e->setFixedWidth(width);
    return e;
}

// Buttons take their caption from a text id, so the caption follows the language.
QPushButton *Button(int textId)
{
    auto *b = new QPushButton(GetLangStr(textId));
    // Wide enough for the longer of the two languages' texts.
    b->setMinimumSize(80, 40);
    return b;
}

} // namespace

// Returns 1 to 3 for an empty scan, step or sample field, and 4 to 7 for the first of scan, step,
// sample or centre that is not an integer. It returns 8 for a step count whose magnitude lies
// outside IRTUBE_MIN_STEPS..IRTUBE_MAX_STEPS, and 0 otherwise. An empty centre field fails parsing
// and gives 7.
int CheckLightRunFields(const QString &scan, const QString &step, const QString &sample, const QString &centre,
                        LightRunFields *out)
{
    if (scan.isEmpty())
        return 1;
    if (step.isEmpty())
        return 2;
    if (sample.isEmpty())
        return 3;
    LightRunFields f;
    if (!ToInt(scan, &f.scanCircle))
        return 4;
    if (!ToInt(step, &f.stepNum))
        return 5;
    if (!ToInt(sample, &f.sampleCircle))
        return 6;
    if (!ToInt(centre, &f.centerSampleNum))
        return 7;
    // Negating INT_MIN would overflow, so any count below -IRTUBE_MAX_STEPS becomes
    // IRTUBE_MAX_STEPS + 1, which the range check refuses. -1320 gives 1320; a positive count is
    // used as it is.
    const int magnitude =
        f.stepNum < 0 ? (f.stepNum < -IRTUBE_MAX_STEPS ? IRTUBE_MAX_STEPS + 1 : -f.stepNum) : f.stepNum;
    // The fields are handed out before the range check, so that on code 8 the caller can still log
    // the refused step count. Codes 1 to 7 leave *out untouched.
    if (out)
        *out = f;
    if (magnitude < IRTUBE_MIN_STEPS || magnitude > IRTUBE_MAX_STEPS)
        return 8;
    return 0;
}

InfraredLightTest::InfraredLightTest(QWidget *parent)
    : QDialog(parent), m_type(new QComboBox), m_btnSet(new QPushButton(QStringLiteral("设置"))),
      m_leCenterSample(Field(kCountWidth)), m_leRemark(Field(200)), m_leScanCircle(Field(kCountWidth)),
      m_leRotate(Field(kCountWidth)), m_leSampleCircle(Field(kCountWidth)), m_leStdRcvGain(Field(kValueWidth)),
      m_leStdSndGain(Field(kValueWidth)), m_leTestSndElec(Field(kValueWidth)), m_leStdSndElec(Field(kValueWidth)),
      m_leTestRcvGain(Field(kValueWidth)), m_leTestSndGain(Field(kValueWidth)), m_lePercent(Field(50)),
      m_slPercent(new QSlider(Qt::Horizontal)), m_leAngle(Field(50)), m_slAngle(new QSlider(Qt::Horizontal)),
      m_leValue(Field(50)), m_slValue(new QSlider(Qt::Horizontal)), m_plot(new LightImgWidget), m_result(new QTextEdit),
      m_btnReset(Button(kResetText)), m_btnStart(Button(kStartText)), m_btnForward(Button(kForwardText)),
      m_btnBackward(Button(kBackwardText)), m_btnStop(Button(kStopText)), m_btnSave(Button(kSaveText)),
      m_btnClose(Button(kCloseText)), m_statusBar(new QStatusBar), m_status(new QLabel), m_progress(new QProgressBar),
      m_startTimer(new QTimer(this)), m_progressTimer(new QTimer(this))
{
    SetUpFields();
    BuildLayout();
    ConnectSignals();

    // A dialog frame with only the close button in its title bar.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    setWindowTitle(GetLangStr(kTitleText));
    // The page's 750 x 800 is the least, grown only as far as its rows need
    // (the plot alone is 800 wide), the reset's bar included: it comes and
    // goes without squeezing the rows above it.
    ensurePolished();
    m_progress->show();
    const QSize need = layout()->totalMinimumSize().expandedTo(QSize(750, 800));
    m_progress->hide();
    setFixedSize(need);
    // Centres the dialog on the primary screen's free area. Without a primary screen it stays
    // where it was placed.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

InfraredLightTest::~InfraredLightTest() = default;

// Runs before ConnectSignals, so the slider values set here reach no slot and write nothing back
// to the globals.
void InfraredLightTest::SetUpFields()
{
    m_plot->SetResultSink(this);
    m_type->setMinimumWidth(130);
    m_type->addItem(GetLangStr(kReceiverText));
    m_type->addItem(GetLangStr(kSenderText));
    m_btnSet->setMinimumWidth(80);
    // The centre sample count is fixed at 400 but still goes through CheckLightRunFields as its
    // centre field.
    m_leCenterSample->setReadOnly(true);
    m_leCenterSample->setText(QStringLiteral("400"));
    // Accepts only digit strings with at least one nonzero digit, so "0" is refused and "007" is
    // accepted. An empty field is still possible, which is why StartTest checks for it. The step
    // field gets no validator and may hold a negative count.
    auto *positive = new QRegExpValidator(QRegExp(QStringLiteral("^[0-9]*[1-9][0-9]*$")), this);
    m_leScanCircle->setValidator(positive);
    m_leScanCircle->setText(QStringLiteral("1"));
    m_leRotate->setText(QStringLiteral("1320"));
    m_leSampleCircle->setValidator(positive);
    m_leSampleCircle->setText(QStringLiteral("16"));
    m_slPercent->setRange(0, 100);
    m_slAngle->setRange(0, 180);
    m_slValue->setRange(0, 4096);
    for (QSlider *s : {m_slPercent, m_slAngle, m_slValue})
        s->setFixedWidth(110);
    // The combo box starts on its first item, the receiver, so the angle and value sliders show
    // the receiver thresholds.
    m_slPercent->setValue(g_nMinValuePercent);
    m_lePercent->setText(QString::number(g_nMinValuePercent));
    m_slAngle->setValue(g_nRecvMinAngle);
    m_leAngle->setText(QString::number(g_nRecvMinAngle));
    m_slValue->setValue(g_nRecvMinValue);
    m_leValue->setText(QString::number(g_nRecvMinValue));
    m_result->setReadOnly(true);
    m_result->setFixedSize(620, 170);
    // Start waits for a successful Set or Reset, and Save waits for Start.
    m_btnStart->setEnabled(false);
    m_btnSave->setEnabled(false);
    m_status->setTextFormat(Qt::RichText);
    m_statusBar->addWidget(m_status, 1);
    m_statusBar->setFixedHeight(30);
    m_statusBar->setSizeGripEnabled(false);
    m_progress->hide();
    // DealWithStart uses this timer to run StartTest once, from the event loop.
    m_startTimer->setSingleShot(true);
}

// Six rows of fields, then the plot and the result text, then the button row. The status bar and
// the progress bar come last, so the bar appears below the status.
void InfraredLightTest::BuildLayout()
{
    auto label = [](const QString &text, int minWidth = 0) {
        auto *l = new QLabel(text);
        if (minWidth > 0)
            l->setMinimumWidth(minWidth);
        return l;
    };
    auto *top = new QVBoxLayout(this);
    auto *r1 = new QHBoxLayout;
    r1->addWidget(label(GetLangStr(kTypeLabelText)));
    r1->addWidget(m_type);
    r1->addWidget(m_btnSet);
    r1->addStretch();
    r1->addWidget(label(QStringLiteral("中心点采样个数")));
    r1->addWidget(m_leCenterSample);
    r1->addStretch();
    r1->addWidget(label(QStringLiteral("备注")));
    r1->addWidget(m_leRemark);
    auto *r2 = new QHBoxLayout;
    r2->addWidget(label(GetLangStr(kScanCircleText)));
    r2->addWidget(m_leScanCircle);
    r2->addStretch();
    r2->addWidget(label(GetLangStr(kStepNumText)));
    r2->addWidget(m_leRotate);
    r2->addStretch();
    r2->addWidget(label(GetLangStr(kSampleCircleText)));
    r2->addWidget(m_leSampleCircle);
    r2->addStretch();
    r2->addWidget(label(QStringLiteral("固定端接收管增益")));
    r2->addWidget(m_leStdRcvGain);
    r2->addStretch();
    r2->addWidget(label(QStringLiteral("固定端发射管增益")));
    r2->addWidget(m_leStdSndGain);
    auto *r3 = new QHBoxLayout;
    r3->addWidget(label(QStringLiteral("测试端发射管电流(mA)"), 150));
    r3->addWidget(m_leTestSndElec);
    r3->addStretch();
    r3->addWidget(label(QStringLiteral("固定端发射管电流(mA)"), 150));
    r3->addWidget(m_leStdSndElec);
    r3->addStretch();
    auto *r4 = new QHBoxLayout;
    r4->addWidget(label(QStringLiteral("测试端接收管增益"), 150));
    r4->addWidget(m_leTestRcvGain);
    r4->addStretch();
    r4->addWidget(label(QStringLiteral("测试端发射管增益"), 150));
    r4->addWidget(m_leTestSndGain);
    r4->addStretch();
    auto *r5 = new QHBoxLayout;
    r5->addWidget(label(QStringLiteral("最小可用信号百分比"), 150));
    r5->addWidget(m_lePercent);
    r5->addWidget(m_slPercent);
    r5->addStretch();
    r5->addWidget(label(QStringLiteral("可用角度要求"), 150));
    r5->addWidget(m_leAngle);
    r5->addWidget(m_slAngle);
    auto *r6 = new QHBoxLayout;
    r6->addWidget(label(QStringLiteral("最小可用信号幅度要求"), 150));
    r6->addWidget(m_leValue);
    r6->addWidget(m_slValue);
    r6->addStretch();
    auto *r9 = new QHBoxLayout;
    const QList<QPushButton *> buttons = {m_btnReset, m_btnStart, m_btnForward, m_btnBackward,
                                          m_btnStop,  m_btnSave,  m_btnClose};
    // Stretches go between the buttons but not after the last, which spreads them across the row.
    for (int i = 0; i < buttons.size(); ++i) {
        r9->addWidget(buttons[i]);
        if (i + 1 < buttons.size())
            r9->addStretch();
    }
    for (QHBoxLayout *row : {r1, r2, r3, r4, r5, r6})
        top->addLayout(row);
    top->addWidget(m_plot);
    top->addWidget(m_result);
    top->addLayout(r9);
    top->addWidget(m_statusBar);
    top->addWidget(m_progress);
}

void InfraredLightTest::ConnectSignals()
{
    connect(m_btnReset, &QPushButton::clicked, this, &InfraredLightTest::DealWithReset);
    connect(m_btnStart, &QPushButton::clicked, this, &InfraredLightTest::DealWithStart);
    connect(m_btnSave, &QPushButton::clicked, this, &InfraredLightTest::DealWithSave);
    connect(m_btnForward, &QPushButton::clicked, this, &InfraredLightTest::DealWithStepForward);
    connect(m_btnBackward, &QPushButton::clicked, this, &InfraredLightTest::DealWithStepBackward);
    connect(m_btnStop, &QPushButton::clicked, this, &InfraredLightTest::DealWithStop);
    connect(m_btnSet, &QPushButton::clicked, this, &InfraredLightTest::DealWithSet);
    connect(m_btnClose, &QPushButton::clicked, this, &QDialog::close);
    connect(m_startTimer, &QTimer::timeout, this, &InfraredLightTest::StartTest);
    connect(m_progressTimer, &QTimer::timeout, this, &InfraredLightTest::UpdateProgress);
    // currentIndexChanged is overloaded, so the int variant is picked explicitly.
    connect(m_type, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &InfraredLightTest::DealWithSelectLightType);
    // Slider moves write the threshold globals. Field edits go through the sliders, which clamp
    // them.
    connect(m_slPercent, &QSlider::valueChanged, this, &InfraredLightTest::SetMinValuePercentLineEditValue);
    connect(m_slAngle, &QSlider::valueChanged, this, &InfraredLightTest::SetMinAngelNeedLineEditValue);
    connect(m_slValue, &QSlider::valueChanged, this, &InfraredLightTest::SetMinValueNeedLineEditValue);
    connect(m_lePercent, &QLineEdit::editingFinished, this, &InfraredLightTest::SlotMinValuePercentEditingFinished);
    connect(m_leAngle, &QLineEdit::editingFinished, this, &InfraredLightTest::SlotMinAngelNeedEditingFinished);
    connect(m_leValue, &QLineEdit::editingFinished, this, &InfraredLightTest::SlotMinValueNeedEditingFinished);
}

// 0 is the test receiver gain, 1 the test sender gain, 2 the fixed receiver gain; 3 and any other
// index give the fixed sender gain.
QLineEdit *InfraredLightTest::gainField(int i) const
{
    switch (i) {
    case 0: return m_leTestRcvGain;
    case 1: return m_leTestSndGain;
    case 2: return m_leStdRcvGain;
    default: return m_leStdSndGain;
    }
}

// The status label is in rich text, so callers pass HTML such as GetHtmlRedText's output.
void InfraredLightTest::SetStatus(const QString &html)
{
    m_status->setText(html);
}

void InfraredLightTest::ClearResultText()
{
    m_result->clear();
}

void InfraredLightTest::AppendResultText(const QString &line)
{
    m_result->append(line);
}

// Only indexes 0 (test end) and 1 (fixed end) set a field; any other index is ignored.
void InfraredLightTest::SetSndElecText(int index, const QString &text)
{
    if (index == 0)
        m_leTestSndElec->setText(text);
    else if (index == 1)
        m_leStdSndElec->setText(text);
}

// Mode 1 is the sender (combo index 1); any other index, including -1 for an empty box, asks for
// mode 0. A failure leaves Start as it was.
void InfraredLightTest::DealWithSet()
{
    static const char *const fn = "InfraredLightTest::DealWithSet";
    const int mode = m_type->currentIndex() == 1 ? 1 : 0;
    if (IRTubeDevTestSwitchMode_Start(mode) == 0) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  IRTubeDevTestSwitchMode_Start(%d) OK", mode);
        SetStatus(GetHtmlGreenText(QStringLiteral("设置模式成功")));
        m_btnStart->setEnabled(true);
    } else {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "  IRTubeDevTestSwitchMode_Start(%d) Failed", mode);
        SetStatus(GetHtmlRedText(QStringLiteral("设置模式失败")));
    }
}

// Reset turns the motor back by the step field's count and lets UpdateProgress follow it back and
// report the verdict.
void InfraredLightTest::DealWithReset()
{
    static const char *const fn = "InfraredLightTest::DealWithReset";
    int steps = 0;
    if (!ToInt(m_leRotate->text(), &steps)) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "  leRotate: %s to Int Error",
                      m_leRotate->text().toLocal8Bit().constData());
        SetStatus(GetHtmlRedText(GetLangStr(kResetText) + GetLangStr(kFailedText)));
        return;
    }
    // The motor command carries 16 bits: a larger count is refused there,
    // and its negation must not overflow here.
    m_nResetTarget = steps == std::numeric_limits<int>::min() ? std::numeric_limits<int>::max() : -steps;
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  call Com Interface: IRTubeTestMotor_Reset(%d)", m_nResetTarget);
    const int r = IRTubeTestMotor_Reset(m_nResetTarget);
    if (r == 0) {
        m_btnStart->setEnabled(true);
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "   IRTubeTestMotor_Reset OK");
        // The motor takes seconds to turn back a whole run; the bar follows
        // the position the fixture reports until it is back.
        m_progress->setRange(0, std::abs(m_nResetTarget));
        m_progress->setValue(0);
        m_progress->show();
        m_progressTimer->start(kProgressPollMs);
    } else {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "   IRTubeTestMotor_Reset Error, nRet:%d", r);
        SetStatus(GetHtmlRedText(GetLangStr(kResetText) + GetLangStr(kFailedText)));
    }
}

// Moves the motor 10 steps in the direction of sign times the step field's sign. With a field of
// 1320, Forward sends +10 and Backward -10. With -5 or 0, Forward sends -10. The motor call's
// result is not shown to the user.
void InfraredLightTest::Step(int sign, int labelId, const char *fn)
{
    int steps = 0;
    if (!ToInt(m_leRotate->text(), &steps)) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "  leRotate: %s to Int Error",
                      m_leRotate->text().toLocal8Bit().constData());
        SetStatus(GetHtmlRedText(GetLangStr(labelId) + GetLangStr(kFailedText)));
        return;
    }
    // The step's command ends a reset the bar follows.
    EndResetProgress();
    IRTubeTestMotor_Reset(sign * (steps > 0 ? kStepIncrement : -kStepIncrement));
}

void InfraredLightTest::DealWithStepForward()
{
    Step(1, kForwardText, "InfraredLightTest::DealWithStepForward");
}

void InfraredLightTest::DealWithStepBackward()
{
    Step(-1, kBackwardText, "InfraredLightTest::DealWithStepBackward");
}

// Save is enabled at once; StartTest takes it back if it refuses the run.
void InfraredLightTest::DealWithStart()
{
    m_btnSave->setEnabled(true);
    WriteDebugLog(LOG_GUI, "InfraredLightTest::DealWithStart", LOG_LEVEL_DETAIL, "  start startTimer, LightDeviceTest");
    // StartTest runs from the timer once this click has returned.
    m_startTimer->start(1);
    SetStatus(QString());
}

void InfraredLightTest::StartTest()
{
    static const char *const fn = "InfraredLightTest::StartTest";
    LightRunFields f;
    const int check = CheckLightRunFields(m_leScanCircle->text(), m_leRotate->text(), m_leSampleCircle->text(),
                                          m_leCenterSample->text(), &f);
    // A refused run leaves Start usable and Save disabled, whatever DealWithStart had set.
    auto refuse = [this] {
        m_btnStart->setEnabled(true);
        m_btnSave->setEnabled(false);
    };
    // Codes 1 to 3 index the labels in field order, so code 2 names the step field as empty.
    if (check >= 1 && check <= 3) {
        const int label[] = {kScanCircleText, kStepNumText, kSampleCircleText};
        SetStatus(GetHtmlRedText(GetLangStr(label[check - 1]) + GetLangStr(kEmptyText)));
        refuse();
        return;
    }
    // Unparsable fields are only logged, with the offending field's text; the status line stays as
    // DealWithStart cleared it.
    if (check >= 4 && check <= 7) {
        const char *const logs[] = {"  leScanCircle: %s to Int Error", "  leRotate: %s to Int Error",
                                    "  leSampleCircle: %s to Int Error", "  leCenterSampleNum: %s to Int Error"};
        const QLineEdit *fields[] = {m_leScanCircle, m_leRotate, m_leSampleCircle, m_leCenterSample};
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, logs[check - 4],
                      fields[check - 4]->text().toLocal8Bit().constData());
        refuse();
        return;
    }
    if (check == 8) {
        // Too few steps give too few samples to evaluate, and the angle
        // correction is known for a half circle only.
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "  StepNum:%d outside %d..%d", f.stepNum, IRTUBE_MIN_STEPS,
                      IRTUBE_MAX_STEPS);
        SetStatus(GetHtmlRedText(GetLangStr(kStepNumText) + GetLangStr(kStepRangeText)));
        refuse();
        return;
    }
    // The run's fields and type are kept only once every check has passed.
    m_run = f;
    m_nLightType = m_type->currentIndex();
    const int mode = m_nLightType == 1 ? 1 : 0;
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL,
                  "  ScanCircle:%d, StepNum:%d, sampleCircle:%d, LightType:%d, centerSampleNum:%d", f.scanCircle,
                  f.stepNum, f.sampleCircle, m_nLightType, f.centerSampleNum);
    // Whether the reset thread was running before the start call, so that afterwards it shows
    // whether the start itself ended the reset.
    const bool resetRunning = IRTube_ThreadRunning();
    const int r = IRTubeDevTest_Start(f.scanCircle, f.stepNum, f.sampleCircle, mode, &m_fSndGain, &m_fRcvGain,
                                      &m_fStdSndGain, &m_fStdRcvGain);
    if (r != 0) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "  call ComInterface IRTubeDevTest_Start failed, nRet :%d", r);
        SetStatus(GetHtmlRedText(GetLangStr(kStartFailedText)));
        // A start that failed after it stopped the reset (the fixture did not
        // answer) leaves no reset for the bar to follow; one refused before
        // anything was sent leaves the reset, and its bar, running.
        if (resetRunning && !IRTube_ThreadRunning() && g_ulIrTubeResetCurRotateNum.load() < std::abs(m_nResetTarget))
            EndResetProgress();
        refuse();
        return;
    }
    // An accepted run takes the motor from a reset still under way, and the
    // reset's bar ends with it; a refused one leaves the reset running, and
    // its bar goes on to the reset's verdict.
    EndResetProgress();
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL,
                  "   IRTubeDevTest_Start OK, SndGain:%f, RcvGain:%f, StdSndGain:%f, StdRcvGain:%f", m_fSndGain,
                  m_fRcvGain, m_fStdSndGain, m_fStdRcvGain);
    // The gains the start call returned, at six significant digits.
    m_leTestRcvGain->setText(QString::number(m_fRcvGain, 'g', 6));
    m_leTestSndGain->setText(QString::number(m_fSndGain, 'g', 6));
    m_leStdRcvGain->setText(QString::number(m_fStdRcvGain, 'g', 6));
    m_leStdSndGain->setText(QString::number(m_fStdSndGain, 'g', 6));

    // The plot gets the run's type, a cleared image, the step magnitude (1320 for a field of
    // -1320) and zeroed counters before its 100 ms refresh timer starts.
    m_plot->SetLightType(m_nLightType);
    m_plot->ClearImage();
    ClearResultText();
    m_plot->SetTotalStep(std::abs(f.stepNum));
    m_plot->SetResetTimes(0);
    m_plot->SetNeedCalc(1);
    m_plot->SetStartFlag(1);
    m_plot->SetNoiseValue(0);
    m_plot->ResetWrittenCount();
    m_plot->StartRefreshTimer(100);
}

// Stops the poll and hides the bar without writing a verdict. It is used whenever another motor
// command takes over from a reset.
void InfraredLightTest::EndResetProgress()
{
    m_progressTimer->stop();
    m_progress->hide();
}

// The bar ends first, so no poll reports on a motor that is being stopped. If the stop call fails,
// the plot's start flag is left as it was.
void InfraredLightTest::StopFixture(const char *fn)
{
    EndResetProgress();
    const int r = IRTubeDevTest_Stop();
    if (r != 0) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "   call Com Interface: IRTubeDevTest_Stop Error, nRet:%d", r);
        return;
    }
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "   Stop light Device test OK");
    m_plot->SetStartFlag(0);
    m_plot->update();
}

void InfraredLightTest::DealWithStop()
{
    StopFixture("InfraredLightTest::DealWithStop");
}

// With a target of -1320, a reading of 600 while the thread runs just moves the bar. Reaching 1320
// reports success in green. A thread that ended at 900 reports failure in red.
void InfraredLightTest::UpdateProgress()
{
    const int now = g_ulIrTubeResetCurRotateNum.load();
    WriteDebugLog(LOG_GUI, "InfraredLightTest::UpdateProgress", LOG_LEVEL_TRACE, "  g_ulIrTubeResetCurRotateNum==%d",
                  now);
    m_progress->setValue(now);
    const bool back = now >= std::abs(m_nResetTarget);
    // Until the motor is back, or the fixture stopped reporting before it was.
    // The running thread is the reset's: every other motor command ends the
    // poll first.
    if (!back && IRTube_ThreadRunning())
        return;
    m_progressTimer->stop();
    m_progress->hide();
    const QString text = GetLangStr(kResetText) + GetLangStr(back ? kSucceededText : kFailedText);
    SetStatus(back ? GetHtmlGreenText(text) : GetHtmlRedText(text));
}

// Only the angle and value thresholds differ by type; the percent threshold is shared and left as
// it is.
void InfraredLightTest::DealWithSelectLightType(int index)
{
    m_nLightType = index;
    const int angle = index == 0 ? g_nRecvMinAngle : g_nSendMinAngle;
    const int value = index == 0 ? g_nRecvMinValue : g_nSendMinValue;
    // The fields show the type's own thresholds; the sliders must not store
    // them into the other type while they move.
    m_leAngle->setText(QString::number(angle));
    m_leValue->setText(QString::number(value));
    {
        const QSignalBlocker a(m_slAngle);
        const QSignalBlocker v(m_slValue);
        m_slAngle->setValue(angle);
        m_slValue->setValue(value);
    }
    m_plot->SetLightType(index);
    m_plot->update();
}

void InfraredLightTest::SetMinValuePercentLineEditValue(int v)
{
    g_nMinValuePercent = v;
    m_lePercent->setText(QString::number(v));
}

// The angle goes to the receiver's or the sender's global by the current type. The blockers in
// DealWithSelectLightType keep a type change from writing here.
void InfraredLightTest::SetMinAngelNeedLineEditValue(int v)
{
    (m_type->currentIndex() == 0 ? g_nRecvMinAngle : g_nSendMinAngle) = v;
    m_leAngle->setText(QString::number(v));
}

void InfraredLightTest::SetMinValueNeedLineEditValue(int v)
{
    (m_type->currentIndex() == 0 ? g_nRecvMinValue : g_nSendMinValue) = v;
    m_leValue->setText(QString::number(v));
}

namespace {

// A field's value goes through its slider, which clamps it; the field shows
// what the slider holds even when the slider did not move.
void FieldToSlider(QLineEdit *field, QSlider *slider)
{
    // Unparsable text counts as 0. The slider clamps, so "250" in the angle field ends as 180 and
    // "-5" as 0.
    int v = 0;
    if (!ToInt(field->text(), &v))
        v = 0;
    // valueChanged, and so the global's update, fires only when the slider's value actually
    // changes.
    slider->setValue(v);
    // The field is rewritten even when the slider did not move, so "abc" over a slider at 0 shows
    // 0.
    field->setText(QString::number(slider->value()));
}

} // namespace

void InfraredLightTest::SlotMinValuePercentEditingFinished()
{
    FieldToSlider(m_lePercent, m_slPercent);
}

void InfraredLightTest::SlotMinAngelNeedEditingFinished()
{
    FieldToSlider(m_leAngle, m_slAngle);
}

void InfraredLightTest::SlotMinValueNeedEditingFinished()
{
    FieldToSlider(m_leValue, m_slValue);
}

// The picture is the dialog as it stands when Save is pressed, plot and results included.
void InfraredLightTest::DealWithSave()
{
    static const char *const fn = "InfraredLightTest::DealWithSave";
    SetStatus(QString());
    const QPixmap picture = grab(rect());
    const QString name = QFileDialog::getSaveFileName(nullptr, QString(), QString::fromLocal8Bit(g_gui_szLightImgPath),
                                                      QStringLiteral("PNG (*.png);;BMP (*.bmp)"));
    if (name.isEmpty())
        return;
    const QString status = GetLangStr(kSavingText) + name;
    // With no format given, QPixmap::save picks the format from the file name's suffix.
    if (!picture.save(name)) {
        SetStatus(GetHtmlRedText(status + GetLangStr(kSaveFailedText)));
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "   Save Image to %s error", name.toLocal8Bit().constData());
        return;
    }
    // The folder is the part before the last '/', or the whole name without one. It is cut to 299
    // bytes and copied into the zeroed global, so the next save dialog opens there.
    const int index = name.lastIndexOf('/');
    const QByteArray folder = (index < 0 ? name : name.left(index)).toLocal8Bit().left(299);
    std::memset(g_gui_szLightImgPath, 0, sizeof g_gui_szLightImgPath);
    std::memcpy(g_gui_szLightImgPath, folder.constData(), static_cast<size_t>(folder.size()));
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  nIndex: %d", index);
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  g_gui_szLightImgPath: %s", g_gui_szLightImgPath);
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "   Save Image to %s ok", name.toLocal8Bit().constData());
    SetStatus(GetHtmlGreenText(status + GetLangStr(kSucceededText)));
}

// Escape goes through close() so that closeEvent stops the fixture, instead of QDialog's own
// Escape handling that only rejects.
void InfraredLightTest::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        g_gui_bToolDlgOpen = 0;
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

void InfraredLightTest::closeEvent(QCloseEvent *event)
{
    // Every close is accepted, and each one stops the fixture and clears the tool-open flag.
    event->accept();
    g_gui_bToolDlgOpen = 0;
    StopFixture("InfraredLightTest::closeEvent");
}

// Registers a maker that builds a parentless light test page for ToolKind::LightTest.
void LightTestTool_Install()
{
    SetToolMaker(ToolKind::LightTest, []() -> QWidget * { return new InfraredLightTest(nullptr); });
}
