// The projector dialog: picks a model of projector.dat and has its serial
// settings and codes written into the board's NFC module.
#pragma once

#include <QDialog>
#include <QStringList>

namespace Ui {
class SetProjector;
}
class QTimer;

class SetProjector : public QDialog {
    Q_OBJECT
public:
    explicit SetProjector(QWidget *parent = nullptr);
    ~SetProjector() override;

    Ui::SetProjector *form() const { return ui; }
    QTimer *statusTimer() const { return m_pTimer; }

public slots:
    void on_btCustom_clicked();
    void slotCancelBtClicked();
    void slotApplyBtClicked();
    void slotCheckStatus();
    // Reloads the list; nCurrentIndex is the editor's name-list index (its
    // item 0 is a placeholder), so list index nCurrentIndex - 1 is selected.
    void SlotUpdateProjectorList(int nCurrentIndex);

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FillList();
    void UpdateApply();
    void FitHeight();

    Ui::SetProjector *ui;
    QTimer *m_pTimer;
    QStringList m_sentClamped; // codes of the last Apply cut to a slot's 31 bytes
    bool m_bEmptyShown = false;
};
