/*
 * Runs the multi-point IR frame test window: the user picks a frame model or automatic detection,
 * sets interval, difference, basic and compare values, and starts the board test through the
 * FrameTestService in m_service. A start click arms the single-shot startTimer, StartTest starts
 * the board and works out the frame layout into g_stMultiIRInfo, and showImageTimer then calls
 * ShowImage, which turns on the image refresh and the buttons. Stop, close and draw-line go
 * through StopTest and AwaitRelease, which polls the board's stop status and then runs the pending
 * AfterRelease action. Meanwhile checkConnectTimer's ticks set the buttons from the link status.
 */
#include "tools/multi_ir_test.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <cstring>

#include "app/gui_globals.h"
#include "foundation/board_records.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/lang_text.h"
#include "foundation/misc_helpers.h"
#include "foundation/ms_clock.h"
#include "foundation/multi_ir_info.h"
#include "foundation/text_codec.h"
#include "platform/display.h"
#include "tools/cal_result_win.h"
#include "tools/frame_test_globals.h"
#include "tools/multi_ir_img_widget.h"
#include "tools/set_light_open_close_time.h"
#include "tools/tube_grids.h"
#include "touch/irengine/base_info.h"
#include "touch/irengine/pcb_design.h"
#include "touch/service_modes.h"

namespace {

// Log tag shared by StartTest and StopForFailure; StopForFailure is called only from StartTest's
// failure paths, so their lines read as one sequence in the log.
constexpr const char *kStartFn = "MultiIRTest::StartTest";
// How often a stop looks whether the frame has been let go.
constexpr int kReleasePollMs = 50;

// The object name is what button(name) finds through findChild, so the names given in MakeButtons
// must differ from one another.
QPushButton *MakeButton(int textId, const char *name, bool enabled)
{
    auto *b = new QPushButton(GetLangStr(textId));
    b->setObjectName(QLatin1String(name));
    b->setMinimumSize(120, 50);
    b->setEnabled(enabled);
    return b;
}

// Read-only: only the slider slots write these fields, from the sliders' values.
QLineEdit *MakeField(const QString &text)
{
    auto *e = new QLineEdit(text);
    e->setReadOnly(true);
    e->setFixedWidth(60);
    return e;
}

// Also sets the slider's position; QSlider clamps a position outside lo..hi to the nearest end.
QSlider *MakeSlider(int lo, int hi, int pos)
{
    auto *s = new QSlider(Qt::Horizontal);
    s->setRange(lo, hi);
    s->setValue(pos);
    s->setFixedWidth(120);
    return s;
}

// For example 15 gives "15%".
QString Percent(int v)
{
    return QString::number(v) + QLatin1Char('%');
}

} // namespace

// The three settings are read from the globals that the slider slots write back to, so a new
// window opens with the values last used. The four timers are created idle; checkConnectTimer runs
// only once StartCheckConnectTimer is called.
MultiIRTest::MultiIRTest(QWidget *parent) : QDialog(parent), m_service(RealFrameTestService())
{
    InstallFaultValueSource();
    const tavimo::platform::ScreenRect d = tavimo::platform::VirtualDesktop(tavimo::platform::display());
    m_nDesktopWidth = d.width;
    m_nDesktopHeight = d.height;
    m_nDiffPercent = g_nMultiIRDiff;
    m_nComparePercent = g_nMultiIRCompare;
    m_nBasicValue = g_nMultiIRBasic;
    m_pDesign = new PCBDESIGNINFO();
    BuildWidgets();

    startTimer = new QTimer(this);
    startTimer->setSingleShot(true);
    connect(startTimer, &QTimer::timeout, this, &MultiIRTest::StartTest);
    showImageTimer = new QTimer(this);
    showImageTimer->setSingleShot(true);
    connect(showImageTimer, &QTimer::timeout, this, &MultiIRTest::ShowImage);
    checkConnectTimer = new QTimer(this);
    connect(checkConnectTimer, &QTimer::timeout, this, &MultiIRTest::SetConnectStatus);
    releaseTimer = new QTimer(this);
    connect(releaseTimer, &QTimer::timeout, this, &MultiIRTest::CheckRelease);

    setWindowTitle(GetLangStr(545));
    setWindowFlags(Qt::WindowCloseButtonHint);
    // The height is the desktop height less 50, but at least 100: a 120-pixel desktop gives 100,
    // not 70.
    setFixedSize(m_nDesktopWidth, std::max(m_nDesktopHeight - 50, 100));
}

// The sender grid and fault dialog have no parent, so Qt does not delete them with this window.
// They delete themselves on close, which empties their QPointer, so only those still open are
// deleted here.
MultiIRTest::~MultiIRTest()
{
    delete m_pDesign;
    if (m_pSendGrid)
        delete m_pSendGrid.data();
    if (m_pErrDetail)
        delete m_pErrDetail.data();
}

// The widgets must exist before LayOutPage places them, and the start button gets focus only once
// it is in the page.
void MultiIRTest::BuildWidgets()
{
    MakeButtons();
    MakeSettingsAndImages();
    LayOutPage();
    m_pStartBtn->setFocus();
}

void MultiIRTest::MakeButtons()
{
    m_pStartBtn = MakeButton(542, "start", true);
    m_pStopBtn = MakeButton(548, "stop", false);
    m_pDetailBtn = MakeButton(578, "detail", false);
    m_pSndInfoBtn = MakeButton(588, "sendInfo", false);
    m_pDrawLineBtn = MakeButton(592, "drawLine", true);
    m_pSaveBtn = MakeButton(478, "save", false);
    m_pSaveBtn->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    m_pQuitBtn = MakeButton(10, "quit", true);
    // In the button row, shown only for the frames it serves.
    m_pLightTimeBtn = new QPushButton(QStringLiteral("灯时间参数"));
    m_pLightTimeBtn->setObjectName(QStringLiteral("lightTime"));
    m_pLightTimeBtn->setMinimumSize(120, 50);
    m_pLightTimeBtn->setEnabled(false);
    connect(m_pStartBtn, &QPushButton::clicked, this, &MultiIRTest::DealWithStart);
    connect(m_pStopBtn, &QPushButton::clicked, this, &MultiIRTest::DealWithStop);
    connect(m_pDetailBtn, &QPushButton::clicked, this, &MultiIRTest::DealWithDetail);
    connect(m_pSndInfoBtn, &QPushButton::clicked, this, &MultiIRTest::DealWithSndInfo);
    connect(m_pDrawLineBtn, &QPushButton::clicked, this, &MultiIRTest::DealWithDrawLine);
    connect(m_pSaveBtn, &QPushButton::clicked, this, &MultiIRTest::DealWithSave);
    connect(m_pQuitBtn, &QPushButton::clicked, this, &MultiIRTest::DealWithQuit);
    connect(m_pLightTimeBtn, &QPushButton::clicked, this, &MultiIRTest::DealWithLightTime);
}

void MultiIRTest::MakeSettingsAndImages()
{
    // Index 0 is the automatic entry and index n+1 is g_astMultiIRModel[n]; StartTest relies on
    // this with setCurrentIndex(model + 1).
    m_pModelCombo = new QComboBox;
    m_pModelCombo->setMinimumWidth(260);
    QFont comboFont = QApplication::font();
    comboFont.setPointSize(15);
    m_pModelCombo->setFont(comboFont);
    m_pModelCombo->addItem(GetLangStr(693));
    // The loop stops at whichever is lower, g_nMultiIRModelNum or MULTIIR_MODEL_NUM, so it never
    // reads past the table.
    for (int n = 0; n < g_nMultiIRModelNum && n < MULTIIR_MODEL_NUM; ++n)
        m_pModelCombo->addItem(FromLocal8(g_astMultiIRModel[n].acSubType));
    // The signal also fires when StartTest changes the index, so a detected model loads through
    // ResetBrdInfo just as a chosen one does.
    connect(m_pModelCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &MultiIRTest::ResetBrdInfo);

    m_pIntervalEdit = MakeField(QStringLiteral("50"));
    // The field's "50" matches the slider's starting position. Only the field shows the interval;
    // StartTest reads it from the slider.
    m_pIntervalSlider = MakeSlider(20, 50, 50);
    m_pDiffEdit = MakeField(Percent(m_nDiffPercent));
    m_pDiffSlider = MakeSlider(5, 30, 10);
    m_pBasicEdit = MakeField(QString::number(m_nBasicValue));
    // StartTest can change this range to 0..255. When setRange moves the value, QSlider emits
    // valueChanged and SetBaicValueLineEditValue passes the new value on.
    m_pBasicSlider = MakeSlider(100, 800, m_nBasicValue);
    m_pCompareEdit = MakeField(Percent(m_nComparePercent));
    m_pCompareSlider = MakeSlider(5, 100, m_nComparePercent);
    connect(m_pIntervalSlider, &QSlider::valueChanged, this, &MultiIRTest::SetIntervalLineEditValue);
    connect(m_pDiffSlider, &QSlider::valueChanged, this, &MultiIRTest::SetDiffPercentLineEditValue);
    connect(m_pBasicSlider, &QSlider::valueChanged, this, &MultiIRTest::SetBaicValueLineEditValue);
    connect(m_pCompareSlider, &QSlider::valueChanged, this, &MultiIRTest::SetComparePercentLineEditValue);
    m_pCountEdit = MakeField(QStringLiteral("0"));
    m_pWaveLabel = new QLabel;
    m_pDiffLabel = new QLabel;
    m_pInfoLabel = new QLabel;
    m_pStatusLabel = new QLabel;
    m_pStatusLabel->setObjectName(QStringLiteral("status"));

    // The image widget starts with the same three values as the sliders; later changes reach it
    // through the slider slots.
    m_pImage = new MultiIRImgWidget;
    m_pImage->SetDiffPercent(m_nDiffPercent);
    m_pImage->SetComparePercent(m_nComparePercent);
    m_pImage->SetBasicValue(m_nBasicValue);
    m_pRecvGrid = new RecvImgWidget;
    m_pRecvGrid->SetBasicValue(m_nBasicValue);
    m_pRecvGrid->SetSignalImage(m_pImage);
    connect(m_pImage, &MultiIRImgWidget::errRecvNumText, this, &MultiIRTest::SetErrRecvNumText);
    connect(m_pImage, &MultiIRImgWidget::waveHighText, this, &MultiIRTest::SetWaveHighText);
    connect(m_pImage, &MultiIRImgWidget::recvDiffText, this, &MultiIRTest::SetRecvDiffText);
    connect(m_pImage, &MultiIRImgWidget::recvInfoText, this, &MultiIRTest::SetRecvInfoText);
    connect(m_pImage, &MultiIRImgWidget::showRecvImgWidget, this, &MultiIRTest::ShowRecvImgWidget);
    // Only the receiver's text is shown; the receiver number from the signal is ignored.
    connect(m_pRecvGrid, &RecvImgWidget::receiverSelected, this,
            [this](int, const QString &info) { SetRecvInfoText(info); });
}

// Builds a settings box (model row, the four slider settings, counts and messages), then the image
// row, the button row and a 50-pixel status bar.
void MultiIRTest::LayOutPage()
{
    auto *box = new QGroupBox;
    box->setMinimumHeight(90);
    auto *rows = new QVBoxLayout(box);
    auto *rowA = new QHBoxLayout;
    rowA->addWidget(new QLabel(GetLangStr(549)));
    rowA->addWidget(m_pModelCombo);
    rowA->addStretch();
    auto *rowB = new QHBoxLayout;
    // Each entry is a label text, a field and a slider; the array's order is their left-to-right
    // order in the row.
    const struct {
        int text;
        QLineEdit *edit;
        QSlider *slider;
    } settings[] = {{550, m_pIntervalEdit, m_pIntervalSlider},
                    {571, m_pDiffEdit, m_pDiffSlider},
                    {577, m_pBasicEdit, m_pBasicSlider},
                    {589, m_pCompareEdit, m_pCompareSlider}};
    for (const auto &s : settings) {
        rowB->addWidget(new QLabel(GetLangStr(s.text)));
        rowB->addWidget(s.edit);
        rowB->addWidget(s.slider);
        rowB->addStretch();
    }
    auto *rowC = new QHBoxLayout;
    rowC->addWidget(new QLabel(GetLangStr(697)));
    rowC->addWidget(m_pCountEdit);
    rowC->addStretch();
    rowC->addWidget(m_pWaveLabel);
    rowC->addWidget(m_pDiffLabel);
    rowC->addStretch();
    rowC->addWidget(m_pInfoLabel);
    rowC->addStretch();
    rows->addLayout(rowA);
    rows->addLayout(rowB);
    rows->addLayout(rowC);

    auto *images = new QHBoxLayout;
    images->addWidget(m_pImage);
    images->addStretch();
    images->addWidget(m_pRecvGrid);
    images->addStretch();
    auto *buttons = new QHBoxLayout;
    QPushButton *row[] = {m_pStartBtn,    m_pStopBtn,      m_pDetailBtn, m_pSndInfoBtn,
                          m_pDrawLineBtn, m_pLightTimeBtn, m_pSaveBtn,   m_pQuitBtn};
    // Stretches go only between buttons, not before the first one.
    for (size_t i = 0; i < sizeof row / sizeof row[0]; ++i) {
        if (i)
            buttons->addStretch();
        buttons->addWidget(row[i]);
    }
    // Hidden until StartTest shows it for boards that are not the bulk type.
    m_pLightTimeBtn->hide();
    auto *statusBar = new QHBoxLayout;
    statusBar->addWidget(m_pStatusLabel);
    auto *statusHolder = new QWidget;
    statusHolder->setFixedHeight(50);
    statusHolder->setLayout(statusBar);

    auto *page = new QVBoxLayout(this);
    page->addWidget(box);
    page->addLayout(images);
    page->addLayout(buttons);
    page->addWidget(statusHolder);
}

// Returns null when no button has that object name.
QPushButton *MultiIRTest::button(const char *name) const
{
    return findChild<QPushButton *>(QLatin1String(name));
}

// True only while releaseTimer runs, which is from AwaitRelease finding the frame held until
// CheckRelease finds it free.
bool MultiIRTest::AwaitingRelease() const
{
    return releaseTimer->isActive();
}

setLightOpenCloseTime *MultiIRTest::lightTimeWidget() const
{
    return m_SetLightTimeWidget.data();
}

QString MultiIRTest::StatusText() const
{
    return m_pStatusLabel->text();
}

void MultiIRTest::SetStatus(const QString &html)
{
    m_pStatusLabel->setText(html);
}

void MultiIRTest::SetStartBtnEnabled(bool enabled)
{
    m_pStartBtn->setEnabled(enabled);
}

void MultiIRTest::SetStartBtnFocus()
{
    m_pStartBtn->setFocus(Qt::OtherFocusReason);
}

// Repeating timer; each tick runs SetConnectStatus.
void MultiIRTest::StartCheckConnectTimer(int ms)
{
    WriteDebugLog(LOG_GUI, "MultiIRTest::StartCheckConnectTimer", LOG_LEVEL_DETAIL, "  start checkConnectTimer, %d ms",
                  ms);
    checkConnectTimer->start(ms);
}

void MultiIRTest::SetSubTypeComboEnabled(bool enabled)
{
    m_pModelCombo->setEnabled(enabled);
}

void MultiIRTest::SetImgDetailRecv(int receiver)
{
    m_pImage->SetDetailRecv(receiver);
}

void MultiIRTest::SetRecvInfoText(const QString &text)
{
    m_pInfoLabel->setText(text);
}

void MultiIRTest::ShowRecvImgWidget(bool show)
{
    m_pRecvGrid->setVisible(show);
}

void MultiIRTest::GetRecvInfoText(QString &text)
{
    m_pImage->GetRecvInfo(text);
}

void MultiIRTest::SetImgViewMode(int mode)
{
    m_pImage->SetViewMode(mode);
}

void MultiIRTest::SetErrRecvNumText(const QString &text)
{
    m_pCountEdit->setText(text);
}

void MultiIRTest::SetWaveHighText(const QString &text)
{
    m_pWaveLabel->setText(text);
}

void MultiIRTest::SetRecvDiffText(const QString &text)
{
    m_pDiffLabel->setText(text);
}

// The start button is disabled first so a second click cannot queue another start. StartTest then
// runs from the event loop once this slot has returned.
int MultiIRTest::DealWithStart()
{
    m_pStartBtn->setEnabled(false);
    WriteDebugLog(LOG_GUI, "MultiIRTest::DealWithStart", LOG_LEVEL_DETAIL, "  start startTimer");
    startTimer->start(1);
    SetStatus(QString());
    return 0;
}

int MultiIRTest::DealWithQuit()
{
    close();
    return 0;
}

// The board never started, so nothing is stopped; the start button is enabled again for another
// try.
void MultiIRTest::StartFailed(int textId)
{
    m_pStartBtn->setEnabled(true);
    m_pImage->SetTestStart(0);
    m_pRecvGrid->SetShowFlag(0);
    m_nTestRunning = false;
    SetStatus(GetHtmlRedText(GetLangStr(textId)));
}

// The board started but its frame cannot be used, so the test is stopped and the window waits for
// the frame with nothing to run afterwards.
void MultiIRTest::StopForFailure(const char *why, int textId)
{
    m_pImage->SetTestStart(0);
    m_pRecvGrid->SetShowFlag(0);
    m_nTestRunning = false;
    WriteDebugLog(LOG_GUI, kStartFn, LOG_LEVEL_DETAIL, "  call Com Interface to stop MULTI IR Test !! %s", why);
    m_service.stop();
    WriteDebugLog(LOG_GUI, kStartFn, LOG_LEVEL_DETAIL, "  Stop MULTI IR Test OK!!");
    SetStatus(GetHtmlRedText(GetLangStr(textId)));
    AwaitRelease(AfterRelease::Nothing);
}

// Receivers past MULTIIR_MAX_RECV are not logged, even when nTotalRecvNum is larger.
void MultiIRTest::LogCurrentInfo(const char *title)
{
    const char *fn = "MultiIRTest::ResetBrdInfo";
    const MULTIIRINFO &m = g_stMultiIRInfo;
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "%s", title);
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "      acSubType == %s", m.acSubType);
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "      nTotalRecvNum == %d", m.nTotalRecvNum);
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "      nTotalSendNum == %d", m.nTotalSendNum);
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "      nMirroring == %d", m.nMirroring);
    for (int r = 0; r < m.nTotalRecvNum && r < MULTIIR_MAX_RECV; ++r)
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "      nSendNum[%d] == %d", r, m.nSendNum[r]);
}

// Three setups follow a successful start: a model chosen by the user; automatic with a board that
// is not the bulk type, matched by subtype in the model table; and automatic with a bulk board,
// built from the PCB design named by its firmware.
int MultiIRTest::StartTest()
{
    // Stopping the timer lets StartTest be called directly without being run a second time by the
    // timer later.
    if (startTimer->isActive())
        startTimer->stop();
    const int interval = m_pIntervalSlider->value();
    WriteDebugLog(LOG_GUI, kStartFn, LOG_LEVEL_DETAIL, "  Interval time:%d ms", interval);
    std::memset(m_pcSubType, 0, sizeof m_pcSubType);
    const bool automatic = m_pModelCombo->currentIndex() == 0;
    if (!automatic)
        CopyToBuffer(m_pcSubType, sizeof m_pcSubType, m_pModelCombo->currentText());
    WriteDebugLog(LOG_GUI, kStartFn, LOG_LEVEL_DETAIL,
                  "  call Com Interface to Start MULTI IR TEST !!m_pcSubType == %s", m_pcSubType);

    IRMULTDEVINFO info{};
    // A service without a start function counts as result 1, the same as a board refusing to
    // start.
    const int result = m_service.start ? m_service.start(interval, &info) : 1;
    if (result == 1) {
        WriteDebugLog(LOG_GUI, kStartFn, LOG_LEVEL_NOTICE, "Start MultiIR Test Error! Error NO:%d", result);
        StartFailed(547);
        return -1;
    }
    if (result != 0) {
        WriteDebugLog(LOG_GUI, kStartFn, LOG_LEVEL_NOTICE, "   Start MultiIR Test Error! Get subtype error!");
        StartFailed(694);
        return -1;
    }
    // Records from the board are terminated here whatever they held.
    info.szSN[sizeof info.szSN - 1] = '\0';
    info.szSubType[sizeof info.szSubType - 1] = '\0';
    info.szFirmwareName[sizeof info.szFirmwareName - 1] = '\0';
    CopyCString(m_pcSN, sizeof m_pcSN, info.szSN);
    CopyCString(m_pcSubType, sizeof m_pcSubType, info.szSubType);
    m_nBoardType = info.nBoardType;
    m_strFirmwareName = FromLocal8(info.szFirmwareName);
    WriteDebugLog(LOG_GUI, kStartFn, LOG_LEVEL_DETAIL, "  Subtype:%s", m_pcSubType);
    WriteDebugLog(LOG_GUI, kStartFn, LOG_LEVEL_DETAIL, "  SN:%s", m_pcSN);
    WriteDebugLog(LOG_GUI, kStartFn, LOG_LEVEL_DETAIL, "  szSubType:%s", info.szSubType);
    WriteDebugLog(LOG_GUI, kStartFn, LOG_LEVEL_DETAIL, "  firmwareName:%s", info.szFirmwareName);
    WriteDebugLog(LOG_GUI, kStartFn, LOG_LEVEL_DETAIL, "  boardtype:%d", m_nBoardType);
    WriteDebugLog(LOG_GUI, kStartFn, LOG_LEVEL_DETAIL, "  pcbDesign TotalNum:%d", g_cPcbDesign.count());

    // Selecting the combo entry runs ResetBrdInfo, which copies the matched model into
    // g_stMultiIRInfo.
    if (automatic && m_nBoardType != BOARD_TYPE_MULTI_IR_BULK) {
        const int model = ModelForSubType(g_astMultiIRModel, std::min(g_nMultiIRModelNum, MULTIIR_MODEL_NUM),
                                          FromLocal8(m_pcSubType));
        if (model < 0) {
            WriteDebugLog(LOG_GUI, kStartFn, LOG_LEVEL_NOTICE, "   Start MultiIR Test Error!SubType Not matched!");
            StopForFailure("2012 MultiIRBoard", 696);
            return -1;
        }
        m_pModelCombo->setCurrentIndex(model + 1);
    } else if (automatic) {
        Pub_SetIRDisplayMode(1);
        // A GetParam result of 0 is taken as no design found for the firmware name.
        if (g_cPcbDesign.GetParam(info.szFirmwareName, m_pDesign) == 0) {
            WriteDebugLog(LOG_GUI, kStartFn, LOG_LEVEL_NOTICE, "g_cPcbDesign.GetParam by name(%s) error",
                          info.szFirmwareName);
            StopForFailure("Auto GetSubType Error,2013 MultiIRBoard", 695);
            return -1;
        }
        WriteDebugLog(LOG_GUI, kStartFn, LOG_LEVEL_DETAIL, "  PcbDesign Info:");
        WriteDebugLog(LOG_GUI, kStartFn, LOG_LEVEL_DETAIL, "      rcvNum:%d", m_pDesign->rcvNum);
        WriteDebugLog(LOG_GUI, kStartFn, LOG_LEVEL_DETAIL, "      sndNum:%d", m_pDesign->sndNum);
        g_stMultiIRInfo = FrameFromDesign(*m_pDesign, g_stMultiIRInfo);
        WriteDebugLog(LOG_GUI, kStartFn, LOG_LEVEL_DETAIL, "      nHalfRcvSndNum:%d", g_stMultiIRInfo.nHalfRcvSndNum);
        LogCurrentInfo("  Current MultiIR Info(Auto Get):");
        SleepMs(1000);
        const IRCONFIG config = g_cBaseInfo[0].GetConfig();
        WriteDebugLog(LOG_GUI, kStartFn, LOG_LEVEL_DETAIL, "  workmode:%d", config.workMode);
        // Work modes 1 to 3 mean eight-bit values, with an image scale of 350 and a basic range of
        // 0..255. Any other mode, 0 for example, gives 5000 and 100..800.
        const bool eightBit = config.workMode >= 1 && config.workMode <= 3;
        g_gui_nMultiIR8BitMode = eightBit ? 1 : 0;
        g_gui_nMultiIRImgMaxValue = eightBit ? 350 : 5000;
        m_pBasicSlider->setRange(eightBit ? 0 : 100, eightBit ? 255 : 800);
    }

    WriteDebugLog(LOG_GUI, kStartFn, LOG_LEVEL_DETAIL, "  Start MULT IR TEST OK!!");
    m_pImage->SetTestStart(1);
    m_pRecvGrid->OnInitWidget();
    m_pImage->ResetImages();
    m_pImage->SetSN(m_pcSN);
    ClearFaultyBeamLists();
    // The delay grows with the interval: 50 ms gives 50*20+1000 = 2000 ms, 20 ms gives 1400 ms.
    // m_nTestRunning stays false until ShowImage runs, which is why closeEvent also checks this
    // timer.
    showImageTimer->start(interval * 20 + 1000);
    // Boards that are not the bulk type go back to sixteen-bit values, overriding any eight-bit
    // setup left by an earlier bulk test.
    if (m_nBoardType == BOARD_TYPE_MULTI_IR_BULK) {
        m_pLightTimeBtn->hide();
    } else {
        m_pLightTimeBtn->show();
        g_gui_nMultiIR8BitMode = 0;
        g_gui_nMultiIRImgMaxValue = 5000;
        m_pBasicSlider->setRange(100, 800);
    }
    return 0;
}

// Runs only after StartTest succeeded. The signal image repaints every 100 ms from here on.
void MultiIRTest::ShowImage()
{
    m_nTestRunning = true;
    m_pStopBtn->setEnabled(true);
    m_pStopBtn->setFocus();
    m_pSaveBtn->setEnabled(true);
    m_pDetailBtn->setEnabled(true);
    m_pSndInfoBtn->setEnabled(true);
    m_pLightTimeBtn->setEnabled(true);
    m_pImage->show();
    m_pImage->StartRefreshTimer(100);
    m_pRecvGrid->SetShowFlag(1);
    m_pRecvGrid->show();
}

// The display is halted in every case, but the board is asked to stop only when a test runs. A
// second call therefore does not stop the board again.
bool MultiIRTest::StopTest(const char *fn)
{
    m_pImage->SetTestStart(0);
    m_pRecvGrid->SetShowFlag(0);
    m_pImage->StopRefreshTimer();
    m_pWaveLabel->clear();
    m_pDiffLabel->clear();
    if (!m_nTestRunning)
        return false;
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  call Com Interface to stop MULTI IR Test !!");
    m_service.stop();
    m_nTestRunning = false;
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  Stop MULTI IR Test OK!!");
    return true;
}

// Only a real stop needs to wait for the frame to be freed.
int MultiIRTest::DealWithStop()
{
    if (StopTest("MultiIRTest::DealWithStop"))
        AwaitRelease(AfterRelease::Nothing);
    return 0;
}

void MultiIRTest::AwaitRelease(AfterRelease then)
{
    // A close overrides a draw-line start still waiting; a stop alone
    // replaces nothing.
    if (then != AfterRelease::Nothing)
        m_afterRelease = then;
    // A call made while the poll runs only records its action: a close during a pending draw-line
    // start makes RestartScan replace DrawLine, and the line test never starts.
    if (releaseTimer->isActive())
        return;
    // A service without stopStatus counts as a frame that is already free.
    if (!m_service.stopStatus || m_service.stopStatus() == 0) {
        // The action is cleared before it runs, so no later AwaitRelease finds a stale one.
        const AfterRelease now = m_afterRelease;
        m_afterRelease = AfterRelease::Nothing;
        RunAfterRelease(now);
        return;
    }
    WriteDebugLog(LOG_GUI, "MultiIRTest::AwaitRelease", LOG_LEVEL_DETAIL, "  wait for the frame to be free");
    ApplyButtons(FrameTestButtons());
    releaseTimer->start(kReleasePollMs);
}

// Stopping the poll first lets SetConnectStatus set the buttons again from its next tick.
void MultiIRTest::CheckRelease()
{
    if (m_service.stopStatus && m_service.stopStatus() != 0)
        return;
    releaseTimer->stop();
    WriteDebugLog(LOG_GUI, "MultiIRTest::CheckRelease", LOG_LEVEL_DETAIL, "  the frame is free");
    const AfterRelease then = m_afterRelease;
    m_afterRelease = AfterRelease::Nothing;
    RunAfterRelease(then);
}

// RestartScan starts the scan only if g_nNeedConnect is still 1 and the service has restartScan.
// It also sets g_gui_nIsScanning.
int MultiIRTest::RunAfterRelease(AfterRelease then)
{
    switch (then) {
    case AfterRelease::DrawLine: return StartLineTest();
    case AfterRelease::RestartScan:
        if (g_nNeedConnect == 1 && m_service.restartScan) {
            m_service.restartScan();
            g_gui_nIsScanning = 1;
        }
        return 0;
    case AfterRelease::Nothing:
        // The connection check sets the buttons on its next tick.
        return 0;
    }
    return 0;
}

// The automatic entry's text matches no model here, and empty text is skipped, so for those
// entries nothing is loaded and the info is only logged. A match copies the whole model record
// into g_stMultiIRInfo and enables start.
void MultiIRTest::ResetBrdInfo(int index)
{
    const QString text = m_pModelCombo->itemText(index);
    for (int n = 0; n < g_nMultiIRModelNum && n < MULTIIR_MODEL_NUM; ++n) {
        if (!text.isEmpty() && text == FromLocal8(g_astMultiIRModel[n].acSubType)) {
            g_stMultiIRInfo = g_astMultiIRModel[n];
            g_nMultiIRMirroring = g_astMultiIRModel[n].nMirroring;
            m_pStartBtn->setEnabled(true);
            m_pStartBtn->setFocus();
        }
    }
    LogCurrentInfo("  Current MultiIR Info:");
}

// The interval is only shown; it is not stored in a global.
void MultiIRTest::SetIntervalLineEditValue(int v)
{
    m_pIntervalEdit->setText(QString::number(v));
}

// Written to g_nMultiIRDiff as well, so the next window opens with it.
void MultiIRTest::SetDiffPercentLineEditValue(int v)
{
    m_nDiffPercent = v;
    g_nMultiIRDiff = v;
    m_pImage->SetDiffPercent(v);
    m_pDiffEdit->setText(Percent(v));
}

void MultiIRTest::SetComparePercentLineEditValue(int v)
{
    m_nComparePercent = v;
    g_nMultiIRCompare = v;
    m_pImage->SetComparePercent(v);
    m_pCompareEdit->setText(Percent(v));
}

// The basic value goes to both the signal image and the receiver grid, which judge against the
// same level.
void MultiIRTest::SetBaicValueLineEditValue(int v)
{
    m_nBasicValue = v;
    m_pImage->SetBasicValue(v);
    m_pRecvGrid->SetBasicValue(v);
    g_nMultiIRBasic = v;
    m_pBasicEdit->setText(QString::number(v));
}

// A result of -2 (cancelled) leaves the status empty.
int MultiIRTest::DealWithSave()
{
    SetStatus(QString());
    const int r = m_pImage->SaveImgToFile();
    if (r == 0)
        SetStatus(GetHtmlGreenText(GetLangStr(591)));
    else if (r == -1)
        SetStatus(GetHtmlRedText(GetLangStr(546)));
    return 0;
}

// Hides the test window while the parentless fault dialog is open; its backToTestWindow shows this
// window again. An older dialog still open is deleted later.
int MultiIRTest::DealWithDetail()
{
    hide();
    if (m_pErrDetail)
        m_pErrDetail->deleteLater();
    m_pErrDetail = new ErrSendDetailDlg;
    m_pErrDetail->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_pErrDetail, &ErrSendDetailDlg::backToTestWindow, this, &QWidget::show);
    m_pErrDetail->show();
    return 0;
}

// A parentless popup over the test window; g_gui_nSndInfoOpen is set once it shows.
int MultiIRTest::DealWithSndInfo()
{
    if (m_pSendGrid)
        m_pSendGrid->deleteLater();
    m_pSendGrid = new SendImgWidget(nullptr);
    m_pSendGrid->setAttribute(Qt::WA_DeleteOnClose);
    m_pSendGrid->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    connect(m_pSendGrid, &SendImgWidget::backToTestWindow, this, &QWidget::show);
    m_pSendGrid->show();
    g_gui_nSndInfoOpen = 1;
    return 0;
}

// Any running test is stopped first; the board is only asked to stop when one runs. If the frame
// is still held, the line test waits for AwaitRelease.
int MultiIRTest::DealWithDrawLine()
{
    SetStatus(QString());
    StopTest("MultiIRTest::DealWithStop");
    // The line test opens the frame: only once the frame test has let it go.
    if (m_service.stopStatus && m_service.stopStatus() != 0) {
        AwaitRelease(AfterRelease::DrawLine);
        return 0;
    }
    return StartLineTest();
}

// With no lineStart function or a nonzero result, the status shows red text 547 and no draw-line
// window opens.
int MultiIRTest::StartLineTest()
{
    const char *fn = "MultiIRTest::DealWithDrawLine";
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "Call Com Interface to Start MultiIR DrawLine Test");
    if (!m_service.lineStart || m_service.lineStart() != 0) {
        SetStatus(GetHtmlRedText(GetLangStr(547)));
        return -1;
    }
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  MultiIR DrawLine Test start OK!!");
    ShowDrawLineWindow();
    return 0;
}

int MultiIRTest::DealWithLightTime()
{
    // A window of its own over the test window, which would bury a window
    // without a parent.
    m_SetLightTimeWidget = new setLightOpenCloseTime(this);
    if (!m_SetLightTimeWidget) {
        WriteDebugLog(LOG_GUI, "MultiIRTest::DealWithLightTime", LOG_LEVEL_NOTICE, "m_SetLightTimeWidget==NULL");
        return 0;
    }
    // One setter at a time: a second one is not shown, and being hidden
    // and unowned it goes at once.
    if (g_gui_nSetLightTimeOpen == 1) {
        m_SetLightTimeWidget->deleteLater();
        return 0;
    }
    g_gui_nSetLightTimeOpen = 1;
    m_SetLightTimeWidget->SetBoardType(m_nBoardType);
    m_SetLightTimeWidget->show();
    return 0;
}

// Quit is never changed here and stays enabled.
void MultiIRTest::ApplyButtons(const FrameTestButtons &b)
{
    m_pStartBtn->setEnabled(b.start);
    m_pStopBtn->setEnabled(b.stop);
    m_pSaveBtn->setEnabled(b.save);
    m_pDetailBtn->setEnabled(b.detail);
    m_pSndInfoBtn->setEnabled(b.sendInfo);
    m_pLightTimeBtn->setEnabled(b.lightTime);
    m_pDrawLineBtn->setEnabled(b.drawLine);
}

// The link status is read on each tick, even during the release wait, so it is current when the
// poll ends.
void MultiIRTest::SetConnectStatus()
{
    m_nLinkStatus = m_service.linkStatus ? m_service.linkStatus() : 0;
    // The buttons stay disabled until the stopped test has let the frame go.
    if (releaseTimer->isActive())
        return;
    FrameTestButtons b;
    // When ButtonsForLink returns false, the buttons keep their present state.
    if (!ButtonsForLink(m_nLinkStatus, m_nTestRunning, &b))
        return;
    // On disconnect the test is marked as not running and the display goes back to the normal
    // view; the board is not asked to stop.
    if (m_nLinkStatus == 0) {
        WriteDebugLog(LOG_GUI, "MultiIRTest::SetConnectStatus", LOG_LEVEL_TRACE, "IRMulti Board disconnect!!");
        m_nTestRunning = false;
        m_pImage->SetViewMode(1);
        m_pImage->SetTestStart(0);
        m_pRecvGrid->SetShowFlag(0);
    }
    ApplyButtons(b);
}

// A bulk board's display mode, set by StartTest, is cleared. startTimer is stopped so a pending
// start never runs after the close.
void MultiIRTest::closeEvent(QCloseEvent *event)
{
    const char *fn = "MultiIRTest::closeEvent";
    if (m_nBoardType == BOARD_TYPE_MULTI_IR_BULK)
        Pub_ClearIRDisplayMode();
    event->accept();
    g_gui_bToolDlgOpen = 0;
    gui_WidgetType = -1;
    m_pImage->SetTestStart(0);
    m_pRecvGrid->SetShowFlag(0);
    m_pImage->StopRefreshTimer();
    if (checkConnectTimer->isActive()) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, " checkConnectTimer stop!!");
        checkConnectTimer->stop();
    }
    // A test started but not yet shown holds the frame as well.
    const bool started = m_nTestRunning || showImageTimer->isActive();
    startTimer->stop();
    showImageTimer->stop();
    if (started) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  call Com Interface to stop MULTI IR Test !!");
        m_service.stop();
        m_nTestRunning = false;
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  Stop MULTI IR Test OK!!");
    }
    // Hidden again so a later start decides anew whether it shows.
    m_pLightTimeBtn->hide();
    // The scan would find the frame still held by the test's threads: it
    // starts once they have let it go.
    AwaitRelease(g_nNeedConnect == 1 ? AfterRelease::RestartScan : AfterRelease::Nothing);
}

void MultiIRTest::showEvent(QShowEvent *event)
{
    // Opened again before the last close's scan restart: the scan stays
    // stopped for this test.
    if (m_afterRelease == AfterRelease::RestartScan)
        m_afterRelease = AfterRelease::Nothing;
    QDialog::showEvent(event);
}

// Escape is handled here because QDialog would reject and hide the window without a close event.
// Calling close() makes the stop and scan restart in closeEvent run.
void MultiIRTest::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        g_gui_bToolDlgOpen = 0;
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
