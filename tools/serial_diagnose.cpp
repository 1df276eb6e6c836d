/*
 * Builds the serial console form in code. setupUi creates labels, line edits, text boxes and
 * buttons from tables of fixed places, sets their texts in retranslateUi, then widens rows whose
 * texts need more room and fixes the window's size. The Exit button closes the dialog, and
 * connectSlotsByName links slots to the object names given here. MainWindow::ComDiagnose keeps one
 * Diagnose per run in a QPointer and shows it again on each use; CurrentComDiagnose returns it, or
 * null.
 */
#include "tools/serial_diagnose.h"

#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <algorithm>

#include "app/main_window.h"
#include "foundation/debug_log.h"

namespace {

// A widget of the form at its place, as the form's designer laid it out.
template <class W>
struct PlacedRow {
    // The form member that receives the new widget.
    W **w;
    const char *name;
    int x, y, width, height;
};

// N is deduced from the array. Each widget gets the dialog as parent, its object name (which
// connectSlotsByName relies on) and its place.
template <class W, size_t N>
void PlaceRows(QDialog *dialog, const PlacedRow<W> (&rows)[N])
{
    for (const PlacedRow<W> &r : rows) {
        *r.w = new W(dialog);
        (*r.w)->setObjectName(QLatin1String(r.name));
        (*r.w)->setGeometry(r.x, r.y, r.width, r.height);
    }
}

// The form's places were measured with another platform's fonts. A label or
// button whose text needs more room here grows, what stands right of it in
// its row moves along by as much (the form's gaps kept), and the window
// widens to hold the longest row; the form's size stays the least.
void GrowRowsToTexts(QDialog *dialog, const QSize &formSize)
{
    // QMap keeps keys sorted, so rows go top to bottom and each row left to right. Widgets share a
    // row only if their y is exactly equal, and two widgets at the same y and x keep only the
    // later one here.
    QMap<int, QMap<int, QWidget *>> rows; // y, then x
    for (QWidget *w : dialog->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        rows[w->y()].insert(w->x(), w);
    int right = 0;
    for (const QMap<int, QWidget *> &row : rows) {
        int shift = 0;
        for (QWidget *w : row) {
            QRect r = w->geometry();
            // Only labels and buttons grow, and never shrink. Edits and text boxes keep their
            // width but still move right.
            const int grown = (qobject_cast<QLabel *>(w) || qobject_cast<QPushButton *>(w))
                                  ? std::max(r.width(), w->sizeHint().width())
                                  : r.width();
            // Each widget moves by the growth of everything before it in its row. For example, if
            // a label at x 10, width 31, needs 45, it grows by 14, and the edit at 40 moves to 54.
            r.translate(shift, 0);
            shift += grown - r.width();
            r.setWidth(grown);
            w->setGeometry(r);
            // right+1 is x plus width, the row's outer edge.
            right = std::max(right, r.right() + 1);
        }
    }
    // The form leaves 10 pixels right of its last column.
    const QSize size(std::max(formSize.width(), right + 10), formSize.height());
    // Equal minimum and maximum fix the window at this size.
    dialog->setMinimumSize(size);
    dialog->setMaximumSize(size);
    dialog->resize(size);
}

} // namespace

void DiagnoseForm::setupUi(QDialog *dialog)
{
    // A name set by the caller is kept.
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("Dialog"));
    dialog->resize(813, 613);
    dialog->setMinimumSize(813, 613);
    dialog->setMaximumSize(813, 613);
    const PlacedRow<QLabel> labels[] = {
        {&label, "label", 10, 10, 31, 21},      {&label_2, "label_2", 90, 10, 31, 21},
        {&label_3, "label_3", 240, 10, 57, 21}, {&label_4, "label_4", 560, 10, 51, 21},
        {&label_5, "label_5", 660, 10, 31, 21}, {&label_6, "label_6", 10, 90, 57, 17},
        {&label_7, "label_7", 10, 150, 57, 17},
    };
    PlaceRows(dialog, labels);
    const PlacedRow<QLineEdit> edits[] = {
        {&lineEdit, "lineEdit", 40, 10, 41, 27},       {&lineEdit_2, "lineEdit_2", 120, 10, 113, 27},
        {&lineEdit_3, "lineEdit_3", 300, 10, 251, 27}, {&lineEdit_4, "lineEdit_4", 610, 10, 41, 27},
        {&lineEdit_5, "lineEdit_5", 690, 10, 113, 27},
    };
    PlaceRows(dialog, edits);
    const PlacedRow<QTextEdit> texts[] = {
        {&textEdit, "textEdit", 10, 50, 541, 31},
        {&textEdit_2, "textEdit_2", 10, 110, 541, 31},
        {&textEdit_3, "textEdit_3", 10, 170, 541, 441},
    };
    PlaceRows(dialog, texts);
    const PlacedRow<QPushButton> buttons[] = {
        {&pushButton, "pushButton", 690, 50, 111, 27},        {&pushButton_2, "pushButton_2", 690, 90, 111, 27},
        {&pushButton_3, "pushButton_3", 640, 130, 161, 27},   {&pushButton_4, "pushButton_4", 640, 170, 161, 27},
        {&pushButton_5, "pushButton_5", 640, 210, 161, 27},   {&pushButton_6, "pushButton_6", 640, 250, 161, 27},
        {&pushButton_7, "pushButton_7", 640, 290, 161, 27},   {&pushButton_8, "pushButton_8", 550, 330, 251, 27},
        {&pushButton_9, "pushButton_9", 550, 370, 71, 27},    {&pushButton_10, "pushButton_10", 640, 370, 71, 27},
        {&pushButton_11, "pushButton_11", 730, 370, 71, 27},  {&pushButton_12, "pushButton_12", 640, 410, 161, 27},
        {&pushButton_13, "pushButton_13", 550, 450, 121, 27}, {&pushButton_14, "pushButton_14", 690, 450, 111, 27},
        {&pushButton_15, "pushButton_15", 550, 480, 121, 27}, {&pushButton_16, "pushButton_16", 690, 480, 111, 27},
        {&pushButton_17, "pushButton_17", 640, 520, 161, 27}, {&pushButton_18, "pushButton_18", 640, 550, 161, 27},
        {&pushButton_19, "pushButton_19", 690, 580, 111, 27},
    };
    PlaceRows(dialog, buttons);
    // With autoDefault off, Enter in a field does not press a button.
    for (const PlacedRow<QPushButton> &r : buttons)
        (*r.w)->setAutoDefault(false);
    // Must come before GrowRowsToTexts, which measures size hints from these texts; without texts
    // nothing would grow.
    retranslateUi(dialog);
    GrowRowsToTexts(dialog, QSize(813, 613));
    QObject::connect(pushButton_19, &QPushButton::clicked, dialog, &QDialog::close);
    // Runs after every widget is named, since it matches slots by object name.
    QMetaObject::connectSlotsByName(dialog);
}

void DiagnoseForm::retranslateUi(QDialog *dialog)
{
    dialog->setWindowTitle(QStringLiteral("Com Diagnose"));
    label->setText(QStringLiteral("COM:"));
    label_2->setText(QStringLiteral("Baud"));
    label_3->setText(QStringLiteral("IEEE/CMD"));
    label_4->setText(QStringLiteral("interval"));
    label_5->setText(QStringLiteral("wait"));
    label_6->setText(QStringLiteral("Send:"));
    label_7->setText(QStringLiteral("Receive:"));
    pushButton->setText(QStringLiteral("Open Com"));
    pushButton_2->setText(QStringLiteral("Close Com"));
    pushButton_3->setText(QStringLiteral("Check Dongle"));
    pushButton_4->setText(QStringLiteral("Search Board"));
    pushButton_5->setText(QStringLiteral("Bind Board"));
    pushButton_6->setText(QStringLiteral("Handshake EM"));
    pushButton_7->setText(QStringLiteral("Handshake PS"));
    pushButton_8->setText(QStringLiteral("Handshake VideoController"));
    pushButton_9->setText(QStringLiteral("On/Off"));
    pushButton_10->setText(QStringLiteral("Left side"));
    pushButton_11->setText(QStringLiteral("Right side"));
    pushButton_12->setText(QStringLiteral("Full-Screen"));
    pushButton_13->setText(QStringLiteral("Left-Up"));
    pushButton_14->setText(QStringLiteral("Right-Up"));
    pushButton_15->setText(QStringLiteral("Left-Down"));
    pushButton_16->setText(QStringLiteral("Right-Down"));
    pushButton_17->setText(QStringLiteral("Send input Command"));
    pushButton_18->setText(QStringLiteral("Com Console"));
    pushButton_19->setText(QStringLiteral("Exit"));
}

Diagnose::Diagnose(QWidget *parent) : QDialog(parent)
{
    setupUi(this);
}

namespace {

// The console of this run: closing only hides it, and the opener shows it
// again rather than leaving one hidden window behind per use.
QPointer<Diagnose> g_comDiagnose;

} // namespace

void MainWindow::ComDiagnose()
{
    // Null before the first use and after the dialog is destroyed; otherwise the existing console
    // is reused.
    if (!g_comDiagnose) {
        g_comDiagnose = new Diagnose(nullptr);
        WriteDebugLog(LOG_GUI, "MainWindow::ComDiagnose", LOG_LEVEL_DETAIL, "  Com Diagnose window created");
    }
    g_comDiagnose->show();
    // Brings an already open console to the front.
    g_comDiagnose->raise();
}

Diagnose *CurrentComDiagnose()
{
    // Null when no console exists.
    return g_comDiagnose.data();
}
