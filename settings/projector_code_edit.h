// The projector code editor: adds, changes and deletes the models of
// projector.dat. Every editor keeps the list it read last; a save or delete
// names the entry of it the user picked and is refused when another window
// changed that model first (settings/projector_file.h).
#pragma once

#include <QVector>
#include <QWidget>

#include "settings/projector_file.h"

namespace Ui {
class projectorCodeEdit;
}

class projectorCodeEdit : public QWidget {
    Q_OBJECT
public:
    explicit projectorCodeEdit(QWidget *parent = nullptr);
    ~projectorCodeEdit() override;

    Ui::projectorCodeEdit *form() const { return ui; }
    // The models as this editor read them last, in list order after the placeholder.
    const QVector<PROJECTORINFO> &models() const { return m_models; }

    void ClearInfo();
    // 0 when the form may be saved; otherwise -1 after showing the reason.
    int CheckInput();

public slots:
    void on_comboBoxName_currentIndexChanged(int index);
    void on_pushButtonSave_clicked();
    void on_pushButtonDelete_clicked();
    void on_pushButtonQuit_clicked();

private:
    ProjectorForm Form() const;
    // Reads projector.dat into the shared table, refills the name list
    // selecting the model `name` (list index `at` when that is one of its
    // name, or list index `fallback` when it is gone) and tells the selection
    // dialogs. keepForm: what the user typed stays.
    void Reload(const QString &name, int at, int fallback, bool keepForm);
    // Widens the name list to its longest name, as far as the code fields reach.
    void FitModelList();
    void ShowRed(const QString &text);
    void ShowGreen(const QString &text);
    void ShowStatus(const QString &html);
    // Why projector.dat is refused, in red, as the selection dialog says it;
    // false (nothing shown) when it is not.
    bool ShowRefusal();
    // An empty list after a read: the refusal, or that the file holds no models.
    void ShowEmpty();
    // A refused write: why, in red.
    void Refused(ProjectorWrite rc, const QString &name);

    Ui::projectorCodeEdit *ui;
    QVector<PROJECTORINFO> m_models;
};
