/*
 * Runs the configuration editor: a tree of pages on the left and, on the right, a stacked widget
 * of scroll areas whose group boxes hold the settings. The window loads m_record from the globals
 * and fills the widgets from it. OK and Apply run ManageParamSave, which checks the network and
 * TUIO entries, copies the widgets back into m_record and commits it to the globals, TUIO, the
 * board and the configuration file. Default reloads m_record from the default file and refills the
 * widgets without committing. The tree and the scroll bars follow each other, and a separate pair
 * of timers tracks the burning of the board's sleep intervals.
 */
#include "settings/set_config_detail.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QRegExpValidator>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTextCodec>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <mutex>

#include "app/gui_globals.h"
#include "app/main_window.h"
#include "app/qt_texts.h"
#include "boardcomm/ap_link.h"
#include "boardcomm/device_requests.h"
#include "boardcomm/flash_records.h"
#include "boardcomm/tuio_switch.h"
#include "foundation/board_records.h"
#include "foundation/config_access.h"
#include "foundation/config_dump.h"
#include "foundation/config_file.h"
#include "foundation/config_globals.h"
#include "foundation/config_keys.h"
#include "foundation/config_save.h"
#include "foundation/debug_log.h"
#include "foundation/folders.h"
#include "foundation/lang_text.h"
#include "foundation/misc_helpers.h"
#include "foundation/model_tables.h"
#include "foundation/password_codec.h"
#include "foundation/platform_services.h"
#include "foundation/text_codec.h"
#include "platform/display.h"
#include "platform/message_box.h"
#include "settings/ip_line.h"
#include "touch/connect_pool.h"
#include "touch/input_injection.h"
#include "ui_set_config_detail.h"

namespace {

// Passed to WriteDebugLog by Refuse as its function name.
constexpr const char *kCls = "SetConfigDetail";

// Texts of the editor's own messages.
constexpr int kWarningTitleId = 671;
constexpr int kNotAnAddressId = 900;  // "<field>: not a valid address"
constexpr int kNotSixteenBitId = 901; // "<field>: a number from 1 to 65535"
constexpr int kPathTooLongId = 902;   // "<field>: the path is too long"
constexpr int kNotWrittenId = 903;    // "<file>: could not be written"

QString T(int id)
{
    return GetLangStr(id);
}

// The chosen group gets a 2-pixel blue border; on each tree change every group is first reset to
// kPlain.
const char *const kHighlight = "QGroupBox{border: 2px solid #009fef;}";
const char *const kPlain = "QGroupBox{border: 1px solid gray;}";

} // namespace

SetConfigDetail::SetConfigDetail(QWidget *parent) : QMainWindow(parent, Qt::WindowFlags()), ui(new Ui::SetConfig)
{
    ui->setupUi(this);
    // The window's own family where the system has it; the application's
    // font otherwise (a substitute would change every text's width).
    if (QFontDatabase().families().contains(QStringLiteral("Ubuntu"))) {
        QFont f = font();
        f.setFamily(QStringLiteral("Ubuntu"));
        setFont(f);
    }
    ui->ipAddrInput->InitLine(201, 21, IPInputEdit::IPv4);
    ui->tuioIpEdit->InitLine(150, 21, IPInputEdit::IPv4);
    ui->macAddrInput->InitLine(201, 23, IPInputEdit::MAC);
    // Each IPv4 line focuses its first field, which here sits on a page not
    // shown. Kept, that focus would pass on when the fill disables the field,
    // and the scroll area would scroll the hidden page to the next field: a
    // move that scroll tracking takes for the user's once the page is laid
    // out. The shown window gets its first focus from Qt instead.
    if (QWidget *focused = focusWidget())
        focused->clearFocus();

    setWindowTitle(T(652));
    setWindowIcon(QIcon(QStringLiteral(":/images/setconfig.png")));
    // The production and factory pages are not offered.
    ui->treeWidget->topLevelItem(3)->setHidden(true);
    ui->treeWidget->topLevelItem(2)->setHidden(true);

    // Centred in the rectangle VirtualDesktop returns, using the form's size, because setFixedSize
    // comes later.
    const tavimo::platform::ScreenRect desk = tavimo::platform::VirtualDesktop(tavimo::platform::display());
    move((desk.width - width()) / 2, (desk.height - height()) / 2);

    ui->treeWidget->topLevelItem(0)->setText(0, T(615));
    ui->treeWidget->topLevelItem(1)->setText(0, T(616));
    ui->defaultBtn->setText(T(658));
    ui->okBtn->setText(T(206));
    ui->cancelBtn->setText(T(207));
    ui->applyBtn->setText(T(661));

    // The field needs at least one non-zero digit, so "10" and "007" are accepted while "0" and
    // "000" are not. An empty field stays intermediate while being typed.
    m_pNumValidator = new QRegExpValidator(QRegExp(QStringLiteral("^[0-9]*[1-9][0-9]*$")), this);
    // One validator, owned by the window, is shared by all seven fields.
    for (QLineEdit *e : {ui->forceScanLineEdit, ui->heightLineEdit, ui->widthEdit, ui->spaceLineEdit,
                         ui->noOpDoTimeEdit, ui->doScanEdit, ui->stDeSanTimeEdit})
        e->setValidator(m_pNumValidator);

    // m_record has to be loaded before InitVariable and the two fill methods, because they read
    // every value from it.
    m_record.FromGlobals();
    InitVariable();
    OnInitGeneralCfgWidget();
    OnInitSpecialCfgWidget();

    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // This runs after the fills, because its navState snapshot reads which tree children the fills
    // hid, and PlaceGroups lays out the groups from that snapshot.
    InitScrollNavigation();
    setFixedSize(800, 507);
}

SetConfigDetail::~SetConfigDetail()
{
    delete ui;
}

// The check is made under the pool lock and needs at least one connection, slot 0 in use and a
// multi-IR board type.
bool SetConfigDetail::Slot0IsMultiIR() const
{
    std::lock_guard<PoolMutex> g(g_cPool.Lock());
    return g_cPool.m_nTotalNum > 0 && g_cPool.IsUsed(0) && IsMultiIRBoard(g_cPool.ConInfo[0].boardType);
}

// Visibility is read from the tree items, not the group boxes. The result is the NavState that
// NavPosition and NavSection lay out by.
NavState SetConfigDetail::navState() const
{
    NavState s;
    s.slot0MultiIR = Slot0IsMultiIR();
    QTreeWidgetItem *general = ui->treeWidget->topLevelItem(0);
    s.advancedVisible = !general->child(6)->isHidden();
    s.shortcutVisible = !general->child(7)->isHidden();
    s.mtVisible = !ui->treeWidget->topLevelItem(1)->child(8)->isHidden();
    return s;
}

// Keeps a group box and its tree item in step. Either one may not be found, a missing box name or
// a child index past the end, and then only the one that is found changes.
void SetConfigDetail::SetGroupShown(int page, int child, bool shown)
{
    if (QGroupBox *box = findChild<QGroupBox *>(QLatin1String(NavGroupBox(page, child))))
        box->setVisible(shown);
    if (QTreeWidgetItem *item = ui->treeWidget->topLevelItem(page)->child(child))
        item->setHidden(!shown);
}

// --- filling ---------------------------------------------------------------

void SetConfigDetail::InitVariable()
{
    // The table pairs each slider with its field and its key. SaveGeneralCfg walks it again to
    // store the values.
    m_sliders = {
        {ui->slowLMDSlider, ui->slowLMDLineEdit, "COMMON/slowsmoothLMD"},
        {ui->smoothSlider, ui->smoothLineEdit, "COMMON/PHD"},
        {ui->sensitivitySlider, ui->sensitivityLineEdit, "IRPARAM/LMD"},
        {ui->stabilitySlider, ui->stabilityLineEdit, "IRPARAM/WDD"},
        {ui->psThresholdSlider, ui->psThresholdLineEdit, "PSPARAM/threshold"},
        {ui->emLMDSlider, ui->emLMDLineEdit, "EMPARAM/LMD"},
    };
    for (const SliderEntry &e : m_sliders) {
        // UniqueConnection stops the Default button's refill, which calls InitVariable again, from
        // connecting a second time.
        connect(e.slider, &QSlider::valueChanged, this, &SetConfigDetail::SliderValueChanged, Qt::UniqueConnection);
        e.slider->setValue(m_record.Int(e.key));
        // The field is set from the slider and not from the record, so a stored value outside the
        // slider's range shows as the value QSlider clamped it to.
        e.field->setText(QString::number(e.slider->value()));
    }
    WriteDebugLog(LOG_GUI, "SetConfigDetail::InitVariable", LOG_LEVEL_DETAIL, "  Init parameter finish!");
}

void SetConfigDetail::OnInitGeneralCfgWidget()
{
    const ConfigEditorRecord &r = m_record;
    QTreeWidgetItem *general = ui->treeWidget->topLevelItem(0);
    const struct {
        QGroupBox *box;
        int id;
    } titles[] = {{ui->testGroupBox, 617},         {ui->spacialGroupBox, 618},     {ui->algParmGroupBox, 709},
                  {ui->keyParamGroupBox, 619},     {ui->cloudGroupBox, 710},       {ui->reverFuncGroupBox, 703},
                  {ui->advanceParamGroupBox, 732}, {ui->shortcutKeyGroupBox, 666}, {ui->otherGroupBox, 723}};
    // The nine titles are in the same order as the general page's tree children 0 to 8, so one
    // index names both.
    for (int i = 0; i < 9; ++i) {
        titles[i].box->setTitle(T(titles[i].id));
        general->child(i)->setText(0, T(titles[i].id));
    }

    ui->shortcurTestCheckBox->setText(T(134));
    ui->mulInfraredTestCheckBox->setText(T(545));
    ui->simulationShortcutCheckBox->setText(T(487));
    ui->linearTestCheckBox->setText(T(570));
    ui->shortcurTestCheckBox->setChecked(r.Int("COMMON/hotkeytestpage") == 1);
    ui->mulInfraredTestCheckBox->setChecked(r.Int("COMMON/multiirtest") == 1);
    ui->simulationShortcutCheckBox->setChecked(r.Int("COMMON/simulatehotkey") == 1);
    ui->linearTestCheckBox->setChecked(r.Int("COMMON/lineartest") == 1);

    ui->openFingerRadioBtn->setText(T(603));
    ui->closeFingerRadioBtn->setText(T(604));
    (r.enableTouch == 1 ? ui->openFingerRadioBtn : ui->closeFingerRadioBtn)->setChecked(true);

    ui->slowLMDLabel->setText(T(708));
    ui->slowLMDSlider->setValue(r.Int("COMMON/slowsmoothLMD"));
    ui->slowLMDLineEdit->setText(QString::number(ui->slowLMDSlider->value()));

    ui->startSoftwareLabel->setText(T(620));
    ui->startSoftwareComboBox->clear();
    for (int id : {621, 622, 623, 624})
        ui->startSoftwareComboBox->addItem(T(id));
    // StartAppRowFor turns the stored value into a combo row; SaveGeneralCfg turns the row back
    // with StartAppValueFor.
    ui->startSoftwareComboBox->setCurrentIndex(StartAppRowFor(r.Int("COMMON/howtostartapp")));
    ui->softwarePathLabel->setText(T(687));
    ui->browseAppPathBtn->setText(T(668));
    ui->softwarePathLineEdit->setText(r.Text("PATH/appPath"));

    ui->cloudPathLabel->setText(T(716));
    ui->cloudPathScanBtn->setText(T(668));
    ui->cloudPathLine->setText(r.Text("PATH/cloudpath"));
    ui->apSettingLabel->setText(T(715));
    ui->apSettingBox->clear();
    for (int id : {627, 721, 722})
        ui->apSettingBox->addItem(T(id));
    ui->logCheckBox->setText(T(625));
    ui->logCheckBox->setChecked(r.Int("COMMON/debuglevel") != 0);
    ui->noDriverCalibrateCheckBox->setText(T(756));
    ui->noDriverCalibrateCheckBox->setChecked(r.Int("NoDriverCalibrate/showmenu") != 0);
    const int ap = r.Int("AP/showmenu");
    // A stored value outside 0 to 2 leaves the combo and the cloud path's enabled state as they
    // were.
    if (ap >= 0 && ap <= 2) {
        ui->apSettingBox->setCurrentIndex(ap);
        ui->cloudPathLine->setEnabled(ap != 0);
        ui->cloudPathScanBtn->setEnabled(ap != 0);
    }

    ui->closeRadioButton->setText(T(627));
    ui->wheelRadioButton->setText(T(704));
    ui->centerKeyRadioButton->setText(T(705));
    QRadioButton *rover[] = {ui->closeRadioButton, ui->wheelRadioButton, ui->centerKeyRadioButton};
    // RoverButtonFor has to give 0, 1 or 2 here, because the result indexes the three buttons
    // directly.
    rover[RoverButtonFor(r.Int("COMMON/rover"))]->setChecked(true);
    ui->doubleClickCheckBox->setText(T(701));
    ui->rightClickCheckBox->setText(T(702));
    ui->autoCopyCheckBox->setText(T(737));
    ui->setProjectorCheckBox->setText(T(757));
    ui->doubleClickCheckBox->setChecked(r.Int("COMMON/doubleclick") == 1);
    ui->rightClickCheckBox->setChecked(r.Int("COMMON/rightclick") == 1);
    ui->autoCopyCheckBox->setChecked(r.Int("MT/configduplicate") == 1);
    ui->setProjectorCheckBox->setChecked(r.Int("Projector/showmenu") == 1);
    ui->autoCopyCheckBox->setVisible(g_nIsWin8 == 1);

    ui->selectAppLabel->setText(T(667));
    ui->selectAppScanBtn->setText(T(668));
    ui->selectAppLineEdit->setText(r.Text("PATH/DutchAppPath"));
    SetGroupShown(0, 7, g_nManufacture == 10);

    // The field names end in a space, for the messages that add to them.
    ui->noOpDoTimeLabel->setText(T(733).trimmed());
    ui->doScanLabel->setText(T(734).trimmed());
    ui->stDeSanTimeLabel->setText(T(735).trimmed());
    ui->burnnerButton->setText(T(469));
    // The struct is zero-initialised before GetSleepInterval fills it with the three intervals
    // shown below.
    SLEEPINTERVAL sleep{};
    GetSleepInterval(&sleep);
    ui->noOpDoTimeEdit->setText(QString::number(sleep.nInterval[0]));
    ui->doScanEdit->setText(QString::number(sleep.nInterval[1]));
    ui->stDeSanTimeEdit->setText(QString::number(sleep.nInterval[2]));
    // The advanced group, child 6, is shown only when slot 0 holds a multi-IR board; navState
    // later reads this choice from the tree.
    SetGroupShown(0, 6, Slot0IsMultiIR());
}

void SetConfigDetail::OnInitSpecialCfgWidget()
{
    const ConfigEditorRecord &r = m_record;
    QTreeWidgetItem *special = ui->treeWidget->topLevelItem(1);
    const struct {
        QGroupBox *box;
        int id;
    } titles[] = {{ui->useParamGroupBox, 628}, {ui->infraredBoardGroupBox, 629},
                  {ui->netBoardGroupBox, 631}, {ui->emirGroupBox, 675},
                  {ui->psGroupBox, 699},       {ui->emGroupBox, 706},
                  {ui->capGroupBox, 727},      {ui->writeBoardGroupBox, 630},
                  {ui->mtGroupBox, 660},       {ui->scanSettingGroupBox, 646}};
    // The ten titles follow the special page's tree children 0 to 9; child 10, TUIO, is shown or
    // hidden in InitNetworkAndTuio.
    for (int i = 0; i < 10; ++i) {
        titles[i].box->setTitle(T(titles[i].id));
        special->child(i)->setText(0, T(titles[i].id));
    }

    // MT
    ui->openMTCheckBox->setText(T(632));
    ui->penPressLabel->setText(T(633));
    ui->penWidthLabel->setText(T(634));
    ui->penHeigthLabel->setText(T(635));
    // With MT off, the three pen fields are disabled; on_openMTCheckBox_stateChanged keeps this in
    // step later.
    const bool mt = r.Int("MT/enableMT") == 1;
    ui->openMTCheckBox->setChecked(mt);
    ui->penPressLineEdit->setText(QString::number(r.Int("MT/mtpenpressure")));
    ui->penWidthLineEdit->setText(QString::number(r.Int("MT/mtpenwidth")));
    ui->penHeigthLineEdit->setText(QString::number(r.Int("MT/mtpenheight")));
    for (QLineEdit *e : {ui->penPressLineEdit, ui->penWidthLineEdit, ui->penHeigthLineEdit})
        e->setEnabled(mt);
    ui->mtStatusLabel->setText(g_nIsMTOK != 1 ? GetHtmlRedText(T(745)) : QString());
    // The MT group is hidden when sockets are in use or when g_nShowMTMenu is 0.
    SetGroupShown(1, 8, !(r.Int("COMMON/usesocket") == 1 || g_nShowMTMenu == 0));

    // Usage
    WriteDebugLog(LOG_GUI, "SetConfigDetail::OnInitSpecialCfgWidget", LOG_LEVEL_DETAIL,
                  "  portableComboBox : setCurrentIndex:%d", r.portable);
    ui->labelPortable->setText(T(691));
    ui->generalRadioButton->setText(T(689));
    ui->uDiskRadioButton->setText(T(690));
    (r.portable == 0 ? ui->generalRadioButton : ui->uDiskRadioButton)->setChecked(true);
    ui->socketLabel->setText(T(636));
    ui->unUseRadioButton->setText(T(643));
    ui->useRadioButton->setText(T(642));
    (r.Int("COMMON/usesocket") == 1 ? ui->useRadioButton : ui->unUseRadioButton)->setChecked(true);
    ui->maxConnectLabel->setText(T(637));
    const int total = r.Int("COMMON/totalconnect");
    // A count of 1 to 3 selects rows 0 to 2, so 2 selects row 1; any other value leaves the combo
    // as it was. SaveSpecialCfg adds the 1 back.
    if (total >= 1 && total <= 3)
        ui->maxConnectComboBox->setCurrentIndex(total - 1);

    // IR
    ui->smoothLabel->setText(T(203));
    ui->sensitivityLabel->setText(T(201));
    ui->stabilityLabel->setText(T(202));
    for (const SliderEntry &e : m_sliders) {
        e.slider->setValue(r.Int(e.key));
        e.field->setText(QString::number(e.slider->value()));
    }

    // Tablet: shown, never stored.
    ui->ieee1LineEdit->setText(QString::number(g_nIEEE1));
    ui->ieee2LineEdit->setText(QString::number(g_nIEEE2));

    ui->emirLabel->setText(T(676));
    ui->emirComboBox->clear();
    ui->emirComboBox->addItem(T(678));
    ui->emirComboBox->addItem(T(677));
    // A stored 1 selects row 1 and any other value selects row 0; SaveSpecialCfg stores the row
    // index.
    ui->emirComboBox->setCurrentIndex(r.Int("EMIRPARAM/emirtogether") == 1 ? 1 : 0);

    ui->psThresholdLabel->setText(T(700));
    ui->emLMDLabel->setText(T(201));
    ui->sensitivityCheckBox->setText(T(725));

    InitNetworkAndTuio();
    InitScanSettings();
}

// The network board's and TUIO's entries, as stored.
void SetConfigDetail::InitNetworkAndTuio()
{
    const ConfigEditorRecord &r = m_record;
    ui->netBoardLabel->setText(T(638));
    ui->portLabel->setText(T(639));
    ui->ipAddrLabel->setText(T(640));
    ui->macAddrLabel->setText(T(641));
    ui->netBoardComboBox->clear();
    for (int id : {643, 644, 645})
        ui->netBoardComboBox->addItem(T(id));
    ui->tuioUseComboBox->clear();
    ui->tuioUseComboBox->addItem(T(643));
    ui->tuioUseComboBox->addItem(T(642));
    ui->tuioIPLabel->setText(T(640));
    ui->tuioPortLabel->setText(T(639));
    SetGroupShown(1, 10, g_nShowTUIOMenu != 0);
    // Any non-zero stored value counts as enabled.
    const int tuioRow = r.Int("TUIO/enabletuio") == 0 ? 0 : 1;
    ui->tuioUseComboBox->setCurrentIndex(tuioRow);
    ui->tuioIpEdit->SetText(SystemCodec()->fromUnicode(r.Text("TUIO/IP")).constData());
    ui->tuioPortLineEdit->setText(QString::number(r.Int("TUIO/port")));
    // This is called directly because setCurrentIndex does not signal when the row is unchanged,
    // and the connection is only made on the next line.
    SlotTuiocurrentIndexChanged(tuioRow);
    // UniqueConnection keeps refills from adding a second connection.
    connect(ui->tuioUseComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SetConfigDetail::SlotTuiocurrentIndexChanged, Qt::UniqueConnection);

    const int lan = r.Int("LAN/enableLan");
    if (lan >= 0 && lan <= 2)
        ui->netBoardComboBox->setCurrentIndex(lan);
    ui->portLineEdit->setText(QString::number(r.Int("LAN/port")));
    const QString ip = r.Text("LAN/IP");
    // A stored address that is not valid, such as the default file's missing one, leaves the field
    // as it was.
    if (IsIPv4Address(ip))
        ui->ipAddrInput->SetText(ip.toLatin1().constData());
    const QString mac = r.Text("LAN/mac");
    WriteDebugLog(LOG_GUI, "SetConfigDetail::OnInitSpecialCfgWidget", LOG_LEVEL_DETAIL, "  szMac == %s",
                  mac.toLatin1().constData());
    if (IsMacAddress(mac))
        ui->macAddrInput->SetText(mac.toLatin1().constData());
    // Called directly, because the auto-connected slot runs only when the row actually changes,
    // and the enabled states must match the filled row.
    on_netBoardComboBox_currentIndexChanged(ui->netBoardComboBox->currentIndex());
    // These snapshots are what CheckEntries compares against to decide whether the user has edited
    // a group.
    m_filledLan = LanEntries();
    m_filledTuio = TuioEntries();
}

// Which ports the scan looks at.
void SetConfigDetail::InitScanSettings()
{
    const ConfigEditorRecord &r = m_record;
    ui->scanTypeLabel->setText(T(647));
    ui->specialScanLabel->setText(T(648));
    ui->forceScanLabel->setText(T(649));
    ui->comCheckBox->setChecked(r.scanCom != 0);
    ui->usbCheckBox->setChecked(r.scanUsb != 0);
    ui->hidCheckBox->setChecked(r.scanHID != 0);
    ui->wirelessBox->setChecked(r.Int("SCANSET/wireless") == 1);
    // In portable mode 1, MT cannot be turned on; SlotPortButtonGroupClicked keeps this in step
    // later.
    ui->openMTCheckBox->setEnabled(r.portable != 1);
    const bool com12 = r.Int("SCANSET/com12") == 1;
    ui->com1CheckBox->setChecked(com12);
    ui->com2CheckBox->setChecked(com12);
    ui->sensitivityCheckBox->setChecked(r.Int("CAPPARAM/sensivity") == 1);
    ui->forceScanLineEdit->setText(QString::number(r.Int("SCANSET/specialcom")));
}

// --- storing ---------------------------------------------------------------

bool SetConfigDetail::Refuse(int labelId, int reasonId)
{
    // Always returns false, so a check can end with return Refuse(...).
    QString field = T(labelId).trimmed();
    WriteDebugLog(LOG_GUI, kCls, LOG_LEVEL_NOTICE, "  entry of %s refused", field.toLocal8Bit().constData());
    tavimo::platform::messageBoxes().show(tavimo::platform::MessageBoxService::Warning, T(kWarningTitleId),
                                          field + T(reasonId));
    return false;
}

// The entries are compared as whole lists in a fixed order: row, port, IP, MAC.
QStringList SetConfigDetail::LanEntries() const
{
    return {QString::number(ui->netBoardComboBox->currentIndex()), ui->portLineEdit->text(), ui->ipAddrInput->GetText(),
            ui->macAddrInput->GetText()};
}

QStringList SetConfigDetail::TuioEntries() const
{
    return {QString::number(ui->tuioUseComboBox->currentIndex()), ui->tuioIpEdit->GetText(),
            ui->tuioPortLineEdit->text()};
}

// For example, a file filled with row 0 and no address, switched by the user to row 1 with the IP
// left blank, gives a LanEntries that differs from m_filledLan. The port must then be 1 to 65535
// and the IP valid, or the entry is refused; row 2 checks only the MAC.
bool SetConfigDetail::CheckEntries()
{
    // The fields the chosen row uses, once the user has changed the group: a
    // field not in use, or one left as it was filled, keeps its setting when it
    // holds nothing fitting (the default file's network board has no address).
    const int lanRow = ui->netBoardComboBox->currentIndex();
    const bool lanEdited = LanEntries() != m_filledLan;
    if (lanEdited && lanRow == 1) {
        if (!IsSixteenBitNumber(ui->portLineEdit->text(), nullptr))
            return Refuse(639, kNotSixteenBitId);
        if (!IsIPv4Address(ui->ipAddrInput->GetText()))
            return Refuse(640, kNotAnAddressId);
    }
    if (lanEdited && lanRow == 2 && !IsMacAddress(ui->macAddrInput->GetText()))
        return Refuse(641, kNotAnAddressId);
    // TUIO is checked only when it is set to enabled, row 1, and its entries differ from what was
    // filled.
    if (TuioEntries() != m_filledTuio && ui->tuioUseComboBox->currentIndex() == 1) {
        if (!IsSixteenBitNumber(ui->tuioPortLineEdit->text(), nullptr))
            return Refuse(639, kNotSixteenBitId);
        if (!IsIPv4Address(ui->tuioIpEdit->GetText()))
            return Refuse(640, kNotAnAddressId);
    }
    return true;
}

void SetConfigDetail::SaveGeneralCfg()
{
    ConfigEditorRecord &r = m_record;
    r.SetInt("COMMON/hotkeytestpage", ui->shortcurTestCheckBox->isChecked() ? 1 : 0);
    r.SetInt("COMMON/multiirtest", ui->mulInfraredTestCheckBox->isChecked() ? 1 : 0);
    r.SetInt("COMMON/simulatehotkey", ui->simulationShortcutCheckBox->isChecked() ? 1 : 0);
    r.SetInt("COMMON/lineartest", ui->linearTestCheckBox->isChecked() ? 1 : 0);
    r.enableTouch = ui->openFingerRadioBtn->isChecked() ? 1 : 0;
    r.SetInt("COMMON/howtostartapp", StartAppValueFor(ui->startSoftwareComboBox->currentIndex()));
    // The check box chooses between the detailed and the off log levels; no other level can be
    // stored from here.
    r.SetInt("COMMON/debuglevel", ui->logCheckBox->isChecked() ? LOG_LEVEL_DETAIL : LOG_LEVEL_OFF);
    r.SetInt("NoDriverCalibrate/showmenu", ui->noDriverCalibrateCheckBox->isChecked() ? 1 : 0);
    r.SetInt("AP/showmenu", ui->apSettingBox->currentIndex());
    // Stores 0, 1 or 2 for the three rover buttons, the order in which RoverButtonFor indexes them
    // on filling.
    r.SetInt("COMMON/rover", ui->closeRadioButton->isChecked() ? 0 : ui->wheelRadioButton->isChecked() ? 1 : 2);
    r.SetInt("COMMON/doubleclick", ui->doubleClickCheckBox->isChecked() ? 1 : 0);
    r.SetInt("COMMON/rightclick", ui->rightClickCheckBox->isChecked() ? 1 : 0);
    r.SetInt("MT/configduplicate", ui->autoCopyCheckBox->isChecked() ? 1 : 0);
    r.SetInt("Projector/showmenu", ui->setProjectorCheckBox->isChecked() ? 1 : 0);
    for (const SliderEntry &e : m_sliders)
        r.SetInt(e.key, e.slider->value());
}

void SetConfigDetail::SaveSpecialCfg()
{
    ConfigEditorRecord &r = m_record;
    const char *const mtKeys[] = {"MT/enableMT", "MT/mtpenpressure", "MT/mtpenwidth", "MT/mtpenheight"};
    // The pen fields are taken from the widgets only when g_nUseSocketWithAPP is 0.
    if (g_nUseSocketWithAPP == 0) {
        r.SetInt("MT/enableMT", ui->openMTCheckBox->isChecked() ? 1 : 0);
        const struct {
            QLineEdit *field;
            const char *key;
        } pens[] = {
            {ui->penPressLineEdit, mtKeys[1]}, {ui->penWidthLineEdit, mtKeys[2]}, {ui->penHeigthLineEdit, mtKeys[3]}};
        for (const auto &p : pens) {
            const int v = GetLineEditValue(p.field);
            // When GetLineEditValue returns -99, the key keeps the value it was loaded with.
            if (v != -99)
                r.SetInt(p.key, v);
        }
    } else {
        // The application link takes the pens: the MT settings stay as they are.
        for (const char *k : mtKeys)
            r.FromGlobal(k);
    }

    // When neither radio button is checked, the portable value is left as it is; the usesocket
    // radio pair below works the same way.
    if (ui->generalRadioButton->isChecked())
        r.portable = 0;
    else if (ui->uDiskRadioButton->isChecked())
        r.portable = 1;
    if (ui->unUseRadioButton->isChecked())
        r.SetInt("COMMON/usesocket", 0);
    else if (ui->useRadioButton->isChecked())
        r.SetInt("COMMON/usesocket", 1);
    r.SetInt("COMMON/totalconnect", ui->maxConnectComboBox->currentIndex() + 1);
    r.SetInt("EMIRPARAM/emirtogether", ui->emirComboBox->currentIndex());

    const int lanRow = ui->netBoardComboBox->currentIndex();
    // With no row selected the index is -1, and the stored setting is kept.
    if (lanRow >= 0 && lanRow <= 2)
        r.SetInt("LAN/enableLan", lanRow);
    const int lanPort = GetLineEditValue(ui->portLineEdit);
    if (lanPort != -99)
        r.SetInt("LAN/port", lanPort);
    const QString ip = ui->ipAddrInput->GetText();
    // An IP or MAC that does not parse keeps its stored value. A valid MAC is stored in upper
    // case.
    if (IsIPv4Address(ip))
        r.SetText("LAN/IP", ip);
    const QString mac = ui->macAddrInput->GetText();
    if (IsMacAddress(mac))
        r.SetText("LAN/mac", mac.toUpper());

    r.scanCom = ui->comCheckBox->isChecked() ? 1 : 0;
    r.scanUsb = ui->usbCheckBox->isChecked() ? 1 : 0;
    r.scanHID = ui->hidCheckBox->isChecked() ? 1 : 0;
    r.SetInt("SCANSET/wireless", ui->wirelessBox->isChecked() ? 1 : 0);
    // The scan type is derived from the three port flags just set, so the two always agree in the
    // record.
    r.SetInt("SCANSET/scantype", ScanTypeFor(r.scanCom, r.scanUsb, r.scanHID));
    // Stored as 1 only when both COM check boxes are checked; on filling, both follow the one
    // stored value.
    r.SetInt("SCANSET/com12", ui->com1CheckBox->isChecked() && ui->com2CheckBox->isChecked() ? 1 : 0);
    const int special = GetLineEditValue(ui->forceScanLineEdit);
    if (special != -99)
        r.SetInt("SCANSET/specialcom", special);
    r.SetInt("CAPPARAM/sensivity", ui->sensitivityCheckBox->isChecked() ? 1 : 0);

    const int tuioPort = GetLineEditValue(ui->tuioPortLineEdit);
    if (tuioPort != -99)
        r.SetInt("TUIO/port", tuioPort);
    const QString tuioIp = ui->tuioIpEdit->GetText();
    if (IsIPv4Address(tuioIp))
        r.SetText("TUIO/IP", tuioIp);
    r.SetInt("TUIO/enabletuio", ui->tuioUseComboBox->currentIndex() == 1 ? 1 : 0);
}

void SetConfigDetail::ApplyAccessPointMode()
{
    // In mode 1, the access point's address, SSID and password are read from the device into the
    // current APInfo. If the read fails, the function returns and APInfo is unchanged.
    if (g_nIsAPNFC == 1) {
        // The access point's own settings; the rest of the record stays.
        APINFO read = APInfo_Get();
        if (GetAPParam_Start(&read) != 0)
            return;
        APINFO info = APInfo_Get();
        memcpy(info.localip, read.localip, sizeof info.localip);
        memcpy(info.ssid, read.ssid, sizeof info.ssid);
        memcpy(info.pwd, read.pwd, sizeof info.pwd);
        APInfo_Set(info);
    } else if (g_nIsAPNFC == 2) {
        const QByteArray path = QByteArray(g_szConfigPath) + "/serverconfig.dat";
        APINFO info = APInfo_Get();
        memset(info.localip, 0, sizeof info.localip);
        CopyToBuffer(info.localip, sizeof info.localip, GetConfigString("AP/IP", path.constData()));
        memset(info.ssid, 0, sizeof info.ssid);
        CopyToBuffer(info.ssid, sizeof info.ssid, GetConfigString("AP/ssid", path.constData()));
        const QByteArray stored = SystemCodec()->fromUnicode(GetConfigString("AP/pwd", path.constData()));
        memset(info.pwd, 0, sizeof info.pwd);
        DescramblePassword(stored.constData(), info.pwd, sizeof info.pwd);
        APInfo_Set(info);
    }
}

void SetConfigDetail::CommitRecord()
{
    const char *fn = "SetConfigDetail::ManageParamSave";
    // The record goes to the globals first, because the steps below read them: TUIO's address and
    // port, the PS threshold, the language and the menu flags.
    m_record.ToGlobals();
    ApplyAccessPointMode();
    // TUIO is always stopped and is restarted only when enabled, so a changed address or port
    // takes effect.
    TUIO_Stop();
    if (g_nEnableTUIO == 1)
        TUIO_Start(g_szTUIOIP, g_nTUIOPort);

    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  Save Config to File:");
    PutConfigInfoToLog();
    // The configuration folder is shown only for the time of the save, then hidden again whether
    // or not the save worked.
    ConfigDirHideSet(g_szConfigPath, 0);
    const int saved = SaveConfigToFile();
    ConfigDirHideSet(g_szConfigPath, 1);
    if (saved != 0)
        tavimo::platform::messageBoxes().show(tavimo::platform::MessageBoxService::Warning, T(kWarningTitleId),
                                              QString::fromStdString(UserConfigFile()) + T(kNotWrittenId));
    // The portable choice is written only when it differs from what is stored; a failed write
    // names the default file.
    if (m_record.portable != ReadPortableChoice() && SavePortableChoice(m_record.portable) != 0)
        tavimo::platform::messageBoxes().show(tavimo::platform::MessageBoxService::Warning, T(kWarningTitleId),
                                              QString::fromStdString(DefaultConfigFile()) + T(kNotWrittenId));

    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, " Call SetPSThreshold_Start(%d, 1) to set PSThreshold",
                  g_nPSThreshold);
    SetPSThreshold_Start(g_nPSThreshold, 1);

    // Group 7 and its path field are refreshed, because the commit may have changed g_nManufacture
    // and the path.
    SetGroupShown(0, 7, g_nManufacture == 10);
    ui->selectAppLineEdit->setText(m_record.Text("PATH/DutchAppPath"));
    if (g_nMultiIRTest == 1)
        ReadMultiIRDat();
    // The language is read again and passed to the Qt texts before the menu update, so the menus
    // use the saved language.
    GetLangInfo();
    FollowLanguageInQtTexts(g_strLangCode);
    Gui_UpdateMenu();
}

bool SetConfigDetail::ManageParamSave()
{
    if (!CheckEntries())
        return false;
    SaveGeneralCfg();
    SaveSpecialCfg();
    CommitRecord();
    // The snapshots are taken again after the commit, so the next check compares with what was
    // just saved.
    m_filledLan = LanEntries();
    m_filledTuio = TuioEntries();
    return true;
}

// --- buttons ---------------------------------------------------------------

void SetConfigDetail::on_okBtn_clicked()
{
    // A refused entry keeps the window open for the user to mend it.
    if (!CheckEntries())
        return;
    // The window closes before the commit, and its closeEvent clears g_gui_bToolDlgOpen.
    // ManageParamSave then checks the entries again, with the same result because no widget has
    // changed.
    close();
    ManageParamSave();
}

void SetConfigDetail::on_applyBtn_clicked()
{
    ManageParamSave();
}

void SetConfigDetail::on_cancelBtn_clicked()
{
    close();
}

void SetConfigDetail::on_defaultBtn_clicked()
{
    // If the default file cannot be read, this is only logged. Either way the widgets are
    // refilled, and nothing is committed until OK or Apply. The refill also resets the LAN and
    // TUIO snapshots, so the default file's entries count as unedited.
    if (m_record.FromDefaultFile(QString::fromStdString(DefaultConfigFile())) != 0)
        WriteDebugLog(LOG_GUI, "SetConfigDetail::on_defaultBtn_clicked", LOG_LEVEL_DETAIL, "  file:%s not exists",
                      DefaultConfigFile().c_str());
    InitVariable();
    OnInitGeneralCfgWidget();
    OnInitSpecialCfgWidget();
}

void SetConfigDetail::ChoosePath(const char *key, int capacity, int labelId, QLineEdit *field, const char *logName,
                                 const char *cancelLog)
{
    const char *fn = "SetConfigDetail::ChoosePath";
    const QString start = m_record.Text(key);
    // When m_chooseFile is set, it replaces the file dialog and gets the stored path as its
    // starting point.
    const QString chosen = m_chooseFile ? m_chooseFile(start) : QFileDialog::getOpenFileName(this, QString(), start);
    // An empty result, as from a cancelled dialog, is only logged; the record and the field keep
    // their values.
    if (chosen.isEmpty()) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "%s", cancelLog);
        return;
    }
    // The capacity is the size of the global buffer the path is copied into, so a path that would
    // not fit is refused before anything changes.
    if (!PathFits(chosen, capacity)) {
        Refuse(labelId, kPathTooLongId);
        return;
    }
    // A chosen program is live at once, before OK or Apply.
    m_record.SetText(key, chosen);
    // A one-key IniFile lets ReadConfigKey update only that key's global from the chosen path.
    IniFile one;
    one.setValue(QString::fromLatin1(key), chosen);
    ReadConfigKey(one, key);
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  %s: %s", logName, SystemCodec()->fromUnicode(chosen).constData());
    field->setText(chosen);
}

void SetConfigDetail::on_browseAppPathBtn_clicked()
{
    ChoosePath("PATH/appPath", sizeof g_szAppPath, 687, ui->softwarePathLineEdit, "g_szAppPath",
               "  user cancel to select App Path! Not save path to g_szAppPath!");
}

void SetConfigDetail::on_cloudPathScanBtn_clicked()
{
    ChoosePath("PATH/cloudpath", sizeof g_szCloudPath, 716, ui->cloudPathLine, "g_szCloudPath",
               "  user cancel to select App Path! Not save path to g_szCloudPath!");
}

void SetConfigDetail::on_selectAppScanBtn_clicked()
{
    ChoosePath("PATH/DutchAppPath", sizeof g_acHotkeyCustomedAppFullPath, 667, ui->selectAppLineEdit,
               "g_acHotkeyCustomedAppFullPath",
               "  user cancel to select special Dutch hotkey application! Not save path to "
               "g_acHotkeyCustomedAppFullPath!");
}

// --- fields that follow each other -----------------------------------------

void SetConfigDetail::on_netBoardComboBox_currentIndexChanged(int index)
{
    // Index -1, no selection, is ignored, so the enabled states stay as they are.
    if (index < 0 || index > 2)
        return;
    ui->portLineEdit->setEnabled(index == 1);
    ui->ipAddrInput->SetEnabled(index == 1);
    ui->macAddrInput->SetEnabled(index == 2);
}

void SetConfigDetail::on_openMTCheckBox_stateChanged(int state)
{
    for (QLineEdit *e : {ui->penPressLineEdit, ui->penWidthLineEdit, ui->penHeigthLineEdit})
        e->setEnabled(state == Qt::Checked);
}

void SetConfigDetail::on_apSettingBox_currentIndexChanged(int index)
{
    ui->cloudPathLine->setEnabled(index != 0);
    ui->cloudPathScanBtn->setEnabled(index != 0);
}

void SetConfigDetail::SlotTuiocurrentIndexChanged(int index)
{
    ui->tuioIpEdit->SetEnabled(index != 0);
    ui->tuioPortLineEdit->setEnabled(index != 0);
}

void SetConfigDetail::SlotPortButtonGroupClicked(int id)
{
    WriteDebugLog(LOG_GUI, "SetConfigDetail::SlotPortButtonGroupClicked", LOG_LEVEL_DETAIL,
                  "  PortableComboBox Index Changed:%d", id);
    // Id 1 unchecks and disables MT; any other id enables the box again and restores its check
    // from the record, not from what the user last chose.
    if (id == 1) {
        ui->openMTCheckBox->setChecked(false);
        ui->openMTCheckBox->setEnabled(false);
    } else {
        ui->openMTCheckBox->setEnabled(true);
        ui->openMTCheckBox->setChecked(m_record.Int("MT/enableMT") == 1);
    }
}

// The sender picks which slider's field is updated, so all six sliders share this one slot.
void SetConfigDetail::SliderValueChanged(int value)
{
    for (const SliderEntry &e : m_sliders)
        if (e.slider == sender())
            e.field->setText(QString::number(value));
}

// --- sleep parameters of the board -----------------------------------------

void SetConfigDetail::on_burnnerButton_clicked()
{
    ui->statusLabel->clear();
    const struct {
        QLineEdit *field;
        int labelId;
    } fields[] = {{ui->noOpDoTimeEdit, 733}, {ui->doScanEdit, 734}, {ui->stDeSanTimeEdit, 735}};
    // Empty fields are checked first and reported with their own text; the first empty field in
    // order stops the burn.
    for (const auto &f : fields)
        if (f.field->text().isEmpty()) {
            ui->statusLabel->setText(GetHtmlRedText(T(f.labelId).trimmed() + T(599)));
            return;
        }
    // The board keeps each value in 16 bits: a larger one would arrive cut.
    SLEEPINTERVAL sleep{};
    // IsSixteenBitNumber also writes each accepted value into the struct, so sleep is filled by
    // the checks themselves.
    for (int i = 0; i < 3; ++i)
        if (!IsSixteenBitNumber(fields[i].field->text(), &sleep.nInterval[i])) {
            ui->statusLabel->setText(GetHtmlRedText(T(fields[i].labelId).trimmed() + T(kNotSixteenBitId)));
            return;
        }
    SetSleepInterval_Start(&sleep, 0);
    // The status is polled every second, with a single-shot give-up after 120 seconds.
    m_pollTimer->start(1000);
    m_closeTimer->start(120000); // restarted: only this burn's give-up can end it
    ui->burnnerButton->setEnabled(false);
    ui->statusLabel->setText(GetHtmlGreenText(T(736)));
}

void SetConfigDetail::SlotTimerOut()
{
    // Status 1 keeps polling with the busy text, 0 reports success, -1 reports failure, and any
    // other value just waits for the next tick. Both ending cases stop both timers and enable the
    // button again.
    switch (SetSleepInterval_Status()) {
    case 1: ui->statusLabel->setText(GetHtmlGreenText(T(736))); break;
    case 0:
        m_pollTimer->stop();
        m_closeTimer->stop();
        ui->statusLabel->setText(GetHtmlGreenText(T(469) + T(591)));
        ui->burnnerButton->setEnabled(true);
        break;
    case -1:
        m_pollTimer->stop();
        m_closeTimer->stop();
        ui->statusLabel->setText(GetHtmlRedText(T(469) + T(546)));
        ui->burnnerButton->setEnabled(true);
        break;
    default: break;
    }
}

void SetConfigDetail::SlotCloseTimer()
{
    // Returns when the poll has already ended, so a give-up that fires late does not replace the
    // final text.
    if (!m_pollTimer->isActive())
        return;
    m_pollTimer->stop();
    ui->statusLabel->setText(GetHtmlRedText(T(469) + T(546)));
    ui->burnnerButton->setEnabled(true);
}

// --- navigation ------------------------------------------------------------

// The window's style sheet sets each group's title across the top of its
// frame, the lower part of it over the group's inside: the rows begin below.
namespace {
void RowsBelowTitle(QGroupBox *box)
{
    // A box without a layout or without a title is left as it is.
    QLayout *rows = box->layout();
    if (!rows || box->title().isEmpty())
        return;
    box->ensurePolished();
    QStyleOptionGroupBox opt;
    opt.initFrom(box);
    opt.text = box->title();
    opt.lineWidth = 1;
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    const QRect title = box->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, box);
    const QRect inside = box->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxContents, box);
    QMargins m = rows->contentsMargins();
    // The top margin is raised, never lowered, to where the title ends. For example, a title whose
    // bottom is at 18 over contents starting at 12 needs a top margin of at least 7.
    m.setTop(std::max(m.top(), title.bottom() + 1 - inside.top()));
    rows->setContentsMargins(m);
}
} // namespace

void SetConfigDetail::PlaceGroups()
{
    QWidget *contents[] = {ui->scrollAreaWidgetContents, ui->scrollAreaWidgetContents_2, ui->scrollAreaWidgetContents_3,
                           ui->scrollAreaWidgetContents_4};
    // Tall enough that the last group, too, can be scrolled to the top.
    const int view = ui->stackedWidget->height();
    for (int page = 0; page < NAV_PAGE_NUM; ++page) {
        int bottom = 0;
        for (int child = 0; child < NavChildCount(page); ++child) {
            QGroupBox *box = findChild<QGroupBox *>(QLatin1String(NavGroupBox(page, child)));
            // Positions come from the navigation state captured at build time; a negative position
            // means the group is not laid out, and it is skipped.
            const int y = NavPosition(page, child, m_navAtBuild);
            if (!box || y < 0)
                continue;
            RowsBelowTitle(box);
            // Each group is placed at x 10 with width 558 and a fixed height, so its layout cannot
            // stretch it.
            box->setGeometry(10, y, 558, NavGroupHeight(page, child));
            box->setFixedHeight(NavGroupHeight(page, child));
            // For example, with the last group at y 900 and a view 430 high, the page becomes 1330
            // high, so the scroll maximum of 900 brings that group to the top.
            bottom = qMax(bottom, y + view);
        }
        contents[page]->setFixedSize(580, bottom);
    }
}

void SetConfigDetail::InitScrollNavigation()
{
    ui->defaultBtn->setCursor(Qt::PointingHandCursor);
    QScrollArea *areas[] = {ui->scrollArea, ui->scrollArea_2, ui->scrollArea_3, ui->scrollArea_4};
    for (int page = 0; page < NAV_PAGE_NUM; ++page) {
        QScrollBar *bar = areas[page]->verticalScrollBar();
        connect(bar, &QScrollBar::valueChanged, this, &SetConfigDetail::ScrollBarValueChanged, Qt::UniqueConnection);
        bar->setSingleStep(4);
        // The map lets ScrollBarValueChanged find the page from the sending bar.
        m_pageOfBar[bar] = page;
    }
    m_sectionMarks.clear();
    for (int page = 0; page < NAV_PAGE_NUM; ++page)
        m_sectionMarks.append(QVector<bool>(NavChildCount(page), false));
    // This snapshot fixes the layout that PlaceGroups and the tree's scroll targets use.
    m_navAtBuild = navState();
    m_tops.clear();
    m_pageOfTop.clear();
    for (int page = 0; page < NAV_PAGE_NUM; ++page) {
        m_tops.append(ui->treeWidget->topLevelItem(page));
        m_pageOfTop[m_tops.last()] = page;
    }
    // Every group box in the stacked widget is collected, so the tree handler can reset all their
    // borders.
    m_groups = ui->stackedWidget->findChildren<QGroupBox *>().toVector();
    PlaceGroups();

    ui->treeWidget->collapseAll();
    ui->stackedWidget->setCurrentIndex(0);
    ui->treeWidget->setCurrentItem(m_tops[0]->child(0));

    ui->portButtonGroup->setId(ui->generalRadioButton, 0);
    ui->portButtonGroup->setId(ui->uDiskRadioButton, 1);
    connect(ui->portButtonGroup, &QButtonGroup::idClicked, this, &SetConfigDetail::SlotPortButtonGroupClicked,
            Qt::UniqueConnection);

    // The burn timers are created here, which is always before the burn button can be clicked,
    // because the constructor calls this method.
    m_pollTimer = new QTimer(this);
    connect(m_pollTimer, &QTimer::timeout, this, &SetConfigDetail::SlotTimerOut);
    m_closeTimer = new QTimer(this);
    m_closeTimer->setSingleShot(true);
    connect(m_closeTimer, &QTimer::timeout, this, &SetConfigDetail::SlotCloseTimer);
}

void SetConfigDetail::ScrollPageTo(int page, int value)
{
    QScrollArea *areas[] = {ui->scrollArea, ui->scrollArea_2, ui->scrollArea_3, ui->scrollArea_4};
    if (page < 0 || page >= NAV_PAGE_NUM || value < 0)
        return;
    // ScrollBarValueChanged sees the flag and ignores this move, so scrolling from the tree does
    // not select a tree item in turn.
    m_navScrolling = true; // a move of our own is not the user's scrolling
    areas[page]->verticalScrollBar()->setValue(value);
    m_navScrolling = false;
}

void SetConfigDetail::on_treeWidget_currentItemChanged(QTreeWidgetItem *current, QTreeWidgetItem *)
{
    for (QGroupBox *g : m_groups)
        g->setStyleSheet(QLatin1String(kPlain));
    if (!current)
        return;
    auto highlight = [this](int page, int child) {
        if (QGroupBox *box = findChild<QGroupBox *>(QLatin1String(NavGroupBox(page, child))))
            box->setStyleSheet(QLatin1String(kHighlight));
    };
    // A page's top item expands, highlights its first group and scrolls to the top; a child
    // scrolls to its group's build-time position.
    if (m_pageOfTop.contains(current)) {
        const int page = m_pageOfTop.value(current);
        if (!current->isExpanded())
            current->setExpanded(true);
        highlight(page, 0);
        ScrollPageTo(page, 0);
        ui->stackedWidget->setCurrentIndex(page);
        return;
    }
    QTreeWidgetItem *parent = current->parent();
    if (!parent || !m_pageOfTop.contains(parent))
        return;
    const int page = m_pageOfTop.value(parent);
    const int child = parent->indexOfChild(current);
    ui->stackedWidget->setCurrentIndex(page);
    highlight(page, child);
    ScrollPageTo(page, NavPosition(page, child, m_navAtBuild));
}

void SetConfigDetail::ScrollBarValueChanged(int value)
{
    // Moves made by ScrollPageTo are ignored.
    if (m_navScrolling)
        return;
    // A sender not in the map is treated as page 0.
    const int page = m_pageOfBar.value(qobject_cast<QScrollBar *>(sender()), 0);
    // The section is computed from the current navigation state, while the scroll targets use the
    // state from build time.
    const int section = NavSection(page, value, navState());
    // When the section has not changed since the last mark, the scroll does nothing, so each step
    // within one group does not select the item again.
    if (section < 0 || section >= m_sectionMarks[page].size() || m_sectionMarks[page][section])
        return;
    m_sectionMarks[page].fill(false);
    m_sectionMarks[page][section] = true;
    // Selecting the item runs on_treeWidget_currentItemChanged, which highlights the group and
    // moves the page to its position with m_navScrolling set.
    if (QTreeWidgetItem *item = m_tops[page]->child(section))
        ui->treeWidget->setCurrentItem(item);
}

// --- closing ---------------------------------------------------------------

void SetConfigDetail::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // The flag is cleared before close; closeEvent clears it again on the accepted close.
        g_gui_bToolDlgOpen = 0;
        close();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void SetConfigDetail::closeEvent(QCloseEvent *event)
{
    event->accept();
    g_gui_bToolDlgOpen = 0;
}
