/*
 * Runs the factory dialog that burns board information and hotkey strips into a board over HID.
 * Detect reads the board type into g_nBoardType and lists that family's models. Choosing a model
 * copies its record into g_stBoardInfo and its key table into g_stKeyInfo. A valid serial number
 * then enables either Write, which burns the record and decides whether Burn, Calibrate or
 * Composite comes next, or Burn, which writes the keys. The steps run from single-shot timers so
 * the status text paints between them. Buttons are enabled and disabled along the way to keep that
 * order.
 */
#include "factory/burn_board_info.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <cstring>

#include "app/calibrate_openers.h"
#include "app/complex_calibrate_page.h"
#include "app/gui_globals.h"
#include "app/hotkey_calibrate_page.h"
#include "app/hotkey_geometry.h"
#include "boardcomm/device_scan.h"
#include "boardcomm/hid_boardinfo_burn.h"
#include "boardcomm/hid_connect.h"
#include "boardcomm/hid_transport.h"
#include "factory/board_info_rules.h"
#include "factory/board_tables.h"
#include "factory/burn_record.h"
#include "factory/model_folder.h"
#include "foundation/board_records.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/lang_text.h"
#include "foundation/misc_helpers.h"
#include "foundation/ms_clock.h"
#include "touch/socket_server.h"

// Holds the type the last detection found; -1 means no board.
int g_nBoardType = -1;

namespace {

QString T(int id)
{
    return GetLangStr(id);
}

// These two families are calibrated with the composite page rather than the single hotkey page.
bool IsCompositeType(int type)
{
    return type == BOARD_TYPE_EMIR || type == BOARD_TYPE_EMIR_IR;
}

} // namespace

BurnBoardInfo::BurnBoardInfo(QWidget *parent) : QDialog(parent)
{
    setObjectName("BurnBoardInfo");
    // The n-th entry becomes m_buttons[n], so this order must match the button indices the rest of
    // the dialog uses.
    const struct {
        int id;
        const char *name;
    } buttons[7] = {{451, "detectButton"}, {456, "writeButton"}, {670, "calibrateButton"}, {10, "quitButton"},
                    {467, "readButton"},   {469, "burnButton"},  {481, "compositeButton"}};
    for (int i = 0; i < 7; ++i) {
        m_buttons[i] = new QPushButton(T(buttons[i].id), this);
        m_buttons[i]->setObjectName(buttons[i].name);
        m_buttons[i]->setMinimumHeight(40);
        // Without autoDefault a button does not act as the dialog's default, so Enter pressed in
        // the serial field does not press the focused button.
        m_buttons[i]->setAutoDefault(false);
    }
    auto *typeLabel = new QLabel(T(458), this);
    m_boardTypeEdit = new QLineEdit(this);
    m_boardTypeEdit->setReadOnly(true);
    m_subType = new QComboBox(this);
    // The operator can type to find a model, but typed text never becomes a new item.
    m_subType->setEditable(true);
    m_subType->setInsertPolicy(QComboBox::NoInsert);
    QFont f = m_subType->font();
    f.setPointSize(15);
    m_subType->setFont(f);
    for (QLabel *&l : m_countLabels)
        l = new QLabel(this);
    m_params = new QTextEdit(this);
    m_params->setObjectName("paramBox");
    // The read-back box exists only when g_nReadFlash is 1, and every later use checks m_readBack
    // for null.
    if (g_nReadFlash == 1) {
        m_readBack = new QTextEdit(this);
        m_readBack->setObjectName("readBackBox");
        m_readBack->setReadOnly(true);
    }
    auto *serialLabel = new QLabel(T(455), this);
    m_serialEdit = new QLineEdit(this);
    m_serialEdit->setObjectName("serialEdit");
    m_serialEdit->setMaxLength(BOARD_SERIAL_LEN);
    // The box starts checked and hidden; ShowSerialBox shows it only for families whose serial
    // number may be left out.
    m_serialBox = new QCheckBox(T(489), this);
    m_serialBox->setChecked(true);
    m_serialBox->hide();
    m_statusBar = new QStatusBar(this);
    m_status = new QLabel(m_statusBar);
    m_status->setObjectName("statusLabel");
    // The status is rich text because success and failure texts arrive as coloured HTML.
    m_status->setTextFormat(Qt::RichText);
    m_statusBar->addWidget(m_status, 1);
    LayOutForm(typeLabel, serialLabel);
    ConnectControls();
}

// The board's type, model, counts, parameters, serial number and status on
// the left; the buttons in the order of the work on the right.
void BurnBoardInfo::LayOutForm(QLabel *typeLabel, QLabel *serialLabel)
{
    auto *left = new QVBoxLayout;
    auto *typeRow = new QHBoxLayout;
    typeRow->addWidget(typeLabel);
    typeRow->addWidget(m_boardTypeEdit);
    left->addLayout(typeRow);
    left->addWidget(m_subType);
    auto *counts = new QHBoxLayout;
    for (QLabel *l : m_countLabels)
        counts->addWidget(l);
    left->addLayout(counts);
    if (m_readBack) {
        auto *boxes = new QHBoxLayout;
        boxes->addWidget(m_params);
        boxes->addWidget(m_readBack);
        left->addLayout(boxes, 1);
    } else {
        left->addWidget(m_params, 1);
    }
    m_serialRow = new QHBoxLayout;
    m_serialRow->addWidget(serialLabel);
    m_serialRow->addWidget(m_serialEdit, 1);
    left->addLayout(m_serialRow);
    left->addWidget(m_statusBar);
    auto *right = new QVBoxLayout;
    right->addWidget(m_buttons[Detect]);
    right->addStretch();
    // Without the read-back box the Read button is hidden, and SetButtonEnabled never enables it.
    if (m_readBack)
        right->addWidget(m_buttons[Read]);
    else
        m_buttons[Read]->hide();
    for (int b : {Write, Composite, Calibrate, Burn})
        right->addWidget(m_buttons[b]);
    right->addStretch();
    right->addWidget(m_buttons[Quit]);
    auto *main = new QHBoxLayout(this);
    main->addLayout(left, 1);
    main->addLayout(right);
    setFixedSize(650, 600);
    setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint);
    setWindowTitle(T(450));
}

void BurnBoardInfo::ConnectControls()
{
    // All five timers are single-shot. D runs the board-information write and E the key burn, each
    // 100 ms after the step that starts it.
    QTimer **timers[5] = {&m_timerA, &m_timerB, &m_timerC, &m_timerD, &m_timerE};
    for (QTimer **t : timers) {
        *t = new QTimer(this);
        (*t)->setSingleShot(true);
    }
    connect(m_timerD, &QTimer::timeout, this, &BurnBoardInfo::DealWithWrite);
    connect(m_timerE, &QTimer::timeout, this, &BurnBoardInfo::WriteHotkeyWindows);

    // The dialog starts empty, with only Detect, Quit and, where present, Read usable, so nothing
    // can be burned before a board is detected.
    ClearInfo();
    ClearSubTypeCombo();
    for (int b : {Write, Calibrate, Burn, Composite})
        SetButtonEnabled(b, false);
    connect(m_buttons[Detect], &QPushButton::clicked, this, &BurnBoardInfo::SetBoardDetailInfo);
    // Every change of model reloads the record and resets the serial number through ResetInfo.
    connect(m_subType, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &BurnBoardInfo::ResetInfo);
    connect(m_serialEdit, &QLineEdit::textChanged, this, &BurnBoardInfo::DealWithSerialNum);
    connect(m_serialBox, &QCheckBox::stateChanged, this, &BurnBoardInfo::DealWithIsNeedSN);
    connect(m_buttons[Write], &QPushButton::clicked, this, &BurnBoardInfo::DealWithWriteDefaultParam);
    connect(m_buttons[Calibrate], &QPushButton::clicked, this, &BurnBoardInfo::DealWithCalibrate);
    connect(m_buttons[Composite], &QPushButton::clicked, this, &BurnBoardInfo::DealWithMultiCalibrate);
    connect(m_buttons[Burn], &QPushButton::clicked, this, &BurnBoardInfo::DealWithBurnWindows);
    connect(m_buttons[Quit], &QPushButton::clicked, this, &BurnBoardInfo::DealWithQuit);
    if (m_readBack)
        connect(m_buttons[Read], &QPushButton::clicked, this, &BurnBoardInfo::DealWithRead);
    m_buttons[Detect]->setFocus();
}

BurnBoardInfo::~BurnBoardInfo() = default;

// --- small operations ------------------------------------------------------------

void BurnBoardInfo::ShowStatus(const QString &html)
{
    m_status->setText(html);
}

QString BurnBoardInfo::StatusText() const
{
    return m_status->text();
}

QString BurnBoardInfo::ParameterText() const
{
    return m_params->toPlainText();
}

QString BurnBoardInfo::ReadBackText() const
{
    return m_readBack ? m_readBack->toPlainText() : QString();
}

void BurnBoardInfo::AppendLines(QTextEdit *box, const QStringList &lines)
{
    for (const QString &l : lines)
        box->append(l);
}

void BurnBoardInfo::ClearInfo()
{
    for (QLabel *l : m_countLabels)
        l->clear();
    m_params->clear();
    // Signals are blocked so that clearing the text does not run the serial check, which would
    // disable buttons and print a length error.
    m_serialEdit->blockSignals(true);
    m_serialEdit->clear();
    m_serialEdit->blockSignals(false);
    m_serialEdit->setReadOnly(true);
    m_statusBar->clearMessage();
    m_status->clear();
    if (m_readBack)
        m_readBack->clear();
}

void BurnBoardInfo::ClearSubTypeCombo()
{
    m_subType->blockSignals(true);
    m_subType->clear();
    m_subType->blockSignals(false);
}

void BurnBoardInfo::ClearBoardTypeEdit()
{
    m_boardTypeEdit->clear();
}

void BurnBoardInfo::SetButtonEnabled(int which, bool enable)
{
    // Indices outside the button range are ignored, and so is Read when there is no read-back box.
    if (which < 0 || which > Composite || (which == Read && g_nReadFlash != 1))
        return;
    m_buttons[which]->setEnabled(enable);
}

bool BurnBoardInfo::ButtonEnabled(int which) const
{
    return which >= 0 && which <= Composite && m_buttons[which]->isEnabled();
}

// Index 0 is the board-type field and 1 the serial field; any other value does nothing.
void BurnBoardInfo::SetEditReadOnly(int which, bool readOnly)
{
    if (which == 0)
        m_boardTypeEdit->setReadOnly(readOnly);
    else if (which == 1)
        m_serialEdit->setReadOnly(readOnly);
}

void BurnBoardInfo::CalcTotalHotkeyNum()
{
    SumHotkeyNum(g_stKeyInfo, g_stBoardInfo);
}

void BurnBoardInfo::ShowSerialBox(bool show)
{
    if (show) {
        // The box is checked with signals blocked so that showing it does not run
        // DealWithIsNeedSN.
        m_serialBox->blockSignals(true);
        m_serialBox->setChecked(true);
        m_serialBox->blockSignals(false);
        m_serialRow->addWidget(m_serialBox);
        m_serialBox->show();
    } else {
        m_serialRow->removeWidget(m_serialBox);
        m_serialBox->hide();
    }
}

// --- detection and models -----------------------------------------------------------

int BurnBoardInfo::SetBoardDetailInfo()
{
    const char *fn = "BurnBoardInfo::SetBoardDetailInfo";
    ClearBoardTypeEdit();
    ClearInfo();
    ClearSubTypeCombo();
    SetButtonEnabled(Calibrate, false);
    SetButtonEnabled(Burn, false);
    ShowSerialBox(false);
    // Repainting shows the cleared form before detection, which blocks until it returns.
    repaint();
    // If detection fails the form stays empty and -2 is returned. A result of -1 in g_nBoardType
    // also leaves the fields empty, but returns 0.
    if (DetectHidDevice_Start(&g_nBoardType) != 0) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "DetectHidDevice_Start faliure");
        return -2;
    }
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "DetectHidDevice_Start ok!!! g_nBoardType == %d", g_nBoardType);
    if (g_nBoardType != -1) {
        // The first item, which is empty, becomes current as it is added, so ResetInfo runs once
        // with no model chosen. GetBoardInfo then only sets the three count labels to 0.
        SetSubTypeInfo(g_nBoardType);
        GetBoardInfo(g_nBoardType, &g_stBoardInfo);
        const BoardTypeName name = BoardTypeNameOf(g_nBoardType);
        // A textId of 0 means the name is shown as the literal text, with no language lookup.
        m_boardTypeEdit->setText(name.textId ? T(name.textId) : QString::fromUtf8(name.literal));
    }
    m_params->setReadOnly(true);
    m_serialEdit->setReadOnly(true);
    return 0;
}

void BurnBoardInfo::SetSubTypeInfo(int boardType)
{
    // The empty first item means no model is chosen until the operator picks one; an unknown type
    // gets only this item.
    m_subType->addItem(QString());
    const int table = SubTypeTableOf(boardType);
    if (table < 0) {
        WriteDebugLog(LOG_GUI, "BurnBoardInfo::SetSubTypeInfo", LOG_LEVEL_NOTICE, "SetSubTypeInfo: unknown board type");
        return;
    }
    const SUBTYPETABLES &t = SubTypeTables();
    for (int i = 0; i < t.counts[table]; ++i)
        m_subType->addItem(FieldText(t.entries[table][i].acSubType, BOARDINFO_SUBTYPE_LEN));
}

int BurnBoardInfo::GetBoardInfo(int boardType, BOARDINFO *out)
{
    const char *fn = "BurnBoardInfo::GetBoardInfo";
    if (!out) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "pBoardInfo == NULL");
        return -1;
    }
    // The counts are reset first, so with no model chosen or no match the labels show 0.
    m_counts[0] = m_counts[1] = m_counts[2] = 0;
    const int table = SubTypeTableOf(boardType);
    const QString current = m_subType->currentText();
    if (table >= 0 && !current.isEmpty()) {
        const SUBTYPETABLES &t = SubTypeTables();
        // The loop does not stop at a match: every entry with this name is dumped and copied, so
        // with duplicate names the last one ends up in out.
        for (int i = 0; i < t.counts[table]; ++i) {
            const BOARDINFO &e = t.entries[table][i];
            if (FieldText(e.acSubType, BOARDINFO_SUBTYPE_LEN) != current)
                continue;
            m_params->append("default param");
            AppendLines(m_params, CommonInfoLines(e));
            AppendLines(m_params, FamilyInfoLines(e, boardType, false));
            // A capacitive model with keys but no strip rectangle shows the red 490 text and
            // returns -1. out keeps its old contents, and the labels keep the text they had.
            if (boardType == BOARD_TYPE_CAPACITIVE && HasHotkeys(e) && !IsHotkeyCoordValid(e)) {
                WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "have hotkey but IsHotkeyCoordValid() return false");
                ShowStatus(GetHtmlRedText(T(490)));
                return -1;
            }
            m_counts[0] = e.nLeftHotkeyNum;
            m_counts[1] = e.nRightHotkeyNum;
            m_counts[2] = e.nBottomHotkeyNum;
            *out = e;
            if (boardType == BOARD_TYPE_EMIR_EM)
                out->nBoardType = 12;
        }
    }
    const int ids[3] = {452, 453, 454};
    for (int s = 0; s < 3; ++s)
        m_countLabels[s]->setText(T(ids[s]) + QString::number(m_counts[s]));
    return 0;
}

void BurnBoardInfo::ResetInfo(int)
{
    ClearInfo();
    WriteDebugLog(LOG_GUI, "BurnBoardInfo::ResetInfo", LOG_LEVEL_DETAIL, "  g_nBoardType:%d", g_nBoardType);
    // A serial number set aside, and one accepted, belong to the model they
    // were given for: nothing is burned for the new one until its own is.
    m_bSerialSaved = false;
    SetButtonEnabled(Write, false);
    SetButtonEnabled(Burn, false);
    GetBoardInfo(g_nBoardType, &g_stBoardInfo);
    const KEYINFO *tables = DefaultKeyTables();
    // The loop has no break, so if several tables carry the record's layout id the last one is
    // copied. With no match, g_stKeyInfo keeps the previous model's keys.
    for (int i = 0; i < DEFAULT_KEY_TABLE_NUM; ++i)
        if (tables[i].nLayout == g_stBoardInfo.nExpressKey)
            g_stKeyInfo = tables[i];
    m_serialEdit->setFocus();
    // The optional-number box is offered only for such families, only once a model is chosen and
    // only without read-back.
    if (SerialOptional(g_nBoardType) && !m_subType->currentText().isEmpty() && g_nReadFlash != 1)
        ShowSerialBox(true);
    // In read-back mode the serial field stays read-only.
    m_serialEdit->setReadOnly(g_nReadFlash == 1);
}

// --- serial number ------------------------------------------------------------------

int BurnBoardInfo::CheckSerialNum()
{
    const char *fn = "BurnBoardInfo::CheckSerialNum";
    m_statusBar->clearMessage();
    m_status->clear();
    const QString text = m_serialEdit->text();
    // Once an IR, multi-IR or bulk board has had its number set aside, the record's field is zero.
    // The required first 8 characters then come from the saved copy.
    const bool savedCase = m_bSerialSaved && (g_nBoardType == BOARD_TYPE_IR || g_nBoardType == BOARD_TYPE_MULTI_IR ||
                                              g_nBoardType == BOARD_TYPE_MULTI_IR_BULK);
    const QString prefix = savedCase ? FieldText(m_acSavedSerial, 8) : FieldText(g_stBoardInfo.acSerialNum, 8);
    // The checks run in a fixed order: length, then blanks, then prefix. A 13-character text gives
    // the 463 text followed by 14, and a 14-character text with a space gives the red 480 text.
    const SerialProblem p = CheckBoardSerial(text, prefix);
    if (p != SerialProblem::None) {
        if (p == SerialProblem::Length) {
            WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "The len of szSerialNum must be %d", BOARD_SERIAL_LEN);
            ShowStatus(T(463) + QString::number(BOARD_SERIAL_LEN));
        } else if (p == SerialProblem::Blank) {
            WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "there is blank space in the szSerialNum");
            ShowStatus(GetHtmlRedText(T(480)));
        } else {
            WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "The first 8 bits of serialNum is incorrect");
            ShowStatus(GetHtmlRedText(T(464)));
        }
        // Whatever burns the board information must not burn a number that
        // an earlier text left in the record.
        SetButtonEnabled(Write, false);
        SetButtonEnabled(Burn, false);
        return -1;
    }
    // Only a fully valid text reaches the record, and accepting it uses up the saved copy.
    CopySerialField(g_stBoardInfo.acSerialNum, BOARDINFO_SN_LEN, text);
    if (savedCase)
        m_bSerialSaved = false;
    // Families that burn the number with the key table go straight to Burn. The flag is false so
    // that WriteKeys derives the keys from the strip rectangles.
    if (SerialBurnedWithKeys(g_nBoardType)) {
        m_bHotkeyCoordInvalid = false;
        SetButtonEnabled(Burn, true);
        m_buttons[Burn]->setFocus();
    } else {
        // When the record has keys but an unusable strip rectangle, WriteKeys later writes
        // g_stKeyInfo's positions as they are instead of deriving them from the rectangles.
        m_bHotkeyCoordInvalid = HasHotkeys(g_stBoardInfo) && !IsHotkeyCoordValid(g_stBoardInfo);
        if (m_bHotkeyCoordInvalid)
            WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "have hotkey but IsHotkeyCoordValid() return false");
        SetButtonEnabled(Write, true);
        m_buttons[Write]->setFocus();
    }
    return 0;
}

int BurnBoardInfo::DealWithSerialNum(const QString &)
{
    // The check runs on every keystroke, so Write or Burn is enabled only while the full text
    // passes.
    if (CheckSerialNum() != 0) {
        WriteDebugLog(LOG_GUI, "BurnBoardInfo::DealWithSerialNum", LOG_LEVEL_NOTICE, "CheckSerialNum() error");
        SetButtonEnabled(Write, false);
        return -1;
    }
    return 0;
}

int BurnBoardInfo::DealWithIsNeedSN(int state)
{
    // A hidden box is ignored, so state changes made while it is hidden do nothing.
    if (m_serialBox->isHidden())
        return 0;
    const int t = g_nBoardType;
    if (state == Qt::Unchecked && SerialOptional(t)) {
        m_serialEdit->blockSignals(true);
        m_serialEdit->clear();
        m_serialEdit->blockSignals(false);
        m_status->clear();
        m_serialEdit->setReadOnly(true);
        m_bHotkeyCoordInvalid = false;
        // The record's number moves into m_acSavedSerial and the record's field is zeroed, so the
        // burn writes no number. A record whose field is already empty saves nothing and leaves
        // m_bSerialSaved as it was.
        if (g_stBoardInfo.acSerialNum[0] != 0) {
            std::memset(m_acSavedSerial, 0, sizeof m_acSavedSerial);
            std::memcpy(m_acSavedSerial, g_stBoardInfo.acSerialNum, BOARDINFO_SN_LEN);
            std::memset(g_stBoardInfo.acSerialNum, 0, BOARDINFO_SN_LEN);
            m_bSerialSaved = true;
        }
        // Burn is enabled only if the strips are usable or there are no keys; otherwise the red
        // 490 text is shown and -1 is returned.
        if (HasHotkeys(g_stBoardInfo) && !IsHotkeyCoordValid(g_stBoardInfo)) {
            WriteDebugLog(LOG_GUI, "BurnBoardInfo::DealWithIsNeedSN", LOG_LEVEL_NOTICE,
                          "have hotkey but IsHotkeyCoordValid() return false");
            ShowStatus(GetHtmlRedText(T(490)));
            return -1;
        }
        SetButtonEnabled(Burn, true);
    } else if (state == Qt::Checked &&
               (t == BOARD_TYPE_IR || t == BOARD_TYPE_MULTI_IR || t == BOARD_TYPE_MULTI_IR_BULK)) {
        m_status->clear();
        m_serialEdit->setReadOnly(false);
        SetButtonEnabled(Write, false);
        SetButtonEnabled(Burn, false);
    }
    return 0;
}

// --- writing -----------------------------------------------------------------------

int BurnBoardInfo::DealWithWriteDefaultParam()
{
    m_status->clear();
    // The status text 474 is painted first, and timer D then runs DealWithWrite.
    ShowStepThen(474, m_timerD);
    return 0;
}

int BurnBoardInfo::DealWithWrite()
{
    const char *fn = "BurnBoardInfo::DealWithWrite";
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "Enter DealWithWrite");
    m_timerD->stop();
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "g_stBoardInfo.acSubType == %s",
                  FieldText(g_stBoardInfo.acSubType, BOARDINFO_SUBTYPE_LEN).toLocal8Bit().constData());
    // WriteOutcomeFor maps the HID result to a colour and a name. On failure that name is shown in
    // red and the negative code is returned, with every button left as it was.
    const WriteOutcome r = WriteOutcomeFor(WriteBoardInfoToHidFlash_Start(&g_stBoardInfo));
    if (!r.ok) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "HID_SetFlashInfo error:%s", r.name.toLatin1().constData());
        ShowStatus(GetHtmlRedText(r.name));
        return r.ret;
    }
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "HID_SetFlashInfo OK:OK_HID_FLASH");
    ShowStatus(GetHtmlGreenText(T(461)));
    m_params->append("serialnum == " + FieldText(g_stBoardInfo.acSerialNum, BOARDINFO_SN_LEN));
    const bool composite = IsCompositeType(g_nBoardType);
    // There are three outcomes. A plain board without keys is finished and Detect is re-enabled
    // for the next board. A board whose keys have usable strips goes on to Burn. All other boards
    // need calibration first.
    if (!HasHotkeys(g_stBoardInfo) && !composite) {
        ShowStatus(GetHtmlGreenText(T(466)));
        SetButtonEnabled(Calibrate, false);
        SetButtonEnabled(Burn, false);
        SetButtonEnabled(Detect, true);
        SetButtonEnabled(Write, false);
        return 0;
    }
    if (HasHotkeys(g_stBoardInfo) && IsHotkeyCoordValid(g_stBoardInfo) && !composite) {
        SetButtonEnabled(Burn, true);
        m_bHotkeyCoordInvalid = false;
        SetButtonEnabled(Write, false);
        SetButtonEnabled(Detect, false);
        m_serialEdit->setReadOnly(true);
        return 0;
    }
    // Before calibrating, the code waits a second and reconnects to the board. If that fails, the
    // red 473 text is shown and calibration stays off.
    SleepMs(1000);
    if (ConnectHidDevice_Start() != 0) {
        ShowStatus(GetHtmlRedText(T(473)));
        SetButtonEnabled(Calibrate, false);
        return 0;
    }
    // The choice between the composite page and the single page follows the record's type, while
    // the test above used the detected type.
    if (IsCompositeType(g_stBoardInfo.nBoardType)) {
        SetButtonEnabled(Composite, true);
        SetButtonEnabled(Calibrate, false);
    } else {
        SetButtonEnabled(Calibrate, true);
    }
    SetButtonEnabled(Write, false);
    SetButtonEnabled(Detect, false);
    m_serialEdit->setReadOnly(true);
    return 0;
}

int BurnBoardInfo::WriteKeys()
{
    // Unusable strip rectangles mean the key table's positions are written as they are, with the
    // board record.
    if (m_bHotkeyCoordInvalid) {
        const HOTKEYPOSINFO keys = KeyInfoToHotkeyPos(g_stKeyInfo);
        return WriteHotkeyToHidFlash_Start(&keys, &g_stBoardInfo);
    }
    const BOARDINFO &b = g_stBoardInfo;
    // The strip coordinates are copied as one block from nHotLX0 on, which relies on the record
    // holding those coordinates one after another. The pairs 0-1 through 10-11 become six
    // calibration points.
    std::memcpy(m_anStripCoord, &b.nHotLX0, sizeof m_anStripCoord);
    const CALPOINT points[HOTKEY_CAL_POINTS] = {
        {m_anStripCoord[0], m_anStripCoord[1]}, {m_anStripCoord[2], m_anStripCoord[3]},
        {m_anStripCoord[4], m_anStripCoord[5]}, {m_anStripCoord[6], m_anStripCoord[7]},
        {m_anStripCoord[8], m_anStripCoord[9]}, {m_anStripCoord[10], m_anStripCoord[11]}};
    // g_stRealHotkeyInfo is passed to the save first and then to SetHotkeyBoundInfo, and the key
    // counts are summed in between, so these calls keep this order.
    SaveHotkeyCalibrateParm(b, HOTKEY_CAL_POINTS, points, g_stRealHotkeyInfo);
    CalcTotalHotkeyNum();
    SetHotkeyBoundInfo(g_stKeyInfo, g_stRealHotkeyInfo, points);
    const HOTKEYPOSINFO keys = KeyInfoToHotkeyPos(g_stKeyInfo);
    return WriteEasyInfoToHidFlash_Start(&g_stBoardInfo, &keys);
}

int BurnBoardInfo::WriteHotkeyWindows()
{
    m_timerE->stop();
    SetButtonEnabled(Burn, false);
    // The socket thread and the other threads are stopped before the flash write.
    EndSocketThread();
    Threads_Stop();
    const int rc = WriteKeys();
    // A failure re-enables Burn so the write can be tried again; a success locks Burn and
    // Calibrate, and for EMIR boards also Composite.
    if (rc != 0) {
        ShowStatus(GetHtmlRedText(T(465)));
        SetButtonEnabled(Burn, true);
    } else {
        ShowStatus(GetHtmlGreenText(T(466)));
        SetButtonEnabled(Burn, false);
        SetButtonEnabled(Calibrate, false);
        if (g_stBoardInfo.nBoardType == BOARD_TYPE_EMIR)
            SetButtonEnabled(Composite, false);
    }
    // Quit and Detect come back whatever the result, because the burn step disabled Quit.
    SetButtonEnabled(Quit, true);
    SetButtonEnabled(Detect, true);
    m_buttons[Detect]->setFocus();
    return rc;
}

int BurnBoardInfo::DealWithWriteHotkey()
{
    m_timerA->stop();
    // This works like WriteHotkeyWindows, but it stops m_timerA and leaves the threads running.
    const int rc = WriteKeys();
    if (rc != 0) {
        ShowStatus(GetHtmlRedText(T(465)));
        SetButtonEnabled(Burn, true);
    } else {
        ShowStatus(GetHtmlGreenText(T(466)));
        SetButtonEnabled(Burn, false);
        SetButtonEnabled(Calibrate, false);
    }
    SetButtonEnabled(Quit, true);
    SetButtonEnabled(Detect, true);
    return rc;
}

int BurnBoardInfo::DealWithBurnWindows()
{
    m_status->clear();
    // These buttons are disabled while the write waits for its timer, so a second click cannot
    // start another burn.
    for (int b : {Calibrate, Quit, Burn, Composite})
        SetButtonEnabled(b, false);
    ShowStepThen(470, m_timerE);
    return 0;
}

int BurnBoardInfo::DealWithBurn()
{
    m_status->clear();
    for (int b : {Calibrate, Quit, Burn, Composite})
        SetButtonEnabled(b, false);
    // Focus moves to the status bar so that no button keeps it during the steps.
    m_statusBar->setFocus();
    ShowStepThen(471, m_timerC);
    return 0;
}

// A step's green text, painted at once, and the next step 100 ms later: the
// steps run from timers so the dialog paints between them.
void BurnBoardInfo::ShowStepThen(int textId, QTimer *next)
{
    ShowStatus(GetHtmlGreenText(T(textId)));
    repaint();
    // start restarts a timer that is already running, so a repeated call only delays the step.
    next->start(100);
}

int BurnBoardInfo::RefreshStatusText()
{
    m_status->clear();
    ShowStatus(GetHtmlGreenText(T(470)));
    return 0;
}

int BurnBoardInfo::CheckUsbLineOn()
{
    // This step stops m_timerB and starts m_timerA. CheckUsbLineOff stops C and starts B, and
    // DealWithWriteHotkey stops A, which gives 100 ms steps that end in the key write.
    m_timerB->stop();
    ShowStatus(GetHtmlGreenText(T(470)));
    m_timerA->start(100);
    return 0;
}

int BurnBoardInfo::CheckUsbLineOff()
{
    m_timerC->stop();
    ShowStepThen(472, m_timerB);
    return 0;
}

// --- calibration --------------------------------------------------------------------

int BurnBoardInfo::DealWithCalibrate()
{
    m_status->clear();
    // For composite records g_nIREMSPECIAL is reset to 0 before the single calibration page opens.
    if (IsCompositeType(g_stBoardInfo.nBoardType))
        g_nIREMSPECIAL = 0;
    HotkeyCalibrate *page = CreateHotkeyCalibratePage();
    if (page) {
        // The page can finish after the dialog is gone, so the callback holds a QPointer and does
        // nothing once the dialog is deleted.
        QPointer<BurnBoardInfo> self(this);
        page->SetOnFinished([self] {
            if (!self)
                return;
            // After calibration the key counts are summed again and Burn is enabled.
            self->CalcTotalHotkeyNum();
            self->SetButtonEnabled(Burn, true);
        });
    }
    return 0;
}

int BurnBoardInfo::DealWithMultiCalibrate()
{
    m_status->clear();
    ComplexBrdCalibrate *page = CreateComplexBrdCalibratePage();
    if (page) {
        QPointer<BurnBoardInfo> self(this);
        page->SetOnFinished([self] {
            if (!self)
                return;
            const BOARDINFO &b = g_stBoardInfo;
            if (b.nBoardType == BOARD_TYPE_EMIR) {
                WriteDebugLog(LOG_GUI, "ComplexBrdCalibrate", LOG_LEVEL_DETAIL,
                              "After ComplexBoard calibrate, set writehotkeyButton Enabled");
                self->SetButtonEnabled(Burn, true);
            } else if (b.nBoardType == BOARD_TYPE_EMIR_IR) {
                // EMIR_IR boards with keys but no usable strip need the single calibration next;
                // otherwise Burn is enabled. Other types enable nothing here.
                const bool burn = !HasHotkeys(b) || IsHotkeyCoordValid(b);
                self->SetButtonEnabled(burn ? Burn : Calibrate, true);
            }
        });
    }
    return 0;
}

// --- read-back ----------------------------------------------------------------------

int BurnBoardInfo::DealWithRead()
{
    if (!m_readBack)
        return -1;
    m_readBack->clear();
    m_status->clear();
    m_statusBar->clearMessage();
    HOTKEYPOSINFO keys{};
    // A failed read shows the red 468 text but still dumps the records. The keys then come from
    // the zero-initialised structure.
    if (ReadHidFlashInfo_Start(&g_stReadBoardInfo, &keys) != 0) {
        WriteDebugLog(LOG_GUI, "BurnBoardInfo::DealWithRead", LOG_LEVEL_NOTICE, "ReadInfoFromHidDevice_Start error!");
        ShowStatus(GetHtmlRedText(T(468)));
    }
    g_stReadKeyInfo = HotkeyPosToKeyInfo(keys);
    const BOARDINFO &r = g_stReadBoardInfo;
    m_readBack->append("Read From Flash");
    AppendLines(m_readBack, CommonInfoLines(r));
    // The family lines use the type stored in the flash record, with the read-back mapping.
    AppendLines(m_readBack, FamilyInfoLines(r, r.nBoardType, true));
    m_readBack->append("leftHotkeyNum == " + QString::number(r.nLeftHotkeyNum));
    m_readBack->append("rightHotkeyNum == " + QString::number(r.nRightHotkeyNum));
    m_readBack->append("bottomHotkeyNum == " + QString::number(r.nBottomHotkeyNum));
    m_readBack->append("serialnum == " + FieldText(r.acSerialNum, BOARDINFO_SN_LEN));
    return 0;
}

// --- leaving ------------------------------------------------------------------------

int BurnBoardInfo::DealWithQuit()
{
    EndSocketThread();
    Threads_Stop();
    // close() goes through closeEvent, which clears the tool flags and restarts scanning.
    close();
    return 0;
}

void BurnBoardInfo::closeEvent(QCloseEvent *event)
{
    event->accept();
    g_gui_bToolDlgOpen = 0;
    g_nWriteFlashMode = 0;
    BurnDlgClosed_Set();
    // Scanning and the socket thread restart only when g_nNeedConnect is 1.
    if (g_nNeedConnect == 1) {
        DeviceScan_Start();
        StartSocketThread();
        g_gui_nIsScanning = 1;
    }
}

void BurnBoardInfo::keyPressEvent(QKeyEvent *event)
{
    // Escape closes the dialog through closeEvent, just as Quit does, but without stopping the
    // threads first.
    if (event->key() == Qt::Key_Escape) {
        g_gui_bToolDlgOpen = 0;
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}
