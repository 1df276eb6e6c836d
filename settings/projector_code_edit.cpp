#include "settings/projector_code_edit.h"

#include <QLineEdit>
#include <algorithm>
#include <cstring>

#include "foundation/debug_log.h"
#include "foundation/lang_text.h"
#include "foundation/misc_helpers.h"
#include "platform/display.h"
#include "platform/message_box.h"
#include "touch/pub_com_class.h"
#include "ui_projector_code_edit.h"

namespace {

constexpr const char *kFnSelect = "projectorCodeEdit::on_comboBoxName_currentIndexChanged";
constexpr const char *kFnReload = "projectorCodeEdit::Reload";

constexpr int kModelId = 764;
constexpr int kBaudrateId = 762;
constexpr int kParityId = 763;
constexpr int kNoParityId = 766;
constexpr int kOddId = 767;
constexpr int kEvenId = 768;
constexpr int kPleaseChooseId = 769;
constexpr int kPlaceholderId = 770;
constexpr int kSaveId = 478;
constexpr int kSavedId = 479;
constexpr int kDeleteId = 760;
constexpr int kDeletedId = 771;
constexpr int kConfirmDeleteId = 772;
constexpr int kQuitId = 10;
constexpr int kTitleId = 761;
constexpr int kNoModelsId = 759;
constexpr int kNotWrittenId = 903;   // ": could not be written"
constexpr int kChangedId = 920;      // ": changed in another window; the list was read again"
constexpr int kFullId = 921;         // "At most 32 models can be stored"
constexpr int kClampedId = 922;      // ": only the first 31 bytes are sent"
constexpr int kNotFoundId = 926;     // ": not found"
constexpr int kUnencodableId = 7651; // ": has characters the encoding of projector.dat cannot hold"
constexpr int kMisreadId = 928;      // ": after this change other models would read differently, or this ..."

constexpr QSize kFormSize(729, 436);
constexpr int kStatusHeight = 31; // the form's status line
constexpr int kStatusMargin = 15; // below the status, as in the form (436 - 390 - 31)

QString T(int id)
{
    return GetLangStr(id);
}

} // namespace

projectorCodeEdit::projectorCodeEdit(QWidget *parent) : QWidget(parent), ui(new Ui::projectorCodeEdit)
{
    ui->setupUi(this);
    // Each Custom click opens another editor; one closed is gone for good.
    setAttribute(Qt::WA_DeleteOnClose);
    const tavimo::platform::ScreenRect desk = tavimo::platform::VirtualDesktop(tavimo::platform::display());
    move(desk.x + (desk.width - width()) / 2, desk.y + (desk.height - height()) / 2);

    ui->comboBoxName->blockSignals(true);
    ui->comboBoxName->clear();
    ui->comboBoxName->addItem(T(kPlaceholderId));
    for (int i = 0; i < g_nValidPjtNum && i < PROJECTOR_MAX_NUM; ++i) {
        m_models.append(g_stProjectorInfo[i]);
        ui->comboBoxName->addItem(ProjectorName_Get(g_stProjectorInfo[i]));
    }
    ui->comboBoxName->setCurrentIndex(0);
    ui->comboBoxName->blockSignals(false);
    ui->comboBoxName->setEditable(true);
    ui->comboBoxName->setInsertPolicy(QComboBox::NoInsert);
    ui->comboBoxName->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    FitModelList();

    ui->labelNameExits->setText(T(kModelId));
    ui->labelBaudrate->setText(T(kBaudrateId));
    ui->labelCheckBit->setText(T(kParityId));
    ui->comboBoxCheckBit->clear();
    // The prompt's text ends in a space for the messages that join a field's name to it.
    const QString choose = T(kPleaseChooseId).trimmed();
    ui->comboBoxCheckBit->addItems({choose, T(kNoParityId), T(kOddId), T(kEvenId)});
    ui->comboBoxBaudrate->setItemText(0, choose);
    ui->pushButtonSave->setText(T(kSaveId));
    ui->pushButtonDelete->setText(T(kDeleteId));
    ui->pushButtonQuit->setText(T(kQuitId));
    setWindowTitle(T(kTitleId));
    setFixedSize(kFormSize);
    // Opened on a refused file, the empty list says why, as the dialog does.
    if (g_nValidPjtNum <= 0)
        ShowRefusal();
}

projectorCodeEdit::~projectorCodeEdit()
{
    delete ui;
}

void projectorCodeEdit::FitModelList()
{
    // The form's 141 pixels are the least; the code fields' right edge the most.
    ensurePolished();
    QComboBox *list = ui->comboBoxName;
    const QRect at = list->geometry();
    const int most = ui->lineEditPowerOn->geometry().right() + 1 - at.left();
    list->resize(std::max(141, std::min(most, list->sizeHint().width())), at.height());
}

namespace {

QLineEdit *CodeEdit(Ui::projectorCodeEdit *ui, int command)
{
    switch (command) {
    case PJT_POWER_OFF: return ui->lineEditPowerOff;
    case PJT_POWER_ON: return ui->lineEditPowerOn;
    case PJT_RGB_INPUT: return ui->lineEditRGBInput;
    case PJT_HDM_INPUT: return ui->lineEditHDMIInput;
    case PJT_STANDBY_NORMAL: return ui->lineEditStandbyNormal;
    case PJT_STANDBY_SAVING: return ui->lineEditStandbySaving;
    case PJT_ECO_NORMAL: return ui->lineEditECONormal;
    default: return ui->lineEditECOECO;
    }
}

} // namespace

void projectorCodeEdit::ShowRed(const QString &text)
{
    ShowStatus(GetHtmlRedText(text));
}

void projectorCodeEdit::ShowGreen(const QString &text)
{
    ShowStatus(GetHtmlGreenText(text));
}

void projectorCodeEdit::ShowStatus(const QString &html)
{
    // The form's line is the least; a longer status wraps, and the window
    // grows down to hold it.
    QLabel *status = ui->labelStatus;
    status->setText(html);
    const int height = std::max(kStatusHeight, status->heightForWidth(status->width()));
    status->resize(status->width(), height);
    setFixedSize(kFormSize.width(), std::max(kFormSize.height(), status->geometry().bottom() + 1 + kStatusMargin));
}

bool projectorCodeEdit::ShowRefusal()
{
    const QString refusal = ProjectorDatRefusalText();
    if (refusal.isEmpty())
        return false;
    ShowRed(refusal.toHtmlEscaped());
    return true;
}

void projectorCodeEdit::ShowEmpty()
{
    if (!ShowRefusal())
        ShowRed(T(kNoModelsId));
}

void projectorCodeEdit::ClearInfo()
{
    ui->comboBoxName->setCurrentIndex(0);
    ui->comboBoxBaudrate->setCurrentIndex(0);
    ui->comboBoxCheckBit->setCurrentIndex(0);
    for (int c = 0; c < PROJECTOR_CMD_NUM; ++c)
        CodeEdit(ui, c)->clear();
    ui->labelStatus->clear();
}

void projectorCodeEdit::on_comboBoxName_currentIndexChanged(int index)
{
    WriteDebugLog(LOG_GUI, kFnSelect, LOG_LEVEL_DETAIL, "  nIndex:%d", index);
    if (index <= 0 || index > m_models.size()) {
        ClearInfo();
        return;
    }
    const PROJECTORINFO &m = m_models[index - 1];
    // A value the lists cannot show leaves them at "please choose", never at
    // the model shown before; saved unchosen, the stored value stays.
    ui->comboBoxCheckBit->setCurrentIndex(ProjectorParityIndex(m));
    ui->comboBoxBaudrate->setCurrentIndex(ProjectorBaudIndex(m));
    for (int c = 0; c < PROJECTOR_CMD_NUM; ++c)
        CodeEdit(ui, c)->setText(m.text[ProjectorCodeText(c)]);
    const QStringList clamped = ProjectorInfo_Clamped(m);
    if (clamped.isEmpty())
        ui->labelStatus->clear();
    else
        ShowRed(clamped.join(QStringLiteral(", ")) + T(kClampedId));
}

ProjectorForm projectorCodeEdit::Form() const
{
    ProjectorForm f;
    f.name = ui->comboBoxName->currentText();
    f.baudIndex = ui->comboBoxBaudrate->currentIndex();
    f.parityIndex = ui->comboBoxCheckBit->currentIndex();
    for (int c = 0; c < PROJECTOR_CMD_NUM; ++c)
        f.code[c] = CodeEdit(ui, c)->text();
    const int selected = ui->comboBoxName->currentIndex();
    if (selected >= 1 && selected <= m_models.size()) {
        const PROJECTORINFO &m = m_models[selected - 1];
        if (f.name.trimmed() == ProjectorName_Get(m)) {
            f.keepBaud = f.baudIndex == 0 && ProjectorBaudIndex(m) == 0;
            f.keepParity = f.parityIndex == 0 && ProjectorParityIndex(m) == 0;
        }
    }
    return f;
}

int projectorCodeEdit::CheckInput()
{
    ui->labelStatus->clear();
    const QString reason = ProjectorForm_Check(Form(), T(kPlaceholderId));
    if (reason.isEmpty())
        return 0;
    ShowRed(reason);
    return -1;
}

void projectorCodeEdit::Reload(const QString &name, int at, int fallback, bool keepForm)
{
    int count = 0;
    ReadProjectorDat(g_stProjectorInfo, &count);
    WriteDebugLog(LOG_GUI, kFnReload, LOG_LEVEL_DETAIL, "  ValidCfgNum:%d", count);
    g_nValidPjtNum = count > 0 ? count : 0;

    const QString typed = ui->comboBoxName->currentText();
    ui->comboBoxName->blockSignals(true);
    m_models.clear();
    ui->comboBoxName->clear();
    ui->comboBoxName->addItem(T(kPlaceholderId));
    for (int i = 0; i < g_nValidPjtNum; ++i) {
        const QString n = ProjectorName_Get(g_stProjectorInfo[i]);
        WriteDebugLog(LOG_GUI, kFnReload, LOG_LEVEL_DETAIL, "  Index:%d, Name:%s", i + 1, n.toLocal8Bit().constData());
        m_models.append(g_stProjectorInfo[i]);
        ui->comboBoxName->addItem(n);
    }
    FitModelList();
    // Two models may share a name: the one at `at` is the one meant.
    int index = -1;
    if (!name.isEmpty())
        index = at >= 1 && at < ui->comboBoxName->count() && ui->comboBoxName->itemText(at) == name
                    ? at
                    : ui->comboBoxName->findText(name);
    if (index < 1)
        index = fallback >= 0 && fallback < ui->comboBoxName->count() ? fallback : 0;
    ui->comboBoxName->setCurrentIndex(index);
    ui->comboBoxName->blockSignals(false);
    if (keepForm)
        ui->comboBoxName->setEditText(typed);
    else
        on_comboBoxName_currentIndexChanged(index);
    // The selection dialogs show the table: every read of it reaches them,
    // an empty one too.
    g_cPubComClass.EmitSignalRefreshProjectorList(index);
}

void projectorCodeEdit::Refused(ProjectorWrite rc, const QString &name)
{
    const QString file = QLatin1String(kProjectorDatName);
    switch (rc) {
    case ProjectorWrite::Missing: ShowRed(file + T(kNotFoundId)); break;
    case ProjectorWrite::Refused:
        // Refused as it was read; should it be readable again by now, the
        // save was still not made.
        if (!ShowRefusal())
            ShowRed(file + T(kNotWrittenId));
        break;
    case ProjectorWrite::Unwritable: ShowRed(file + T(kNotWrittenId)); break;
    case ProjectorWrite::Full: ShowRed(T(kFullId)); break;
    case ProjectorWrite::Changed:
        // Read again after the change: a list emptied by a refused file
        // says so rather than that the model changed.
        if (g_nValidPjtNum < 1 && ShowRefusal())
            break;
        ShowRed(name + T(kChangedId));
        break;
    case ProjectorWrite::Unencodable: ShowRed(name + T(kUnencodableId)); break;
    case ProjectorWrite::ReadsDifferently: ShowRed(file + T(kMisreadId)); break;
    default: break;
    }
}

void projectorCodeEdit::on_pushButtonSave_clicked()
{
    ui->labelStatus->clear();
    if (CheckInput() != 0)
        return;
    const ProjectorForm form = Form();
    const QString name = form.name.trimmed();
    // The model the form overwrites: the selected one under its own name;
    // typed over, the first model of the typed name; else a new model.
    PROJECTORINFO probe;
    ProjectorName_Set(&probe, name);
    const auto named = [&](int i) { return std::memcmp(m_models[i].name, probe.name, sizeof probe.name) == 0; };
    const int selected = ui->comboBoxName->currentIndex() - 1;
    int at = selected >= 0 && selected < m_models.size() && named(selected) ? selected : -1;
    for (int i = 0; at < 0 && i < m_models.size(); ++i)
        if (named(i))
            at = i;

    int section = 0;
    const ProjectorWrite rc = ProjectorDat_Save(ProjectorDatPath(), form, m_models, at, &section);
    if (rc == ProjectorWrite::Changed) {
        Reload(name, at + 1, 0, true);
        Refused(rc, name);
        return;
    }
    if (rc != ProjectorWrite::Ok) {
        Refused(rc, name);
        return;
    }
    Reload(name, section, 0, false);
    if (g_nValidPjtNum < 1) {
        ShowEmpty();
        return;
    }
    const QStringList clamped = ProjectorForm_Clamped(form);
    QString text = GetHtmlGreenText(T(kSavedId));
    if (!clamped.isEmpty())
        text += GetHtmlRedText(clamped.join(QStringLiteral(", ")) + T(kClampedId));
    ShowStatus(text);
}

void projectorCodeEdit::on_pushButtonDelete_clicked()
{
    const int c = ui->comboBoxName->currentIndex();
    if (c <= 0 || c > m_models.size()) {
        ShowRed(T(kPleaseChooseId) + T(kModelId));
        return;
    }
    namespace p = tavimo::platform;
    if (p::messageBoxes().show(p::MessageBoxService::Question, T(kDeleteId), T(kConfirmDeleteId),
                               p::MessageBoxService::Ok | p::MessageBoxService::Cancel) != p::MessageBoxService::Ok)
        return;
    // The model as this editor shows it: another editor may have moved or
    // changed it since.
    const QString name = ProjectorName_Get(m_models[c - 1]);
    int section = 0;
    const ProjectorWrite rc = ProjectorDat_Delete(ProjectorDatPath(), m_models, c - 1, &section);
    if (rc == ProjectorWrite::Changed) {
        Reload(name, c, 0, false);
        Refused(rc, name);
        return;
    }
    if (rc != ProjectorWrite::Ok) {
        Refused(rc, name);
        return;
    }
    Reload(QString(), -1, section - 1, false);
    if (g_nValidPjtNum < 1) {
        ShowEmpty();
        return;
    }
    ShowGreen(T(kDeleteId) + T(kDeletedId));
}

void projectorCodeEdit::on_pushButtonQuit_clicked()
{
    close();
}
