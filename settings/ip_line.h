// Address editors of the settings dialogs: an IPv4 address as four decimal
// fields or a MAC address as six hexadecimal fields, edited field by field
// with the focus moving on as a field fills up.
#pragma once

#include <QFrame>
#include <QLineEdit>
#include <QList>

// One field of an address: a byte in decimal (mode 0) or in hexadecimal (mode 1).
class IPInputEdit : public QLineEdit {
    Q_OBJECT
public:
    enum Mode { IPv4 = 0, MAC = 1 };

    IPInputEdit(QWidget *parent, int mode);

    void setNextEdit(IPInputEdit *next) { m_next = next; }
    void setPreviousEdit(IPInputEdit *previous) { m_previous = previous; }
    IPInputEdit *nextEdit() const { return m_next; }
    IPInputEdit *previousEdit() const { return m_previous; }
    int mode() const { return m_mode; }
    const QString &lastKeyText() const { return m_lastKeyText; }
    // Shows text as the program's fill: checked as typed text is, but the
    // focus stays where it is, since nobody typed.
    void fill(const QString &text);

signals:
    void sendMsg(QString text);

public slots:
    void textIpvCheck(QString text);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void focusNext();

    int m_mode;
    IPInputEdit *m_next = nullptr;
    IPInputEdit *m_previous = nullptr;
    QString m_lastKeyText;
    bool m_filling = false;
};

// A whole address: four IPv4 fields joined by dots or six MAC fields joined
// by dashes. Nothing is built until InitLine.
class ipLine : public QFrame {
    Q_OBJECT
public:
    explicit ipLine(QWidget *parent = nullptr);

    // Builds the fields of the mode (0 IPv4, 1 MAC) and fixes the frame at
    // width x height. Called once.
    void InitLine(int width, int height, int mode);
    // IPv4: "Empty" when every field is empty, "Zero" when the first field
    // holds "0", else the fields joined by "."; MAC: the fields joined by "-"
    // as typed; no mode: empty.
    QString GetText() const;
    // Fills the fields from an address of exactly 4 (IPv4) or 6 (MAC) parts,
    // leaving the focus where it is; any other text changes nothing.
    void SetText(const char *text);
    // Enables or disables the fields of the mode and the marks between them.
    void SetEnabled(bool enabled);
    void SetReadOnly(bool readOnly);

    int mode() const { return m_mode; }
    // The fields of the current mode, left to right.
    const QList<IPInputEdit *> &fields() const { return m_mode == IPInputEdit::MAC ? m_macFields : m_ipFields; }

private:
    int m_width = 0;
    int m_height = 0;
    int m_mode = -1;
    QList<IPInputEdit *> m_ipFields;
    QList<IPInputEdit *> m_macFields;
};
