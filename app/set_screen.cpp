/*
 * Builds the dialog that maps each connected touch board to the main or second screen, calibrates
 * it, and saves or applies its preset. OnInitDialog reads the boards from g_cPool, runs
 * MatchBoardScreens against the two-entry g_stBoardScr table to choose each board's screen, and
 * AddBoardRow pushes that screen's geometry to the board and builds its row. Each row's widgets
 * are mapped back to the board's sequence number, so the shared slots find their board through
 * sender(). A screen choice updates both the board's geometry and the table's position;
 * calibrating first sets the geometry, then opens a calibration page over that screen's area.
 */
#include "app/set_screen.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cstring>
#include <mutex>

#include "app/calibrate_openers.h"
#include "app/calibrate_page.h"
#include "app/class_presets.h"
#include "app/gui_globals.h"
#include "app/main_window.h"
#include "app/tool_opener.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/lang_text.h"
#include "foundation/startup_services.h"
#include "touch/screen_geometry.h"
#include "touch/service_modes.h"

namespace {

// Guarded pointer to the open dialog: it becomes null once the dialog is destroyed, so
// CurrentSetScreen and OpenTool never see a dangling window.
QPointer<SetScreen> g_setScreen;

// Text ids passed to GetLangStr for the dialog's title, buttons, screen names and calibration
// kinds.
constexpr int kTitleId = 108;
constexpr int kCloseId = 206;
constexpr int kSaveId = 478;
constexpr int kApplyId = 503;
constexpr int kMainScreenId = 904;
constexpr int kSubScreenId = 905;
constexpr int kCornerKindId = 526;
constexpr int kStandardKindId = 527;
constexpr int kStandardIrKindId = 528;
constexpr int kTargets21KindId = 529;
constexpr int kCalibrateId = 586;

// The record's serial may fill its whole field with no terminator, so the length is bounded by the
// field size rather than by a terminating zero.
std::string RecordSN(int seq)
{
    const CONNECTINFO &ci = g_cPool.ConInfo[seq];
    return std::string(ci.SN, strnlen(ci.SN, sizeof ci.SN));
}

std::string EntrySN(const BOARDPOSINFO &e)
{
    return std::string(e.SN, strnlen(e.SN, sizeof e.SN));
}

// Sends the board the main screen's size and top-left start; ToSubScreen does the same with the
// second screen's values.
void ToMainScreen(int comNo)
{
    Pub_SetScreenParm(comNo, g_nMainScreenX, g_nMainScreenY, MainScreenStartX(), MainScreenStartY());
}

void ToSubScreen(int comNo)
{
    Pub_SetScreenParm(comNo, g_nSubScreenX, g_nSubScreenY, g_nSubStartX, g_nSubStartY);
}

} // namespace

// Copies text into a buffer of size bytes, always terminated, cutting at a UTF-8 character
// boundary. With size 0 nothing is written.
void CopyTextCut(char *dest, size_t size, const char *text)
{
    if (size == 0)
        return;
    size_t n = strnlen(text, size - 1);
    // Back off over continuation bytes to the start of a character that does
    // not fit whole.
    if (text[n] != '\0') {
        size_t start = n;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        n = start;
    }
    std::memcpy(dest, text, n);
    dest[n] = '\0';
}

// Returns one screen code per serial in sns, in the same order: 1 main, 2 second, 0 leave
// unchanged. It may rewrite table entries, so the caller's table is changed in place. Logs carry
// the dialog's init name because OnInitDialog is the caller.
std::vector<int> MatchBoardScreens(BOARDPOSINFO table[2], const std::vector<std::string> &sns, int screenCount)
{
    const char *fn = "SetScreen::OnInitDialog";
    // Entries that name a connected board belong to it: a new board may only
    // take over an entry of a board that is not here.
    bool claimed[2] = {false, false};
    for (const std::string &sn : sns)
        for (int i = 0; i < 2; ++i)
            if (!sn.empty() && EntrySN(table[i]) == sn)
                claimed[i] = true;

    // Example: table [A on 1, B on 2], boards C then A, one screen. A claims entry 0. C matches
    // nothing and no entry has position 0, so it overwrites unclaimed entry 1 with position 1. A
    // then matches entry 0 on 1. The result is [1, 1].
    std::vector<int> screens;
    for (size_t k = 0; k < sns.size(); ++k) {
        const std::string &sn = sns[k];
        int match = -1;
        for (int i = 0; i < 2 && match < 0; ++i)
            if (EntrySN(table[i]) == sn)
                match = i;
        if (match >= 0) {
            WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  Matched with BoardScreen%d", match + 1);
            BOARDPOSINFO &e = table[match];
            if (e.position == 1) {
                WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL,
                              "  call Pub_SetScreenParm to set the Screen to MainScreen");
                screens.push_back(1);
            } else if (e.position == 2 && screenCount >= 2) {
                WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  call Pub_SetScreenParm to set the Screen to SubScreen");
                screens.push_back(2);
            } else if (e.position == 2) {
                WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL,
                              "  Match with subscreen but no subscreen now, so call Pub_SetScreenParm to set the "
                              "Screen to MainScreen");
                e.position = 1;
                screens.push_back(1);
            } else {
                screens.push_back(0);
            }
            continue;
        }
        int take = -1;
        for (int i = 0; i < 2 && take < 0; ++i)
            if (table[i].position == 0)
                take = i;
        if (take >= 0) {
            WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL,
                          "  Not matched but have empty one, will save to the empty item BoardScreen%d", take + 1);
        } else {
            for (int i = 0; i < 2 && take < 0; ++i)
                if (!claimed[i])
                    take = i;
            if (take >= 0)
                WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  Not matched and no empty one, will cover BoardScreen%d",
                              take + 1);
        }
        // Both entries belong to other connected boards, so this board is left unassigned.
        if (take < 0) {
            screens.push_back(0);
            continue;
        }
        CopyTextCut(table[take].SN, sizeof table[take].SN, sn.c_str());
        table[take].position = 1;
        claimed[take] = true;
        screens.push_back(1);
    }
    return screens;
}

SetScreen::SetScreen(QWidget *parent) : QDialog(parent)
{
    GetScreenInfo();
}

SetScreen::~SetScreen() = default;

Calibrate *SetScreen::calibratePage() const
{
    return m_calibrate.data();
}

// Maps a calibration mode to its radio button, with the same numbering CreateCalibrate uses. The
// corner and 21-target buttons exist only for manufacturers other than 22 and 23, so those modes
// can return null.
QRadioButton *SetScreen::kindButton(int calibrateMode) const
{
    switch (calibrateMode) {
    case 0: return m_defaultKind;
    case 1: return m_21Kind;
    case 2: return m_cornerKind;
    default: return nullptr;
    }
}

void SetScreen::OnInitDialog()
{
    const char *fn = "SetScreen::OnInitDialog";
    setWindowTitle(GetLangStr(kTitleId));
    setMinimumSize(300, 500);

    auto *boards = new QGroupBox(this);
    auto *controls = new QGroupBox(this);
    // As wide as its texts in either language: a fixed column cut them.
    controls->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    auto *outer = new QHBoxLayout(this);
    outer->addWidget(boards);
    outer->addWidget(controls);

    m_close = new QPushButton(GetLangStr(kCloseId), controls);
    m_close->setMinimumWidth(80);
    connect(m_close, &QPushButton::clicked, this, &QDialog::close);

    // The standard kind's label depends on the board type of the currently selected record; type 3
    // takes the other text. A seq that is invalid or unused keeps type 0.
    int pageType = 0;
    if (IsValidSeq(gui_seqNo) && g_cPool.IsUsed(gui_seqNo))
        pageType = g_cPool.ConInfo[gui_seqNo].boardType;
    m_defaultKind = new QRadioButton(GetLangStr(pageType == 3 ? kStandardIrKindId : kStandardKindId), controls);
    m_defaultKind->setChecked(true);
    auto *column = new QVBoxLayout(controls);
    column->addWidget(m_close);
    column->addStretch();
    // Manufacturers 22 and 23 get only the standard kind, which starts checked, so CreateCalibrate
    // always picks mode 0 for them.
    if (g_nManufacture == 22 || g_nManufacture == 23) {
        column->addWidget(m_defaultKind);
    } else {
        m_cornerKind = new QRadioButton(GetLangStr(kCornerKindId), controls);
        m_21Kind = new QRadioButton(GetLangStr(kTargets21KindId), controls);
        column->addWidget(m_cornerKind);
        column->addWidget(m_defaultKind);
        column->addWidget(m_21Kind);
    }
    column->addStretch();

    m_mainText =
        GetLangStr(kMainScreenId) + QString::asprintf(" %4d, %4d", g_nMainScreenX.load(), g_nMainScreenY.load());
    m_subText = GetLangStr(kSubScreenId) + QString::asprintf(" %4d, %4d", g_nSubScreenX.load(), g_nSubScreenY.load());
    int total;
    {
        std::lock_guard<PoolMutex> g(g_cPool.Lock());
        total = g_cPool.m_nTotalNum;
    }
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "SetScreen::OnInitDialog:g_cPool.m_nTotalNum(%d)!!!!", total);

    std::vector<int> seqs;
    std::vector<std::string> sns;
    for (int k = 0; k < total; ++k) {
        const int seq = g_cPool.GetValidSeq(k);
        if (!IsValidSeq(seq)) {
            WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "GetValidSeq failed, return -1");
            break;
        }
        seqs.push_back(seq);
        sns.push_back(RecordSN(seq));
    }
    const std::vector<int> screens = MatchBoardScreens(g_stBoardScr, sns, g_nScreenCount);

    auto *list = new QVBoxLayout(boards);
    for (size_t k = 0; k < seqs.size(); ++k)
        AddBoardRow(boards, list, seqs[k], sns[k], screens[k]);
    // The table is logged after matching, so the log shows any serials written or positions moved.
    for (int i = 0; i < 2; ++i) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  g_stBoardScr[%d].SN :%s", i, EntrySN(g_stBoardScr[i]).c_str());
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  g_stBoardScr[%d].position:%d", i, g_stBoardScr[i].position);
    }
    setWindowFlags(Qt::WindowCloseButtonHint);
    // The fixed size replaces the minimum size set earlier.
    setFixedSize(650, 500);
}

// One board's row: its name, the screen it maps to, calibration and (for a
// board with a preset) saving and setting the preset.
void SetScreen::AddBoardRow(QWidget *boards, QVBoxLayout *list, int seq, const std::string &recordSn, int screen)
{
    const char *fn = "SetScreen::OnInitDialog";
    char ver[BOARD_DESC_VER_LEN] = {0};
    char fw[BOARD_DESC_FW_LEN] = {0};
    char code[BOARD_DESC_CODE_LEN] = {0};
    char sn[BOARD_DESC_SERIAL_LEN] = {0};
    g_cPool.GetBoardDesc(seq, ver, fw, code, sn);
    // The row label is at most 50 characters of the board code, followed by the firmware text.
    const QString label = QString::fromLocal8Bit(code).left(50) + QString::fromLocal8Bit(fw);
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "deviceinfo == %s", label.toLocal8Bit().constData());
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  SN == %s", sn);
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  g_cPool.ConInfo[%d].SN == %s", seq, recordSn.c_str());

    m_label[seq] = new QLabel(label, boards);
    m_combo[seq] = new QComboBox(boards);
    m_combo[seq]->addItem(m_mainText);
    // The second-screen item exists only with more than one screen, so index 1 is valid only then,
    // which MatchBoardScreens ensures by giving 2 only when screenCount is at least 2.
    if (g_nScreenCount > 1)
        m_combo[seq]->addItem(m_subText);
    // The screen's name and size stay whole beside the row's buttons.
    m_combo[seq]->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_combo[seq]->setMinimumWidth(m_combo[seq]->sizeHint().width());
    const int comNo = g_cPool.ConInfo[seq].comNo;
    // The selection is set before currentIndexChanged is connected below, so building the row does
    // not fire SlotSelectScreen and rewrite the table.
    if (screen == 1) {
        ToMainScreen(comNo);
        m_combo[seq]->setCurrentIndex(0);
    } else if (screen == 2) {
        ToSubScreen(comNo);
        m_combo[seq]->setCurrentIndex(1);
    }

    m_calibrateBtn[seq] = new QPushButton(GetLangStr(kCalibrateId), boards);
    auto *row = new QHBoxLayout;
    row->addWidget(m_combo[seq]);
    row->addWidget(m_calibrateBtn[seq]);
    row->addStretch();
    // The preset buttons on a line of their own: beside the screen's
    // name and size they do not fit the dialog's width in every language.
    auto *presetRow = new QHBoxLayout;
    // Save and apply buttons appear only for records with needSaveAndSet equal to 1; for other
    // boards the preset row stays empty.
    if (g_cPool.ConInfo[seq].needSaveAndSet == 1) {
        m_saveBtn[seq] = new QPushButton(GetLangStr(kSaveId), boards);
        m_applyBtn[seq] = new QPushButton(GetLangStr(kApplyId).trimmed(), boards);
        presetRow->addWidget(m_saveBtn[seq]);
        presetRow->addWidget(m_applyBtn[seq]);
        presetRow->addStretch();
        m_saveMap[m_saveBtn[seq]] = seq;
        m_applyMap[m_applyBtn[seq]] = seq;
        connect(m_saveBtn[seq], &QPushButton::clicked, this, &SetScreen::SlotSaveDialog);
        connect(m_applyBtn[seq], &QPushButton::clicked, this, &SetScreen::SlotSetDialog);
    }
    auto *rowBox = new QVBoxLayout;
    rowBox->addWidget(m_label[seq]);
    rowBox->addLayout(row);
    rowBox->addLayout(presetRow);
    list->addStretch();
    list->addLayout(rowBox);
    list->addStretch();

    // Each map takes a widget back to its record's seq, which the shared slots look up through
    // SenderSeq.
    m_calibrateMap[m_calibrateBtn[seq]] = seq;
    m_comboMap[m_combo[seq]] = seq;
    connect(m_calibrateBtn[seq], &QPushButton::clicked, this, &SetScreen::SlotCalibrateDialog);
    connect(m_combo[seq], QOverload<int>::of(&QComboBox::currentIndexChanged), this, &SetScreen::SlotSelectScreen);
}

// A sender missing from the map, or a direct call with no sender, gives seq 0.
int SetScreen::SenderSeq(const std::map<QObject *, int> &map) const
{
    const auto it = map.find(sender());
    return it == map.end() ? 0 : it->second;
}

// Compares the combo's text, not its index, with the main screen's text. A seq with no combo
// counts as the main screen.
bool SetScreen::OnMainScreen(int seq) const
{
    return !m_combo[seq] || m_combo[seq]->currentText() == m_mainText;
}

void SetScreen::SetScreenParam(int nSeqNo)
{
    const char *fn = "SetScreen::SetScreenParam";
    // An invalid seq changes nothing: neither the board nor the table.
    if (!IsValidSeq(nSeqNo))
        return;
    const int comNo = g_cPool.ConInfo[nSeqNo].comNo;
    const std::string sn = RecordSN(nSeqNo);
    int position;
    if (OnMainScreen(nSeqNo)) {
        g_gui_bIsSubScreen = 0;
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL,
                      "  MainScreen Set CalibrateInfo:seqNo(%d), comNo(%d), g_mMainScreenX(%d), g_nMainScreenY(%d)",
                      nSeqNo, comNo, g_nMainScreenX.load(), g_nMainScreenY.load());
        ToMainScreen(comNo);
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  g_cPool.ConInfo[%d].SN == %s", nSeqNo, sn.c_str());
        position = 1;
    } else {
        g_gui_bIsSubScreen = 1;
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL,
                      "SubScreen Set CalibrateInfo:seqNo(%d), comNo(%d), g_nSubScreenX(%d), g_nSubScreenY(%d), "
                      "g_nSubStartX(%d), g_nSubStartY(%d)",
                      nSeqNo, comNo, g_nSubScreenX.load(), g_nSubScreenY.load(), g_nSubStartX.load(),
                      g_nSubStartY.load());
        ToSubScreen(comNo);
        position = 2;
    }
    // Every table entry with this board's serial gets the new position; the other entry is
    // untouched.
    for (int i = 0; i < 2; ++i) {
        if (EntrySN(g_stBoardScr[i]) != sn)
            continue;
        {
            // The scan reads the positions under the pool's lock when a board connects.
            std::lock_guard<PoolMutex> guard(g_cPool.Lock());
            g_stBoardScr[i].position = position;
        }
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL,
                      position == 1 ? "  Set g_stBoardScr[%d].positon to 1" : "  Set g_stBoardScr[%d].position to 2",
                      i);
    }
    for (int i = 0; i < 2; ++i) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  After selecet: g_stBoardScr[%d].SN :%s", i,
                      EntrySN(g_stBoardScr[i]).c_str());
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  After select: g_stBoardScr[%d].position:%d", i,
                      g_stBoardScr[i].position);
    }
}

void SetScreen::SlotSelectScreen(int)
{
    g_gui_nSelectSeqNo = SenderSeq(m_comboMap);
    SetScreenParam(g_gui_nSelectSeqNo);
}

void SetScreen::SlotCalibrateDialog()
{
    const char *fn = "SetScreen::SlotCalibrateDialog";
    const int seq = SenderSeq(m_calibrateMap);
    // The seq is stored both in the dialog and in gui_seqNo before calibration starts.
    m_seq = seq;
    gui_seqNo = seq;
    const int comNo = g_cPool.ConInfo[seq].comNo;
    // A return of 1 from Pub_StartCalibrate stops here, before the geometry or any shared flag
    // changes.
    if (Pub_StartCalibrate(comNo) == 1) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "Pub_StartCalibrate(),return 1,can't begin Calibrate");
        return;
    }
    // g_gui_bIsSubScreen must be set before CreateCalibrate, which reads it to choose the page's
    // area.
    if (OnMainScreen(seq)) {
        g_gui_bIsSubScreen = 0;
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL,
                      "MainScreen Calibrate:seqNo(%d), comNo(%d), g_mMainScreenX(%d), g_nMainScreenY(%d)", seq, comNo,
                      g_nMainScreenX.load(), g_nMainScreenY.load());
        ToMainScreen(comNo);
    } else {
        g_gui_bIsSubScreen = 1;
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL,
                      "SubScreen Calibrate:seqNo(%d), comNo(%d), g_nSubScreenX(%d), g_nSubScreenY(%d), "
                      "g_nSubStartX(%d), g_nSubStartY(%d)",
                      seq, comNo, g_nSubScreenX.load(), g_nSubScreenY.load(), g_nSubStartX.load(), g_nSubStartY.load());
        ToSubScreen(comNo);
    }
    g_gui_bNoDriverCalibrate = 0;
    CreateCalibrate();
}

void SetScreen::CreateCalibrate()
{
    // Mode 0 when the standard kind is checked, 1 for 21 targets, otherwise 2 for corners. The
    // radios share one parent, so only one is checked at a time.
    const int mode = m_defaultKind && m_defaultKind->isChecked() ? 0 : (m_21Kind && m_21Kind->isChecked() ? 1 : 2);
    g_gui_nBoardPosition = 0;
    QRect area(MainScreenStartX(), MainScreenStartY(), g_nMainScreenX, g_nMainScreenY);
    if (g_gui_bIsSubScreen) {
        WriteDebugLog(LOG_GUI, "SetScreen::CreateCalibrate", LOG_LEVEL_DETAIL,
                      "g_gui_bIsSubScreen == true, g_nSubStartX == %d, g_nSubStartY == %d", g_nSubStartX.load(),
                      g_nSubStartY.load());
        WriteDebugLog(LOG_GUI, "SetScreen::CreateCalibrate", LOG_LEVEL_DETAIL,
                      "g_gui_bIsSubScreen == true, g_nSubScreenX == %d, g_nSubScreenY == %d", g_nSubScreenX.load(),
                      g_nSubScreenY.load());
        area = QRect(g_nSubStartX, g_nSubStartY, g_nSubScreenX, g_nSubScreenY);
    }
    m_calibrate = CreateCalibratePage(area, mode);
}

void SetScreen::SlotSaveDialog()
{
    // The screen dialog is hidden while the preset dialog is shown; the seq is taken from the
    // button that was clicked.
    hide();
    g_gui_nSelectSeqNo = SenderSeq(m_saveMap);
    OpenPresetDialog(new SaveCalDlg(nullptr), false);
}

void SetScreen::SlotSetDialog()
{
    hide();
    g_gui_nSelectSeqNo = SenderSeq(m_applyMap);
    OpenPresetDialog(new SetCalDlg(nullptr), true);
}

// Takes ownership of dlg: it is either deleted at once or shown with delete-on-close.
void SetScreen::OpenPresetDialog(QDialog *dlg, bool applying)
{
    // One preset dialog at a time; one made while another is open goes.
    if (g_gui_bCalDlgOpen != 0) {
        delete dlg;
        return;
    }
    // Applying first pushes the combo's current screen to the board and the table, so the preset
    // is set with that geometry.
    if (applying)
        SetScreenParam(g_gui_nSelectSeqNo);
    // An earlier preset dialog still held is released later, not at once, so it is not deleted
    // while it may still be handling an event.
    if (m_preset)
        m_preset->deleteLater();
    m_preset = dlg;
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    // Set as the dialog is shown, so a later preset dialog is refused while this flag stays
    // nonzero.
    g_gui_bCalDlgOpen = 1;
    dlg->show();
}

void SetScreen::closeEvent(QCloseEvent *event)
{
    event->accept();
    // Clearing the flag lets the tool dialog be opened again.
    g_gui_bToolDlgOpen = 0;
}

void SetScreen::keyPressEvent(QKeyEvent *event)
{
    // QDialog's own Escape handling rejects and hides the dialog without a close event, so it is
    // handled here to clear the tool flag and close it.
    if (event->key() == Qt::Key_Escape) {
        g_gui_bToolDlgOpen = 0;
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Null when no screen dialog exists.
SetScreen *CurrentSetScreen()
{
    return g_setScreen.data();
}

void MainWindow::SetScreenDialog()
{
    // OpenTool gets the guarded pointer and a factory. The factory builds the rows with
    // OnInitDialog right after construction, so the dialog is complete before it is returned.
    OpenTool(g_setScreen, "MainWindow::SetScreenDialog", nullptr, [] {
        auto *dlg = new SetScreen(nullptr);
        dlg->OnInitDialog();
        return dlg;
    });
}
