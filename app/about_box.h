// The About text: built from the edition's texts, the driver version and the
// connected boards; remembered in about.dat for when no board is connected.
#pragma once

#include <QString>
#include <string>
#include <vector>

class QMessageBox;

struct AboutBoard {
    std::string boardCode;
    std::string firmware;
    std::string serial;
};

// The connected boards in pool order (logged per board under fn).
std::vector<AboutBoard> AboutBoardsNow(const char *fn);

// The About text for the boards given. warning: the release warning of an
// unreleased edition (never stored). empty: the dashed substitute line
// replaces the board lines (no board known at all).
QString BuildAboutText(const std::vector<AboutBoard> &boards, bool otherBoard, bool warning, bool empty = false);

// Rewrites about.dat with the text of the boards connected now.
void SaveAboutInfoToFile();

// The text the About box shows: live boards, else the remembered ones in red.
QString AboutBoxText();

// The About box's title, text and logo for the edition, as the box shows them.
void FillAboutBox(QMessageBox &box, const QString &text);

// The logo of an edition; empty when the box keeps its own.
QString AboutLogo(int manufacture);
