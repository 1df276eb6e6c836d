// Classroom calibration presets: a board's calibration saved under a name,
// and a saved one applied to a board.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;

// Saves the calibration of pool slot seq as preset room (0..7) named name,
// in memory and in the INI file configFile. 0 saved; -1 empty name or
// room/slot out of range (nothing changes); -2 the file could not be
// written (memory holds the preset).
int SaveClassPreset(int room, const QString &name, int seq, const QString &configFile);

// Applies preset room to pool slot seq: the board works with it at once, its
// calibration group takes the points in memory and in configFile. 0 applied
// and written; -1 no such preset (nothing changes); -2 the board's type has no
// calibration group (applied to the board only); -3 the file could not be
// written.
int ApplyClassPreset(int room, int seq, const QString &configFile);

// Closing either preset dialog shows the screen assignment dialog again.
class PresetDialogBase : public QDialog {
    Q_OBJECT
public:
    explicit PresetDialogBase(QWidget *parent = nullptr);
    QRadioButton *roomButton(int room) const { return m_rooms[room]; }
    QLabel *statusLabel() const { return m_status; }
    int room() const { return m_nRoom; }

public slots:
    void ClearStatusText();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    virtual void RoomChosen(int room) { m_nRoom = room; }

    QRadioButton *m_rooms[8] = {};
    QLabel *m_status = nullptr;
    int m_nRoom = -1;
};

class SaveCalDlg : public PresetDialogBase {
    Q_OBJECT
public:
    explicit SaveCalDlg(QWidget *parent = nullptr);
    QLineEdit *nameEdit() const { return m_name; }
    QTimer *statusTimer() const { return m_timer; }

public slots:
    int DealWithSave();

protected:
    void RoomChosen(int room) override;

private:
    QLineEdit *m_name = nullptr;
    QTimer *m_timer = nullptr;
};

class SetCalDlg : public PresetDialogBase {
    Q_OBJECT
public:
    explicit SetCalDlg(QWidget *parent = nullptr);
    QPushButton *applyButton() const { return m_apply; }

public slots:
    int DealWithSet();

private:
    QPushButton *m_apply = nullptr;
};
