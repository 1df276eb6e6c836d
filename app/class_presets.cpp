/*
 * Keeps the classroom calibration presets. SaveClassPreset copies a board's points from the
 * connection pool into a named entry of g_stBoardCalInfo and into a "ClassN" section of
 * serverconfig.dat. ApplyClassPreset pushes a stored entry back into the pool, into the board's
 * calibration group in memory and into that group's "PointInfo" section, reading and writing the
 * pool only under its lock. Both dialogs share one base that lists the rooms as radio buttons and
 * reports results on a status line. Each calls its function with the slot in g_gui_nSelectSeqNo
 * and the path from ConfigFile.
 */
#include "app/class_presets.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cstring>
#include <mutex>

#include "app/gui_globals.h"
#include "app/set_screen.h"
#include "foundation/calibration_config.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/folders.h"
#include "foundation/ini_file.h"
#include "foundation/lang_text.h"
#include "touch/connect_pool.h"
#include "touch/pub_board.h"

namespace {

// Language text ids passed to GetLangStr for titles, buttons and status messages.
constexpr int kCloseId = 10;
constexpr int kSaveId = 478;
constexpr int kSavedId = 479;
constexpr int kNameId = 496;
constexpr int kAppliedId = 498;
constexpr int kNoNameId = 502;
constexpr int kApplyId = 503;
constexpr int kNoPresetId = 504;

bool ValidRoom(int room)
{
    return room >= 0 && room < CAL_PRESET_NUM;
}

// The text is HTML-escaped before it is wrapped, so a preset name holding '<' or '&' shows as
// typed instead of being read as markup.
QString Red(const QString &s)
{
    return QStringLiteral("<font color='red'>") + s.toHtmlEscaped() + QStringLiteral("</font>");
}

QString Green(const QString &s)
{
    return QStringLiteral("<font color='green'>") + s.toHtmlEscaped() + QStringLiteral("</font>");
}

QString ConfigFile()
{
    return QString::fromLocal8Bit(g_szConfigPath) + QStringLiteral("/serverconfig.dat");
}

// The stored name need not end in a zero byte. strnlen stops at the buffer's size, so a name
// filling the whole buffer is still read without running past it.
QString PresetName(int room)
{
    const CLASSCALINFO &p = g_stBoardCalInfo[room];
    return QString::fromLocal8Bit(p.SN, static_cast<int>(strnlen(p.SN, sizeof p.SN)));
}

} // namespace

int SaveClassPreset(int room, const QString &name, int seq, const QString &configFile)
{
    if (!ValidRoom(room) || !IsValidSeq(seq) || name.isEmpty())
        return -1;
    CLASSCALINFO &p = g_stBoardCalInfo[room];
    // The buffer is zeroed first so a shorter new name leaves no tail of the old one; CopyTextCut
    // then cuts the name to fit.
    std::memset(p.SN, 0, sizeof p.SN);
    CopyTextCut(p.SN, sizeof p.SN, name.toLocal8Bit().constData());
    {
        // The slot's points are copied under the pool's lock, so a board connecting or calibrating
        // at the same moment cannot change them halfway through.
        std::lock_guard<PoolMutex> g(g_cPool.Lock());
        std::memcpy(p.points, g_cPool.CalInfo[seq].Points, sizeof p.points);
    }
    // From here the preset counts as stored in memory, even when the file write below fails and -2
    // is returned.
    p.hasCalInfo = 1;

    // The config folder is made visible for the write and hidden again after sync, on success and
    // on failure alike.
    const QByteArray folder(g_szConfigPath);
    ConfigDirHideSet(folder.constData(), 0);
    IniFile ini(configFile, IniFile::Codec::System);
    // Preset sections are numbered from 1: room 0 is written to "Class1/", room 7 to "Class8/".
    const QString section = QStringLiteral("Class%1/").arg(room + 1);
    // The name is read back from memory, so the file holds the same cut text as the preset.
    ini.setValue(section + QStringLiteral("name"), PresetName(room));
    for (int i = 0; i < CAL_POINT_NUM; ++i) {
        ini.setValue(section + QStringLiteral("px%1").arg(i), p.points[i].x);
        ini.setValue(section + QStringLiteral("py%1").arg(i), p.points[i].y);
    }
    const bool written = ini.sync();
    ConfigDirHideSet(folder.constData(), 1);
    return written ? 0 : -2;
}

int ApplyClassPreset(int room, int seq, const QString &configFile)
{
    const char *fn = "SetCalDlg::SaveCalToFile";
    // Only a room whose hasCalInfo is 1 can be applied; an empty room returns -1 before anything
    // is touched.
    if (!ValidRoom(room) || !IsValidSeq(seq) || g_stBoardCalInfo[room].hasCalInfo != 1)
        return -1;
    const CLASSCALINFO &p = g_stBoardCalInfo[room];
    CONNECTINFO record;
    {
        std::lock_guard<PoolMutex> g(g_cPool.Lock());
        // The board takes the preset at once. The connection record is copied under the same lock
        // so that GetCalibrateSeq can work on the copy after the lock is released.
        g_cPool.SetCalInfo(seq, CAL_POINT_NUM, p.points);
        record = g_cPool.ConInfo[seq];
    }
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "server.dat file full path == %s",
                  configFile.toLocal8Bit().constData());
    const int group = GetCalibrateSeq(record);
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "   GetCalibrateSeq() = %d", group);
    // On -2 the board already works with the preset, but no group in memory or in the file has
    // changed.
    if (group < 0 || group >= CAL_GROUP_NUM) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "GetCalibrateSeq error!!!");
        return -2;
    }
    // The group in memory follows, so that a later save of the groups (a
    // calibration, the quit) keeps the preset instead of the old points. The
    // scan reads the groups under the pool's lock when a board connects.
    {
        std::lock_guard<PoolMutex> g(g_cPool.Lock());
        std::memcpy(g_pCalibratePoints[group], p.points, sizeof p.points);
    }

    const QByteArray folder(g_szConfigPath);
    ConfigDirHideSet(folder.constData(), 0);
    IniFile ini(configFile, IniFile::Codec::System);
    // Unlike the preset sections, group sections are numbered from 0: group 3 goes to
    // "PointInfo3/".
    const QString section = QStringLiteral("PointInfo%1/").arg(group);
    for (int i = 0; i < CAL_POINT_NUM; ++i) {
        ini.setValue(section + QStringLiteral("px%1").arg(i), p.points[i].x);
        ini.setValue(section + QStringLiteral("py%1").arg(i), p.points[i].y);
    }
    const bool written = ini.sync();
    ConfigDirHideSet(folder.constData(), 1);
    return written ? 0 : -3;
}

// --- dialogs -----------------------------------------------------------------

PresetDialogBase::PresetDialogBase(QWidget *parent) : QDialog(parent)
{
    m_status = new QLabel(this);
    // The line a result is said on is there from the start: text appearing
    // in it after a save must not make the dialog's layout jump.
    m_status->setText(Green(QStringLiteral("X")));
    m_status->setMinimumHeight(m_status->sizeHint().height());
    m_status->clear();
    // Each radio button starts with its room's stored name. toggled fires both for the button
    // being cleared and for the one being set, so only the one turning on reports its room.
    // RoomChosen is virtual, so a click reaches the derived dialog's version.
    for (int i = 0; i < CAL_PRESET_NUM; ++i) {
        m_rooms[i] = new QRadioButton(PresetName(i), this);
        connect(m_rooms[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                RoomChosen(i);
        });
    }
    setWindowFlags(Qt::WindowCloseButtonHint);
}

void PresetDialogBase::ClearStatusText()
{
    m_status->clear();
}

void PresetDialogBase::closeEvent(QCloseEvent *event)
{
    event->accept();
    // If the screen assignment dialog still exists it is shown again, whichever way this dialog
    // was closed.
    if (SetScreen *s = CurrentSetScreen())
        s->show();
    g_gui_bCalDlgOpen = 0;
}

void PresetDialogBase::keyPressEvent(QKeyEvent *event)
{
    // Escape goes through close(), so closeEvent runs and brings the screen assignment dialog
    // back, just as the close button does.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

namespace {

// The rooms in a column beside the dialog's own controls, and the line a
// result is said on across the whole dialog below them. A room is as wide as
// a name of twenty characters from the start (the name field's promise), so a
// name saved while the dialog is open shows whole without the layout jumping.
void LayOutPresetDialog(QDialog *owner, QRadioButton *const rooms[8], QLabel *status, QLayout *controls)
{
    auto *box = new QGroupBox(owner);
    auto *col = new QVBoxLayout(box);
    for (int i = 0; i < CAL_PRESET_NUM; ++i) {
        const QString name = rooms[i]->text();
        // The width is measured with twenty 'x' characters in place of the name, and then the real
        // name is put back.
        rooms[i]->setText(QString(20, QLatin1Char('x')));
        rooms[i]->setMinimumWidth(rooms[i]->sizeHint().width());
        rooms[i]->setText(name);
        col->addWidget(rooms[i]);
    }
    auto *top = new QHBoxLayout;
    top->addWidget(box);
    top->addLayout(controls);
    auto *rows = new QVBoxLayout(owner);
    rows->addLayout(top);
    rows->addWidget(status);
}

} // namespace

SaveCalDlg::SaveCalDlg(QWidget *parent) : PresetDialogBase(parent)
{
    setWindowTitle(GetLangStr(kSaveId));
    m_name = new QLineEdit(this);
    // The field takes up to 30 characters, more than it is sized to show; CopyTextCut still cuts
    // the name to the SN buffer when it is saved.
    m_name->setMaxLength(30);
    // Room for a name of twenty characters, shown from its start.
    m_name->setMinimumWidth(m_name->fontMetrics().horizontalAdvance(QString(20, QLatin1Char('x'))) + 12);
    auto *nameLabel = new QLabel(GetLangStr(kNameId), this);
    auto *save = new QPushButton(GetLangStr(kSaveId), this);
    auto *closeBtn = new QPushButton(GetLangStr(kCloseId), this);
    connect(save, &QPushButton::clicked, this, &SaveCalDlg::DealWithSave);
    connect(closeBtn, &QPushButton::clicked, this, &QDialog::close);
    // The single-shot timer only clears the empty-name warning after five seconds; the saved
    // message stays until the next save.
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &SaveCalDlg::ClearStatusText);

    auto *right = new QVBoxLayout;
    right->addStretch();
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(m_name);
    right->addLayout(nameRow);
    right->addStretch();
    right->addWidget(save);
    right->addStretch();
    right->addWidget(closeBtn);
    LayOutPresetDialog(this, m_rooms, m_status, right);

    // Room 0 starts chosen, so the name field shows its stored name and a save made without a
    // click goes to room 0.
    m_rooms[0]->setChecked(true);
    RoomChosen(0);
}

void SaveCalDlg::RoomChosen(int room)
{
    m_nRoom = room;
    m_name->setText(PresetName(room));
    // With the cursor at 0, the start of a long name stays in view.
    m_name->setCursorPosition(0);
}

int SaveCalDlg::DealWithSave()
{
    // Any old message and any pending clear are dropped, so the timer from an earlier warning
    // cannot wipe a new result.
    ClearStatusText();
    m_timer->stop();
    if (m_name->text().isEmpty()) {
        m_status->setText(Red(GetLangStr(kNoNameId)));
        m_timer->start(5000);
        return -1;
    }
    const int rc = SaveClassPreset(m_nRoom, m_name->text(), g_gui_nSelectSeqNo, ConfigFile());
    // The name is not empty here, so -1 means the room or the selected pool slot is out of range;
    // nothing was stored and nothing is shown.
    if (rc == -1)
        return -1;
    // Reached on 0 and on -2, since in both cases memory holds the preset; the button shows the
    // name as stored, after any cut.
    m_rooms[m_nRoom]->setText(PresetName(m_nRoom));
    // Said only when the file holds the preset.
    if (rc == 0)
        m_status->setText(Green(GetLangStr(kSavedId)));
    return rc;
}

SetCalDlg::SetCalDlg(QWidget *parent) : PresetDialogBase(parent)
{
    // The text is shared with a tip that goes on after it ("Set 1920*1080"):
    // alone it loses its trailing space.
    setWindowTitle(GetLangStr(kApplyId).trimmed());
    m_apply = new QPushButton(GetLangStr(kApplyId).trimmed(), this);
    auto *closeBtn = new QPushButton(GetLangStr(kCloseId), this);
    connect(m_apply, &QPushButton::clicked, this, &SetCalDlg::DealWithSet);
    connect(closeBtn, &QPushButton::clicked, this, &QDialog::close);
    // Only rooms with a stored preset are shown, and none is checked, so m_nRoom stays -1 until
    // the user picks one. With presets in rooms 2 and 5, only those two buttons appear.
    bool any = false;
    for (int i = 0; i < CAL_PRESET_NUM; ++i) {
        const bool stored = g_stBoardCalInfo[i].hasCalInfo == 1;
        m_rooms[i]->setHidden(!stored);
        any = any || stored;
    }
    auto *right = new QVBoxLayout;
    right->addStretch();
    right->addWidget(m_apply);
    right->addStretch();
    right->addWidget(closeBtn);
    LayOutPresetDialog(this, m_rooms, m_status, right);
    // With no stored preset at all, apply is disabled and the red notice stays for as long as the
    // dialog is open.
    if (!any) {
        m_apply->setEnabled(false);
        m_status->setText(Red(GetLangStr(kNoPresetId)));
    }
}

int SetCalDlg::DealWithSet()
{
    ClearStatusText();
    // No room has been picked yet, so nothing is applied.
    if (m_nRoom < 0)
        return -1;
    // On -1, -2 or -3 the status line stays empty.
    const int rc = ApplyClassPreset(m_nRoom, g_gui_nSelectSeqNo, ConfigFile());
    // "Applied" only when the board's calibration is stored as well.
    if (rc == 0)
        m_status->setText(Green(GetLangStr(kAppliedId)));
    return rc;
}
