#include "tools/set_light_open_close_time.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QTimer>
#include <algorithm>
#include <cstring>

#include "boardcomm/device_requests.h"
#include "boardcomm/irmult_frame_test.h"
#include "foundation/debug_log.h"
#include "foundation/lang_text.h"
#include "foundation/misc_helpers.h"
#include "platform/display.h"
#include "touch/connect_pool.h"
#include "touch/irengine/base_info.h"
#include "ui_set_light_open_close_time.h"

int g_gui_nLightOpenBig = 0;
int g_gui_nLightOpenSmall = 0;
int g_gui_nLightCloseBig = 0;
int g_gui_nLightCloseSmall = 0;
int g_gui_nSetLightTimeOpen = 0;

namespace {

constexpr int kBulkFrame = 13;

// The bulk frame runs under the pool (its reader serves the request); the
// other frames are served by the frame test's thread. With no thread to
// serve it the request is refused at once (status -1, shown at the first
// poll as a failed send) rather than left pending for the time-out: nobody
// would ever take it, and a request left raised would be sent, unasked, by
// the reader of the next test.
int SendToFrame(int boardType, const INCRINFO &record)
{
    if (boardType != kBulkFrame)
        return IRMULTDeviceTest_SetIncr(&record);
    int seq = -1;
    for (int i = 0; i < POOL_SLOT_NUM && seq < 0; ++i)
        if (g_cPool.IsUsed(i))
            seq = i;
    return SetIncrInfo_Start(&record, seq);
}

} // namespace

INCRINFO LightTimeRecord(int boardType, const int config[28], int openBig, int openSmall, int closeBig, int closeSmall)
{
    INCRINFO r{};
    if (boardType == kBulkFrame && config)
        for (int i = 0; i < 4; ++i)
            r.nGain[i] = config[16 + i];
    r.nTime[0] = openBig;
    r.nTime[1] = openSmall;
    r.nTime[2] = closeBig;
    r.nTime[3] = closeSmall;
    return r;
}

setLightOpenCloseTime::setLightOpenCloseTime(QWidget *parent) : QWidget(parent), ui(new Ui::setLightOpenCloseTime)
{
    ui->setupUi(this);
    setWindowTitle(GetLangStr(749));
    // A window even when it has a parent, kept above that parent.
    setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    m_fields[0] = {ui->sliderOpenBig, ui->lineEditOpenBig, &g_gui_nLightOpenBig};
    m_fields[1] = {ui->sliderOpenSmall, ui->lineEditOpenSmall, &g_gui_nLightOpenSmall};
    m_fields[2] = {ui->sliderCloseBig, ui->lineEditCloseBig, &g_gui_nLightCloseBig};
    m_fields[3] = {ui->sliderCloseSmall, ui->lineEditCloseSmall, &g_gui_nLightCloseSmall};
    for (const Field &f : m_fields) {
        connect(f.slider, &QSlider::valueChanged, this, &setLightOpenCloseTime::SliderValueChanged);
        f.edit->setText(QString::number(*f.global));
        f.slider->setValue(*f.global);
    }
    ui->groupBoxLightOpen->setTitle(GetLangStr(750));
    ui->groupBoxLightClose->setTitle(GetLangStr(751));
    ui->labelOpenBig->setText(GetLangStr(752));
    ui->labelCloseBig->setText(GetLangStr(752));
    ui->labelOpenSmall->setText(GetLangStr(753));
    ui->labelCloseSmall->setText(GetLangStr(753));
    // The text carries a space for the messages that join it to another.
    ui->setBtn->setText(GetLangStr(503).trimmed());
    ui->quitBtn->setText(GetLangStr(10));
    m_pPollTimer = new QTimer(this);
    connect(m_pPollTimer, &QTimer::timeout, this, &setLightOpenCloseTime::CheckSetStatus);
    m_pTimeOut = new QTimer(this);
    m_pTimeOut->setSingleShot(true);
    connect(m_pTimeOut, &QTimer::timeout, this, &setLightOpenCloseTime::DealWithTimeOut);
    m_send = [this](const INCRINFO &r) { return SendToFrame(m_nBoardType, r); };
    m_status = [this] { return m_nBoardType == kBulkFrame ? SetIncrInfo_Status() : IRMULTDeviceTest_IncrStatus(); };
    // Centred on the window that opened it, else on the desktop.
    QRect over;
    if (parentWidget()) {
        over = parentWidget()->window()->geometry();
    } else {
        const tavimo::platform::ScreenRect d = tavimo::platform::VirtualDesktop(tavimo::platform::display());
        over = QRect(d.x, d.y, d.width, d.height);
    }
    const QSize size = FitStatusLine();
    move(over.x() + (over.width() - size.width()) / 2, over.y() + (over.height() - size.height()) / 2);
    setFixedSize(size);
}

setLightOpenCloseTime::~setLightOpenCloseTime()
{
    delete ui;
}

QSize setLightOpenCloseTime::FitStatusLine()
{
    ensurePolished();
    QSize widest;
    for (const QString &html :
         {GetHtmlGreenText(GetLangStr(498)), GetHtmlRedText(GetLangStr(506)), GetHtmlRedText(GetLangStr(754))}) {
        ui->labelStatus->setText(html);
        widest = widest.expandedTo(ui->labelStatus->sizeHint());
    }
    ui->labelStatus->clear();
    // The form's line is 121 wide, left of the buttons. A longer text gets
    // a row of its own under them, as wide as the groups or wider.
    const QRect beside = ui->labelStatus->geometry();
    const QRect buttons = ui->horizontalLayoutWidget->geometry();
    const int height = std::max(beside.height(), widest.height());
    QRect line(beside.topLeft(), QSize(std::max(beside.width(), widest.width()), height));
    if (line.right() >= buttons.left())
        line = QRect(beside.left(), buttons.bottom() + 1,
                     std::max(ui->groupBoxLightClose->geometry().right() - beside.left() + 1, widest.width()), height);
    ui->labelStatus->setGeometry(line);
    // The form's margins right of and below its widgets stay.
    const QSize form(400, 300);
    return form.expandedTo(QSize(line.right() + 1 + form.width() - 1 - buttons.right(),
                                 line.bottom() + 1 + form.height() - 1 - buttons.bottom()));
}

void setLightOpenCloseTime::SetSender(std::function<int(const INCRINFO &)> send, std::function<int()> status)
{
    m_send = std::move(send);
    m_status = std::move(status);
}

QString setLightOpenCloseTime::StatusText() const
{
    return ui->labelStatus->text();
}

void setLightOpenCloseTime::SliderValueChanged(int value)
{
    for (const Field &f : m_fields)
        if (f.slider == sender())
            f.edit->setText(QString::number(value));
}

void setLightOpenCloseTime::on_setBtn_clicked()
{
    const char *fn = "setLightOpenCloseTime::on_setBtn_clicked";
    ui->labelStatus->clear();
    int config[28] = {};
    if (m_nBoardType == kBulkFrame) {
        const IRCONFIG c = g_cBaseInfo[0].GetConfig();
        static_assert(sizeof c == sizeof config, "the frame configuration is 28 ints");
        std::memcpy(config, &c, sizeof config);
    }
    for (const Field &f : m_fields)
        *f.global = f.slider->value();
    const INCRINFO record = LightTimeRecord(m_nBoardType, config, g_gui_nLightOpenBig, g_gui_nLightOpenSmall,
                                            g_gui_nLightCloseBig, g_gui_nLightCloseSmall);
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  sidegain:(%d, %d, %d, %d)", record.nGain[0], record.nGain[1],
                  record.nGain[2], record.nGain[3]);
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  light time value:%d, %d, %d, %d", record.nTime[0], record.nTime[1],
                  record.nTime[2], record.nTime[3]);
    if (m_send)
        m_send(record);
    ui->setBtn->setEnabled(false);
    m_pPollTimer->start(1000);
    m_pTimeOut->start(60000);
}

void setLightOpenCloseTime::on_quitBtn_clicked()
{
    close();
}

void setLightOpenCloseTime::CheckSetStatus()
{
    const int status = m_status ? m_status() : -1;
    if (status == 0) {
        m_pPollTimer->stop();
        ui->labelStatus->setText(GetHtmlGreenText(GetLangStr(498)));
        ui->setBtn->setEnabled(true);
    } else if (status == -1) {
        m_pPollTimer->stop();
        ui->labelStatus->setText(GetHtmlRedText(GetLangStr(506)));
        ui->setBtn->setEnabled(true);
    }
}

void setLightOpenCloseTime::DealWithTimeOut()
{
    if (!m_pPollTimer->isActive())
        return;
    m_pPollTimer->stop();
    ui->labelStatus->setText(GetHtmlRedText(GetLangStr(754)));
    ui->setBtn->setEnabled(true);
}

void setLightOpenCloseTime::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void setLightOpenCloseTime::closeEvent(QCloseEvent *event)
{
    event->accept();
    g_gui_nSetLightTimeOpen = 0;
}
