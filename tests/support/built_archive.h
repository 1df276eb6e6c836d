// Archives built by the tests, entry by entry, including the kinds of entry
// a hostile package may hold.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <archive.h>
#include <archive_entry.h>
#include <string>
#include <sys/sysmacros.h>
#include <utility>
#include <vector>

namespace tavimo::test {

// One entry of a test archive: data is written only for File, link is the target only for Symlink
// and Hardlink, and every other kind ignores both.
struct ArchiveEntry {
    enum Kind { File, Symlink, Hardlink, Folder, Device };
    ArchiveEntry(std::string n, QByteArray d, Kind k = File, std::string l = std::string())
        : name(std::move(n)), data(std::move(d)), kind(k), link(std::move(l))
    {
    }
    std::string name;
    QByteArray data;
    Kind kind = File;
    std::string link;
};

// Writes a gzip-compressed restricted pax tar at path, one header per entry in the given order. It
// returns false when the file cannot be opened, or when any header, any data write or the close
// fails.
inline bool WriteArchive(const QString &path, const std::vector<ArchiveEntry> &entries)
{
    struct archive *a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    archive_write_add_filter_gzip(a);
    if (archive_write_open_filename(a, QFile::encodeName(path).constData()) != ARCHIVE_OK) {
        archive_write_free(a);
        return false;
    }
    bool ok = true;
    for (const ArchiveEntry &e : entries) {
        struct archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        switch (e.kind) {
        case ArchiveEntry::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0755);
            archive_entry_set_size(entry, e.data.size());
            break;
        case ArchiveEntry::Symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_perm(entry, 0777);
            archive_entry_set_symlink(entry, e.link.c_str());
            break;
        case ArchiveEntry::Hardlink:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            archive_entry_set_hardlink(entry, e.link.c_str());
            // Size 0: no data follows a hard link's header.
            archive_entry_set_size(entry, 0);
            break;
        case ArchiveEntry::Folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
            break;
        case ArchiveEntry::Device:
            archive_entry_set_filetype(entry, AE_IFCHR);
            archive_entry_set_perm(entry, 0666);
            archive_entry_set_rdev(entry, makedev(1, 3));
            break;
        }
        // Once ok is false, no further header or data is written; each remaining entry is still
        // made and freed.
        ok = ok && archive_write_header(a, entry) == ARCHIVE_OK;
        if (ok && e.kind == ArchiveEntry::File && !e.data.isEmpty())
            ok = archive_write_data(a, e.data.constData(), static_cast<size_t>(e.data.size())) == e.data.size();
        archive_entry_free(entry);
    }
    // The close runs even after a failure, because it comes first in the expression, so the file
    // is always finished and freed.
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    return ok;
}

} // namespace tavimo::test
