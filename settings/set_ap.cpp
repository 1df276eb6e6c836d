/*
 * Runs the access-point settings dialog. It fills its pages from the stored AP record (APInfo_Get)
 * and may re-read the access point, depending on the mode. On apply it checks the form, saves it
 * to serverconfig.dat, sends it to the access point and stores it back with APInfo_Set. CheckInput
 * copies the form into the str* members that FillAPInfo and the apply read, so it must run first.
 * Two one-second timers follow the background work: one polls the NFC write, the other counts the
 * apply and then tests the connection. Both report on the one status line, so the last to finish
 * is what shows.
 */
#include "settings/set_ap.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QRegExpValidator>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "app/gui_globals.h"
#include "boardcomm/ap_link.h"
#include "boardcomm/nfc_channel.h"
#include "foundation/debug_log.h"
#include "foundation/folders.h"
#include "foundation/ini_file.h"
#include "foundation/lang_text.h"
#include "foundation/misc_helpers.h"
#include "foundation/password_codec.h"
#include "platform/message_box.h"
#include "settings/ap_settings.h"
#include "settings/ip_line.h"
#include "ui_set_ap.h"

namespace {

// The text of message id from GetLangStr, in the user's language.
QString T(int id)
{
    return GetLangStr(id);
}

// A text field of the record: cleared, then at most its width less one byte.
template <size_t N>
void PutField(char (&field)[N], const QString &text)
{
    std::memset(field, 0, N);
    const QByteArray bytes = text.toLocal8Bit();
    // The copy stops at N-1 bytes, so the memset's zero always ends the field: a 20-byte text in a
    // char[16] keeps its first 15 bytes.
    std::memcpy(field, bytes.constData(), std::min<size_t>(N - 1, static_cast<size_t>(bytes.size())));
}

template <size_t N>
QString Field(const char (&field)[N])
{
    // strnlen stops at N, so a field filled to the end without a zero reads as exactly N bytes,
    // never past the array.
    return QString::fromLocal8Bit(field, static_cast<int>(strnlen(field, N)));
}

// Style of the pressed page button; kPageOff is for the other two.
const char *const kPageOn = "background-color:rgb(240,240,240);border:0px;";
const char *const kPageOff = "background-color:transparent;border:0px;";

} // namespace

SetAP::SetAP(QWidget *parent) : QDialog(parent), ui(new Ui::SetAP), m_nMode(g_nIsAPNFC)
{
    ui->setupUi(this);
    setWindowTitle(T(710));
    ui->iplineEdit->InitLine(155, 21, 0);
    ui->apIpEdit->InitLine(155, 21, 0);
    // Created before InitPageValue, which starts the NFC write and this timer.
    m_pNfcTimer = new QTimer(this);
    connect(m_pNfcTimer, &QTimer::timeout, this, &SetAP::SlotSetToNFCStatus);
    InitPageValue();
    // Runs after InitPageValue has set the texts and before the centering below, so the window is
    // centered at its widened size.
    FitStatusLine();
    setWindowFlags(Qt::WindowCloseButtonHint);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect desk = screen->geometry();
        move((desk.width() - width()) / 2, (desk.height() - height()) / 2);
    }
    // SSIDs and passwords take at most 32 characters.
    for (QLineEdit *e : {ui->lineEditPwd, ui->lineEditSSID, ui->lineEditPwd_5G, ui->lineEditSSID_5G})
        e->setMaxLength(32);
    const QRegExp pwd(QStringLiteral("^[A-Za-z0-9]+$"));
    // A whole SSID needs at least two characters, the first a letter or digit, with dots and
    // hyphens allowed after it; "-ap" cannot be typed at all.
    const QRegExp name(QStringLiteral("^[A-Za-z0-9]+[A-Za-z0-9.-]+$"));
    ui->lineEditPwd->setValidator(new QRegExpValidator(pwd, this));
    ui->lineEditPwd_5G->setValidator(new QRegExpValidator(pwd, this));
    ui->lineEditSSID->setValidator(new QRegExpValidator(name, this));
    ui->lineEditSSID_5G->setValidator(new QRegExpValidator(name, this));
    // The filter swallows Return in both password fields and clears the status line when Apply is
    // pressed.
    ui->lineEditPwd->installEventFilter(this);
    ui->lineEditPwd_5G->installEventFilter(this);
    ui->setBtn->installEventFilter(this);

    // The mode, taken from g_nIsAPNFC at construction, decides which rows show, whether the access
    // point is read now, and, on apply, what is stored and sent.
    const APModeRules rules = APModeFor(m_nMode);
    ui->apIPLabel->setVisible(!rules.hideApRows);
    ui->apIpEdit->setVisible(!rules.hideApRows);
    ui->ndefLabel->setVisible(!rules.hideApRows);
    ui->ndefEdit->setVisible(!rules.hideApRows);
    m_pProgressTimer = new QTimer(this);
    connect(m_pProgressTimer, &QTimer::timeout, this, &SetAP::slotUpdateProgressBarTimeout);
    if (rules.readApOnOpen)
        GetValue();
    else
        ui->iplineEdit->SetReadOnly(!rules.localIpEditable && IsCompleteIPv4(ui->iplineEdit->GetText()));
    // Opens on the page that pushButton_wifi selects.
    ui->stackedWidget->setCurrentIndex(3);
    for (QPushButton *b : {ui->pushButton_5G, ui->pushButton_wifi, ui->pushButton_ip})
        connect(b, &QPushButton::clicked, this, &SetAP::SlotChangeButtonSkin);
    // Cancel goes through closeEvent, which clears g_gui_bToolDlgOpen.
    connect(ui->pushButtonCancel, &QPushButton::clicked, this, &QWidget::close);
}

SetAP::~SetAP()
{
    delete ui;
}

void SetAP::Status(const QString &html)
{
    ui->labelStatus->setText(html);
}

void SetAP::FitStatusLine()
{
    // Polishing first makes sizeHint use the style and font the dialog will show with.
    ensurePolished();
    const QString shown = ui->labelStatus->text();
    // Every status text the dialog sets: GetValue's failure, the apply start, the apply result and
    // the NFC result. A new Status text must be added here or the line may clip it.
    QStringList texts = {GetHtmlRedText(T(717) + T(652) + T(611)), GetHtmlGreenText(T(720)),
                         GetHtmlGreenText(T(710) + T(591)),        GetHtmlRedText(T(710) + T(546)),
                         GetHtmlGreenText(T(744) + T(591)),        GetHtmlRedText(T(744) + T(546))};
    // The input problems 1 to 5 that CheckInput may show.
    for (int problem = 1; problem <= 5; ++problem)
        texts << GetHtmlRedText(APInputProblemText(problem));
    QSize widest;
    for (const QString &html : texts) {
        ui->labelStatus->setText(html);
        widest = widest.expandedTo(ui->labelStatus->sizeHint());
    }
    // Measuring left the last text in the label; the one shown before is put back.
    ui->labelStatus->setText(shown);
    // The form's 431 x 311 stays the least; the line spans the window.
    const QRect line = ui->labelStatus->geometry();
    // The window is widened, never narrowed, to the widest text.
    const int w = std::max(width(), widest.width());
    ui->labelStatus->setGeometry(line.x(), line.y(), w, std::max(line.height(), widest.height()));
    setMinimumWidth(std::max(minimumWidth(), widest.width()));
    resize(w, height());
    // The form's check boxes are 21 high, less than some fonts need, and
    // its QR page's return button is narrower than its Chinese text.
    for (QAbstractButton *button :
         std::initializer_list<QAbstractButton *>{ui->showPswBox, ui->showPswBox_2, ui->returnButton})
        button->resize(button->size().expandedTo(button->sizeHint()));
}

void SetAP::InitPageValue()
{
    ui->labelIP->setText(T(718));
    ui->labelPwd->setText(T(711));
    ui->labelPwd_5G->setText(T(711));
    ui->labelSSID->setText(T(712));
    ui->labelSSID_5G->setText(T(712));
    ui->pushButtonCancel->setText(T(207));
    ui->showPswBox->setText(T(714));
    ui->showPswBox_2->setText(T(714));
    ui->setBtn->setText(T(661));
    ui->returnButton->setText(T(740));
    ui->tipsLabel->setText(T(741));
    ui->markButton->setToolTip(T(742));
    ui->lineEditPwd->setEchoMode(QLineEdit::Password);
    ui->lineEditPwd_5G->setEchoMode(QLineEdit::Password);

    // The address fields take only a complete IPv4 address and are then disabled, so a blank or
    // partial stored address leaves them as they were.
    const APINFO ap = APInfo_Get();
    const QString local = Field(ap.localip);
    if (IsCompleteIPv4(local)) {
        ui->iplineEdit->SetText(local.toLatin1().constData());
        ui->iplineEdit->SetEnabled(false);
    }
    const QString apIp = Field(ap.apip);
    if (IsCompleteIPv4(apIp)) {
        ui->apIpEdit->SetText(apIp.toLatin1().constData());
        ui->apIpEdit->SetEnabled(false);
    }
    ui->lineEditSSID->setText(Field(ap.ssid));
    ui->lineEditPwd->setText(Field(ap.pwd));
    ui->lineEditSSID_5G->setText(Field(ap.ssid_5G));
    ui->lineEditPwd_5G->setText(Field(ap.pwd_5G));
    ui->ndefEdit->setText(Field(ap.ndef));
    // The access point's address is only shown, never typed.
    ui->apIpEdit->SetReadOnly(true);
    ui->progressBar->hide();
    // Each call, on opening and after each successful GetValue, starts an NFC write and restarts
    // its poll.
    StartNfcWrite();
}

void SetAP::GetValue()
{
    ui->labelStatus->clear();
    APINFO ap = APInfo_Get();
    // Zero means the read worked; ap starts as the stored record, so any field the read does not
    // fill keeps its stored value.
    const bool read = GetAPParam_Start(&ap) == 0;
    if (read) {
        // Stored first, since InitPageValue fills the form from APInfo_Get.
        APInfo_Set(ap);
        WriteDebugLog(LOG_GUI, "SetAP::GetValue", LOG_LEVEL_DETAIL, " Get value success in AP Page.");
        InitPageValue();
    } else {
        WriteDebugLog(LOG_GUI, "SetAP::GetValue", LOG_LEVEL_DETAIL, " Get value failed in AP Page.");
        // Only the first SSID and password are cleared; the 5G fields and the addresses keep what
        // InitPageValue put there.
        ui->lineEditSSID->clear();
        ui->lineEditPwd->clear();
        Status(GetHtmlRedText(T(717) + T(652) + T(611)));
    }
    // A local address the access point did not give can be typed: read-only
    // and empty, it would keep every apply from passing CheckInput.
    ui->iplineEdit->SetReadOnly(IsCompleteIPv4(ui->iplineEdit->GetText()));
}

int SetAP::CheckInput()
{
    // Only these four are checked; the 5G pair and the access point's address are taken as they
    // are.
    const APInputTexts in{ui->iplineEdit->GetText(), ui->lineEditSSID->text(), ui->lineEditPwd->text(),
                          ui->ndefEdit->text()};
    const int problem = APInputProblem(in);
    if (problem != 0) {
        Status(GetHtmlRedText(APInputProblemText(problem)));
        return -1;
    }
    // Set only after a pass, so a failed check leaves the members as the last passing one left
    // them.
    strIP = in.ip;
    strSSID = in.ssid;
    strPasswd = in.pwd;
    strSSID_5G = ui->lineEditSSID_5G->text();
    strPasswd_5G = ui->lineEditPwd_5G->text();
    strNdef = in.ndef;
    strApIP = ui->apIpEdit->GetText();
    const char *fn = "SetAP::CheckInput";
    // The passwords are left out of the log.
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  Input Info to Set");
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "      strIP:%s", strIP.toLocal8Bit().constData());
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "      strSSID:%s", strSSID.toLocal8Bit().constData());
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "      strSSID_5G:%s", strSSID_5G.toLocal8Bit().constData());
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "      strNdef:%s", strNdef.toLocal8Bit().constData());
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "      strApIP:%s", strApIP.toLocal8Bit().constData());
    return 0;
}

void SetAP::FillAPInfo(APINFO *info) const
{
    // Zeroing first leaves every field not set below empty.
    std::memset(info, 0, sizeof *info);
    PutField(info->localip, strIP);
    PutField(info->ssid, strSSID);
    PutField(info->pwd, strPasswd);
    PutField(info->ssid_5G, strSSID_5G);
    PutField(info->pwd_5G, strPasswd_5G);
    PutField(info->ndef, strNdef);
    PutField(info->apip, strApIP);
}

void SetAP::on_setBtn_clicked()
{
    const char *fn = "SetAP::on_setBtn_clicked";
    ui->labelStatus->clear();
    if (CheckInput() != 0)
        return;
    // local keeps the plain passwords for the access point and APInfo_Set; only the file gets the
    // scrambled ones.
    APINFO local;
    FillAPInfo(&local);
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  apip:%s", local.apip);
    char pwd[300] = {};
    char pwd5G[300] = {};
    ScramblePassword(strPasswd.toLocal8Bit().constData(), pwd, sizeof pwd);
    ScramblePassword(strPasswd_5G.toLocal8Bit().constData(), pwd5G, sizeof pwd5G);

    const QString path = QString::fromLocal8Bit(g_szConfigPath) + QStringLiteral("/serverconfig.dat");
    // Without serverconfig.dat nothing is stored, sent or written to NFC.
    if (!QFileInfo(path).isFile()) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "%s not exits", path.toLocal8Bit().constData());
        return;
    }
    // The folder's hidden state is lifted for the write and set again after; the inner block
    // destroys the IniFile before that.
    ConfigDirHideSet(g_szConfigPath, 0);
    {
        IniFile ini(path, IniFile::Codec::System);
        // The NDEF text is always stored, the AP keys only in modes that ask for them.
        if (APModeFor(m_nMode).storeApSection) {
            ini.setValue(QStringLiteral("AP/IP"), strIP);
            ini.setValue(QStringLiteral("AP/ssid"), strSSID);
            ini.setValue(QStringLiteral("AP/pwd"), pwd);
            ini.setValue(QStringLiteral("AP/ssid_5G"), strSSID_5G);
            ini.setValue(QStringLiteral("AP/pwd_5G"), pwd5G);
        }
        ini.setValue(QStringLiteral("AP/ndef"), strNdef);
        // A failed write is only logged: the access point, the record and NFC still get the new
        // values.
        if (!ini.sync())
            WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "%s not written", path.toLocal8Bit().constData());
    }
    ConfigDirHideSet(g_szConfigPath, 1);
    std::memset(pwd, 0, sizeof pwd);
    std::memset(pwd5G, 0, sizeof pwd5G);

    if (APModeFor(m_nMode).sendToAp) {
        const int rc = SetAPParam_Start(&local);
        // The result is only logged; the progress and connection test follow either way.
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, rc == 0 ? "Local wifi Set succeed" : "Local wifi Set failure");
    }
    // Stored before the apply, which takes the access point's address from APInfo_Get.
    APInfo_Set(local);
    StartNfcWrite();
    StartApplyProgress();
}

void SetAP::StartNfcWrite()
{
    SaveAPInfoToNFC_Start();
    // The count of -1 answers starts again with each write.
    m_nNfcDeadPolls = 0;
    // start restarts a running poll, so a second write replaces the first one's polling.
    m_pNfcTimer->start(1000);
}

void SetAP::StartApplyProgress()
{
    ui->labelStatus->clear();
    // Checks the same form again; after on_setBtn_clicked it passes.
    if (CheckInput() != 0)
        return;
    Status(GetHtmlGreenText(T(720)));
    // The QR button stays off until the progress ends.
    ui->markButton->setEnabled(false);
    ExecuteAPScript_Start(APInfo_Get().apip);
    ui->progressBar->reset();
    ui->progressBar->show();
    m_pProgressTimer->start(1000);
}

void SetAP::slotUpdateProgressBarTimeout()
{
    ++m_nApplyCount;
    // Integer division rounds down: were kApplyTicks 40, tick 10 would show 10*100/40 = 25.
    ui->progressBar->setValue(m_nApplyCount * 100 / kApplyTicks);
    if (m_nApplyCount < kApplyTicks)
        return;
    // Reset so the next apply counts from zero.
    m_nApplyCount = 0;
    ui->progressBar->setValue(100);
    ui->progressBar->hide();
    m_pProgressTimer->stop();
    ui->markButton->setEnabled(true);
    const APINFO ap = APInfo_Get();
    // Tests with the stored record, which on_setBtn_clicked set to the applied values.
    if (AP_ConnectTest(&ap) == 0) {
        WriteDebugLog(LOG_GUI, "SetAP::slotUpdateProgressBarTimeout", LOG_LEVEL_DETAIL, " Apply success");
        Status(GetHtmlGreenText(T(710) + T(591)));
    } else {
        WriteDebugLog(LOG_GUI, "SetAP::slotUpdateProgressBarTimeout", LOG_LEVEL_INFO, "Unfinished Apply");
        Status(GetHtmlRedText(T(710) + T(546)));
    }
}

void SetAP::SlotSetToNFCStatus()
{
    const int status = SaveAPInfoToNFC_Status();
    // -1: the NFC thread has ended and nobody will carry the write out.
    const bool dead = status == -1 && ++m_nNfcDeadPolls >= kNfcDeadTicks;
    // 0 is success and 2 failure; any other answer keeps polling.
    if (status == 0) {
        m_pNfcTimer->stop();
        Status(GetHtmlGreenText(T(744) + T(591)));
        WriteDebugLog(LOG_GUI, "SetAP::SlotSetToNFCStatus", LOG_LEVEL_DETAIL, "   Set to NFC succeed");
    } else if (status == 2 || dead) {
        m_pNfcTimer->stop();
        Status(GetHtmlRedText(T(744) + T(546)));
        WriteDebugLog(LOG_GUI, "SetAP::SlotSetToNFCStatus", LOG_LEVEL_DETAIL, "   Set to NFC failure");
    }
}

void SetAP::on_markButton_clicked()
{
    ui->showPicLabel->clear();
    // The text is built before the check; a failed check leaves the picture cleared and the page
    // unchanged.
    const QString text = APQRText(ui->lineEditSSID->text(), ui->lineEditPwd->text(), ui->iplineEdit->GetText(),
                                  ui->lineEditSSID_5G->text(), ui->lineEditPwd_5G->text());
    if (CheckInput() != 0)
        return;
    ShowQRCode(text);
    // Page 1 opens even when ShowQRCode put the blank picture there.
    ui->stackedWidget->setCurrentIndex(1);
}

void SetAP::ShowQRCode(const QString &text)
{
    const QImage symbol = APQRSymbol(text.toLocal8Bit());
    // A null symbol gets the blank picture and an empty m_qrImage, so no earlier code is kept.
    if (symbol.isNull()) {
        ClearQRPicture();
        return;
    }
    m_qrImage = APQRPicture(symbol);
    ui->showPicLabel->setPixmap(QPixmap::fromImage(m_qrImage));
}

void SetAP::ClearQRPicture()
{
    ui->showPicLabel->setPixmap(QPixmap::fromImage(APQRBlank()));
    m_qrImage = QImage();
}

void SetAP::on_returnButton_clicked()
{
    ui->stackedWidget->setCurrentIndex(3);
}

void SetAP::on_showPswBox_clicked(bool checked)
{
    ui->lineEditPwd->setEchoMode(checked ? QLineEdit::Normal : QLineEdit::Password);
}

void SetAP::on_showPswBox_2_clicked(bool checked)
{
    ui->lineEditPwd_5G->setEchoMode(checked ? QLineEdit::Normal : QLineEdit::Password);
}

void SetAP::ShortPasswordNotice(const QString &text)
{
    // Warns for 1 to 7 characters: "abc" shows the notice; an empty or 8-character password does
    // not.
    if (text.size() >= 1 && text.size() <= 7)
        tavimo::platform::messageBoxes().show(tavimo::platform::MessageBoxService::Information, T(671), T(719));
}

void SetAP::on_lineEditPwd_editingFinished()
{
    // eventFilter eats Return here, so this comes from focus loss or the keypad Enter.
    ui->lineEditPwd->clearFocus();
    ShortPasswordNotice(ui->lineEditPwd->text());
}

void SetAP::on_lineEditPwd_5G_editingFinished()
{
    ui->lineEditPwd_5G->clearFocus();
    ShortPasswordNotice(ui->lineEditPwd_5G->text());
}

void SetAP::SlotChangeButtonSkin()
{
    QObject *from = sender();
    // Highlights the pressed button and dims the other two.
    for (QPushButton *b : {ui->pushButton_5G, ui->pushButton_wifi, ui->pushButton_ip})
        b->setStyleSheet(QString::fromLatin1(b == from ? kPageOn : kPageOff));
    if (from == ui->pushButton_5G)
        ui->stackedWidget->setCurrentIndex(2);
    else if (from == ui->pushButton_ip)
        ui->stackedWidget->setCurrentIndex(0);
    else if (from == ui->pushButton_wifi)
        ui->stackedWidget->setCurrentIndex(3);
}

bool SetAP::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->lineEditPwd || watched == ui->lineEditPwd_5G) {
        // Return is eaten here, so it neither finishes the edit nor reaches the dialog; all other
        // events go on.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Return)
            return true;
        return false;
    }
    if (watched == ui->setBtn) {
        // Clears the old status as the press begins, before the click runs on_setBtn_clicked; the
        // button still gets the press.
        if (event->type() == QEvent::MouseButtonPress)
            ui->labelStatus->clear();
        return false;
    }
    return QDialog::eventFilter(watched, event);
}

void SetAP::keyPressEvent(QKeyEvent *event)
{
    // close runs closeEvent.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    // Other keys go to QWidget's handler, which skips QDialog's Enter and Escape handling.
    QWidget::keyPressEvent(event);
}

void SetAP::showEvent(QShowEvent *event)
{
    // In mode 2 the 5G button is hidden; the page itself stays in the stack.
    ui->pushButton_5G->setVisible(m_nMode != 2);
    QDialog::showEvent(event);
}

void SetAP::closeEvent(QCloseEvent *event)
{
    // Closing is never refused; the shared g_gui_bToolDlgOpen flag is cleared.
    event->accept();
    g_gui_bToolDlgOpen = 0;
}
