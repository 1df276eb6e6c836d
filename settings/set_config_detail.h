// The configuration editor: the settings of serverconfig.dat on pages picked
// from a navigation tree, stored by OK or Apply.
//
// The window edits its own record of the settings (ConfigEditorRecord):
// Default fills that record with the default file's values, and nothing
// reaches the settings globals, the file or the boards before OK or Apply.
// An entry that does not fit its setting is refused with a message naming
// the field before anything is stored.
#pragma once

#include <QMainWindow>
#include <QMap>
#include <QVector>
#include <functional>

#include "settings/config_editor_record.h"
#include "settings/config_navigation.h"

namespace Ui {
class SetConfig;
}
class QGroupBox;
class QLineEdit;
class QRegExpValidator;
class QScrollBar;
class QSlider;
class QTimer;
class QTreeWidgetItem;
class ipLine;

class SetConfigDetail : public QMainWindow {
    Q_OBJECT
public:
    explicit SetConfigDetail(QWidget *parent = nullptr);
    ~SetConfigDetail() override;

    Ui::SetConfig *form() const { return ui; }
    const ConfigEditorRecord &record() const { return m_record; }
    QTimer *pollTimer() const { return m_pollTimer; }
    QTimer *closeTimer() const { return m_closeTimer; }
    NavState navState() const;
    // The file chooser of the browse buttons (the start path in, the chosen
    // path out, empty when cancelled); a standard open-file dialog unless set.
    void SetFileChooser(std::function<QString(const QString &)> chooser) { m_chooseFile = std::move(chooser); }

    void InitVariable();
    void OnInitGeneralCfgWidget();
    void OnInitSpecialCfgWidget();
    void InitNetworkAndTuio();
    void InitScanSettings();
    void InitScrollNavigation();
    // Checks every entry, stores the pages into the record and commits the
    // record: globals, serverconfig.dat, the boards, the tray menu. false
    // (nothing stored) when an entry was refused.
    bool ManageParamSave();

public slots:
    void on_browseAppPathBtn_clicked();
    void on_cloudPathScanBtn_clicked();
    void on_selectAppScanBtn_clicked();
    void on_applyBtn_clicked();
    void on_cancelBtn_clicked();
    void on_defaultBtn_clicked();
    void on_netBoardComboBox_currentIndexChanged(int index);
    void on_openMTCheckBox_stateChanged(int state);
    void on_okBtn_clicked();
    void SliderValueChanged(int value);
    void on_apSettingBox_currentIndexChanged(int index);
    void ScrollBarValueChanged(int value);
    void on_treeWidget_currentItemChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    void SlotPortButtonGroupClicked(int id);
    void on_burnnerButton_clicked();
    void SlotTimerOut();
    void SlotCloseTimer();
    void SlotTuiocurrentIndexChanged(int index);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Shows a refusal naming the field (its label's text id); false.
    bool Refuse(int labelId, int reasonId);
    // Whether every entry in use fits its setting; a refusal is shown for the first that does not.
    bool CheckEntries();
    void SaveGeneralCfg();
    void SaveSpecialCfg();
    void CommitRecord();
    void ApplyAccessPointMode();
    void ChoosePath(const char *key, int capacity, int labelId, QLineEdit *field, const char *logName,
                    const char *cancelLog);
    void PlaceGroups();
    void SetGroupShown(int page, int child, bool shown);
    void ScrollPageTo(int page, int value);
    bool Slot0IsMultiIR() const;

    Ui::SetConfig *ui;
    QRegExpValidator *m_pNumValidator = nullptr;
    ConfigEditorRecord m_record;
    std::function<QString(const QString &)> m_chooseFile;

    // Slider table: each slider's value field and setting.
    struct SliderEntry {
        QSlider *slider;
        QLineEdit *field;
        const char *key;
    };
    QVector<SliderEntry> m_sliders;

    // Navigation tables.
    QMap<QScrollBar *, int> m_pageOfBar;
    QVector<QVector<bool>> m_sectionMarks;
    QMap<QTreeWidgetItem *, int> m_pageOfTop;
    QVector<QTreeWidgetItem *> m_tops;
    QVector<QGroupBox *> m_groups;
    NavState m_navAtBuild; // the conditional positions, decided when the navigation is built
    bool m_navScrolling = false;

    // What the address groups showed when filled: only what the user changes
    // there is an entry to check.
    QStringList m_filledLan;
    QStringList m_filledTuio;
    QStringList LanEntries() const;
    QStringList TuioEntries() const;

    QTimer *m_pollTimer = nullptr;
    QTimer *m_closeTimer = nullptr;
};
