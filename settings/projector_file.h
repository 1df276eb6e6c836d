// The projector table shared by the selection dialogs and the code editors,
// and the editor's writes to projector.dat.
//
// Several editors may be open, each with the list it read last. A write
// carries that list and the entry of it the user picked; the file is read
// again first, and the edit lands on that entry where it now stands, even
// when a hand edit gave two models one name. A model that another window
// (or a hand edit) changed, added or removed meanwhile is refused rather
// than overwritten, and nothing is written.
#pragma once

#include <QString>
#include <QVector>

#include "foundation/projector_dat.h"

// The table as last read from projector.dat; entries from g_nValidPjtNum on
// may hold an earlier read.
extern PROJECTORINFO g_stProjectorInfo[PROJECTOR_MAX_NUM];
extern int g_nValidPjtNum;

// The ten baud rates of the editor's list (list index 1 to 10).
constexpr int PROJECTOR_BAUD_NUM = 10;
extern const int kProjectorBauds[PROJECTOR_BAUD_NUM];
// CheckBit texts of the parity list's index 1 to 3.
extern const char *const kProjectorParities[3];

// What the editor's form holds.
struct ProjectorForm {
    QString name;
    int baudIndex = 0;               // 0: none chosen, else 1 to 10
    int parityIndex = 0;             // 0: none chosen, else 1 to 3
    QString code[PROJECTOR_CMD_NUM]; // ProjectorCommand order, as typed
    // The stored model of that name has a baud rate (a parity) the list
    // cannot show, and none was chosen: the stored one stays.
    bool keepBaud = false;
    bool keepParity = false;
};
// The list index (1 to 10, 1 to 3) of a model's baud rate and parity; 0 when
// the list has no such item.
int ProjectorBaudIndex(const PROJECTORINFO &info);
int ProjectorParityIndex(const PROJECTORINFO &info);
// The literal label of a code ("Power On", ...).
QString ProjectorCodeLabel(int command);

// The reason the form may not be saved, in the user's language; empty when
// it may. placeholder: the name list's item 0.
QString ProjectorForm_Check(const ProjectorForm &form, const QString &placeholder);
// The codes that carry more than the 31 bytes a slot holds, by their labels.
QStringList ProjectorForm_Clamped(const ProjectorForm &form);
QStringList ProjectorInfo_Clamped(const PROJECTORINFO &info);

enum class ProjectorWrite {
    Ok,
    Missing,          // projector.dat does not exist
    Refused,          // projector.dat is no file its reader takes (not a regular file, too large, unreadable)
    Unwritable,       // the write failed; the file is as it was
    Changed,          // the model is not as the editor knows it
    Full,             // a 33rd model
    NotSelected,      // nothing to delete
    Unencodable,      // the new name has characters the file's encoding cannot hold
    ReadsDifferently, // the edit would change how another model (or the edited one) reads; nothing is written
};

// Saves the form under its name (trimmed): over a stored model of that
// name, or as a new model after the last. Only the lines of that model whose
// value the form changes are written; everything else in the file keeps its
// bytes. A new name is written in the file's encoding (ProjectorDatCodec)
// and refused (Unencodable) when that cannot hold it. known: the models as
// the editor last read them, in table order; at: the one of them the form
// overwrites (its name is the form's), -1 when the editor knows no model of
// that name. *section: the section written.
// Saves and deletes write nothing when the file, read as the reader reads
// it, would not hold every other model as before and the edited one as meant
// (ReadsDifferently), when the file changed between its read and the write
// (Changed), or when the user may not write it (Unwritable).
ProjectorWrite ProjectorDat_Save(const QString &path, const ProjectorForm &form, const QVector<PROJECTORINFO> &known,
                                 int at, int *section);
// Deletes model `at` of the editor's list `known` and moves the models after
// it one section down: only their section headers change. *section: the
// section it held.
ProjectorWrite ProjectorDat_Delete(const QString &path, const QVector<PROJECTORINFO> &known, int at, int *section);

// g_szConfigPath/projector.dat.
QString ProjectorDatPath();
// Why projector.dat is refused, in the words of the pop-up that told of it
// (naming the file as "projector.dat"); empty when the file is read, or is
// not there at all.
QString ProjectorDatRefusalText();
