// The "Com Diagnose" window: the form of a manual serial console (port,
// speed, command, interval and wait, send and receive areas, dongle, board,
// handshake and screen-area buttons). Only "Exit" does something: it closes
// the window.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;

// The form's widgets, named as the form names them.
struct DiagnoseForm {
    QLabel *label, *label_2, *label_3, *label_4, *label_5, *label_6, *label_7;
    QLineEdit *lineEdit, *lineEdit_2, *lineEdit_3, *lineEdit_4, *lineEdit_5;
    QTextEdit *textEdit, *textEdit_2, *textEdit_3;
    QPushButton *pushButton, *pushButton_2, *pushButton_3, *pushButton_4, *pushButton_5, *pushButton_6, *pushButton_7,
        *pushButton_8, *pushButton_9, *pushButton_10, *pushButton_11, *pushButton_12, *pushButton_13, *pushButton_14,
        *pushButton_15, *pushButton_16, *pushButton_17, *pushButton_18, *pushButton_19;

    // Builds the widgets into dialog at their fixed places and connects
    // "Exit" to the dialog's close.
    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);
};

class Diagnose : public QDialog, public DiagnoseForm {
    Q_OBJECT
public:
    explicit Diagnose(QWidget *parent = nullptr);
};

// The console MainWindow::ComDiagnose shows, nullptr before its first use.
Diagnose *CurrentComDiagnose();
