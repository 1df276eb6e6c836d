// The access-point dialog's rules without its widgets: what each AP mode
// does, which entry an apply first finds missing, the QR text and the QR
// picture.
#pragma once

#include <QImage>
#include <QString>

// AP/showmenu: 0 off, 1 the AP is the PC's gateway (read and written over
// TCP), 2 an external Wi-Fi kept in the AP section of serverconfig.dat.
struct APModeRules {
    bool readApOnOpen;    // GetAPParam_Start when the dialog opens
    bool sendToAp;        // SetAPParam_Start when applied
    bool storeApSection;  // AP/IP, ssid, pwd, ssid_5G, pwd_5G into serverconfig.dat
    bool hideApRows;      // AP address, NDEF rows and the 5 GHz page hidden
    bool localIpEditable; // the local address may be typed even when one is known
};
APModeRules APModeFor(int mode);

// The entries CheckInput looks at, as the dialog's editors give them (the
// local address as ipLine::GetText gives it: "Empty", "Zero" or dotted).
struct APInputTexts {
    QString ip;
    QString ssid;
    QString pwd;
    QString ndef;
};
// The first rule the entries break, in CheckInput's order: 1 no local
// address, 2 no network name, 3 no password, 4 a password under 8
// characters, 5 no NDEF text; 0 when all pass.
int APInputProblem(const APInputTexts &in);
// The status text of a problem (uncoloured); empty for 0.
QString APInputProblemText(int problem);

// True when the text is a whole dotted IPv4 address.
bool IsCompleteIPv4(const QString &text);

// The QR text: name;password;address, then ;name;password of the 5 GHz
// network when its name is set.
QString APQRText(const QString &ssid, const QString &pwd, const QString &ip, const QString &ssid5G,
                 const QString &pwd5G);
// The symbol of the text (8-bit mode, level L, smallest version), one pixel
// a module, no quiet zone, indexed colours 0 white and 1 black; a null image
// when the text is empty or the encoder fails.
QImage APQRSymbol(const QByteArray &text);
// The symbol as the dialog shows it: scaled to 160 x 155 without smoothing.
QImage APQRPicture(const QImage &symbol);
// The white 64 x 64 picture shown without a symbol.
QImage APQRBlank();
