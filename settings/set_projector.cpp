/*
 * Shows the models read from the projector table in a combo box and, on Apply, starts writing the
 * chosen model's settings to the board over the NFC channel, then polls that write every half
 * second until it reports success or failure. The table lives in globals (g_stProjectorInfo and
 * g_nValidPjtNum) that the constructor loads and FillList turns into list entries; the editor's
 * refresh signal reloads them through SlotUpdateProjectorList. UpdateApply enables Apply only
 * while the shown index names a loaded model. FitHeight grows the fixed-size window when a status
 * notice wraps onto more lines.
 */
#include "settings/set_projector.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QTimer>
#include <algorithm>

#include "app/gui_globals.h"
#include "boardcomm/nfc_channel.h"
#include "foundation/debug_log.h"
#include "foundation/lang_text.h"
#include "foundation/misc_helpers.h"
#include "foundation/projector_dat.h"
#include "settings/projector_code_edit.h"
#include "settings/projector_file.h"
#include "touch/pub_com_class.h"
#include "ui_set_projector.h"

namespace {

// Text ids passed to GetLangStr for the dialog's captions and status messages.
constexpr int kTitleId = 757;
constexpr int kModelId = 764;
constexpr int kCustomId = 761;
constexpr int kApplyId = 503;
constexpr int kCancelId = 207;
constexpr int kNoModelsId = 759;
constexpr int kWrittenId = 498;
constexpr int kFailedId = 506;
constexpr int kWritingId = 758;
constexpr int kClampedId = 922;
// Interval of the status poll that Apply starts, in milliseconds.
constexpr int kPollMs = 500;
// The fixed width and the least height; FitHeight only raises the height above kHeight.
constexpr int kWidth = 324;
constexpr int kHeight = 167;

// Shorthand for the language text of an id.
QString T(int id)
{
    return GetLangStr(id);
}

} // namespace

// m_pTimer has no Qt parent, so the destructor deletes it.
SetProjector::SetProjector(QWidget *parent) : QDialog(parent), ui(new Ui::SetProjector), m_pTimer(new QTimer)
{
    ui->setupUi(this);
    ui->labelProjectorType->setText(T(kModelId));
    ui->btCustom->setText(T(kCustomId));
    ui->btApply->setText(T(kApplyId).trimmed()); // the text is also a prefix
    ui->btCancel->setText(T(kCancelId));
    ui->statusLabel->clear();
    setFixedSize(kWidth, kHeight);

    // Any count that is not positive becomes an empty table, including the -1 that stays if the
    // read does not set it.
    int count = -1;
    ReadProjectorDat(g_stProjectorInfo, &count);
    g_nValidPjtNum = count > 0 ? count : 0;
    FillList();
    // Selects the first model explicitly, so Apply starts out referring to a shown entry.
    if (g_nValidPjtNum > 0)
        ui->comboModel->setCurrentIndex(0);
    UpdateApply();

    connect(ui->btCancel, &QPushButton::clicked, this, &SetProjector::slotCancelBtClicked);
    connect(ui->btApply, &QPushButton::clicked, this, &SetProjector::slotApplyBtClicked);
    connect(m_pTimer, &QTimer::timeout, this, &SetProjector::slotCheckStatus);
    // The editor's signal carries its own name-list index, which SlotUpdateProjectorList shifts by
    // one.
    connect(&g_cPubComClass, &PUBComClass::SignalRefreshProjectorList, this, &SetProjector::SlotUpdateProjectorList);
    // Apply sends the model shown: with none shown there is nothing to send.
    connect(ui->comboModel, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int) { UpdateApply(); });

    setWindowTitle(T(kTitleId));
    FitHeight();
}

SetProjector::~SetProjector()
{
    if (m_pTimer->isActive())
        m_pTimer->stop();
    delete m_pTimer;
    delete ui;
}

void SetProjector::FillList()
{
    ui->comboModel->clear();
    // Both bounds are checked, so a count above PROJECTOR_MAX_NUM still reads no entry past the
    // array.
    for (int i = 0; i < g_nValidPjtNum && i < PROJECTOR_MAX_NUM; ++i)
        ui->comboModel->addItem(ProjectorName_Get(g_stProjectorInfo[i]));
    // An empty table says so, or that the file was refused, in the words of
    // the pop-up that told of it; a list filled again drops the notice.
    if (g_nValidPjtNum <= 0) {
        // Prefers the refusal text of the last table read and falls back to the generic no-models
        // text when it is empty.
        QString text = ProjectorDatRefusalText();
        if (text.isEmpty())
            text = T(kNoModelsId);
        // The text is HTML-escaped before it is wrapped in red, so characters such as < in a
        // refusal message show literally.
        ui->statusLabel->setText(GetHtmlRedText(text.toHtmlEscaped()));
        // Marks that the label holds this notice, so a later non-empty fill clears only this
        // notice and leaves an Apply status alone.
        m_bEmptyShown = true;
    } else if (m_bEmptyShown) {
        ui->statusLabel->clear();
        m_bEmptyShown = false;
    }
    FitHeight();
}

void SetProjector::FitHeight()
{
    // The window keeps its size unless a notice needs more lines.
    layout()->activate();
    // After the layout is activated, totalHeightForWidth at the fixed width reports the height of
    // a word-wrapped label's lines; a layout without height-for-width gives 0, and the window
    // stays at kHeight.
    const int needed = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(kWidth) : 0;
    setFixedSize(kWidth, std::max(kHeight, needed));
}

void SetProjector::UpdateApply()
{
    const int i = ui->comboModel->currentIndex();
    // With three models, for example, index 2 enables Apply, while -1 (an empty combo) or 3
    // disables it.
    ui->btApply->setEnabled(i >= 0 && i < g_nValidPjtNum);
}

void SetProjector::on_btCustom_clicked()
{
    // Opened as a separate top-level window with no parent, not modal to this dialog.
    auto *edit = new projectorCodeEdit(nullptr);
    edit->show();
}

void SetProjector::slotCancelBtClicked()
{
    close();
}

void SetProjector::slotApplyBtClicked()
{
    const int i = ui->comboModel->currentIndex();
    // The list may have changed since UpdateApply last ran; the guard logs the stale index and
    // refreshes the button instead of reading past the table.
    if (i < 0 || i >= g_nValidPjtNum || i >= PROJECTOR_MAX_NUM) {
        WriteDebugLog(LOG_GUI, "SetProjector::slotApplyBtClicked", LOG_LEVEL_NOTICE, "  no model selected (%d)", i);
        UpdateApply();
        return;
    }
    ui->statusLabel->clear();
    m_bEmptyShown = false;
    // Records which codes of this model ProjectorInfo_Clamped reports, so the success text can
    // name them.
    m_sentClamped = ProjectorInfo_Clamped(g_stProjectorInfo[i]);
    // Starts the write; only slotCheckStatus, run by the timer, reads its progress back.
    SetProjectorParamToNFC_Start(g_stProjectorInfo[i]);
    // Starting a running QTimer restarts it, so a second Apply does not add a second poll.
    m_pTimer->start(kPollMs);
}

void SetProjector::slotCheckStatus()
{
    // Status 0 means written, 2 means failed and 1 means still writing. The timer stops only on 0
    // or 2; any other value leaves the label unchanged and polling goes on.
    switch (SetProjectorParamToNFC_Status()) {
    case 0: {
        m_pTimer->stop();
        QString text = GetHtmlGreenText(T(kWrittenId));
        if (!m_sentClamped.isEmpty())
            text += GetHtmlRedText(m_sentClamped.join(QStringLiteral(", ")) + T(kClampedId));
        ui->statusLabel->setText(text);
        break;
    }
    case 2:
        m_pTimer->stop();
        ui->statusLabel->setText(GetHtmlRedText(T(kFailedId)));
        break;
    case 1: ui->statusLabel->setText(GetHtmlGreenText(T(kWritingId))); break;
    default: break;
    }
}

void SetProjector::SlotUpdateProjectorList(int nCurrentIndex)
{
    WriteDebugLog(LOG_GUI, "SetProjector::SlotUpdateProjectorList", LOG_LEVEL_DETAIL, "  nCurrentIndex:%d",
                  nCurrentIndex);
    FillList();
    // The editor's placeholder (its model 1 was deleted) selects the first
    // model that remains: a list with models always shows one.
    const int i = nCurrentIndex - 1;
    // Editor index 3, for example, selects list index 2, while index 0 (the placeholder) or an
    // index beyond the list selects 0.
    ui->comboModel->setCurrentIndex(i >= 0 && i < ui->comboModel->count() ? i : 0);
    UpdateApply();
}

void SetProjector::keyPressEvent(QKeyEvent *event)
{
    // Esc closes through the close handling, as the other settings dialogs do.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

void SetProjector::closeEvent(QCloseEvent *event)
{
    event->accept();
    // Every accepted close clears the shared open-tool flag.
    g_gui_bToolDlgOpen = 0;
}
