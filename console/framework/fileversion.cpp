// SPDX-License-Identifier: MIT
#include "fileversion.h"

#include <version_note.h>

#include <QFile>
#include <QSysInfo>

#include <cstring>
#include <elf.h>
#include <optional>

namespace {

// Two 32-bit words, each split into 16-bit halves. For example, ms 0x00050002 reads as "5.2".
struct FileVersion {
    quint32 ms;
    quint32 ls;
};

// Copies sizeof(T) raw bytes from `offset`. A failed seek or a short read gives nothing, so a
// truncated file stops the search instead of yielding garbage.
template <typename T>
std::optional<T> readAt(QFile &file, qint64 offset) {
    T value;
    if (!file.seek(offset) || file.read(reinterpret_cast<char *>(&value), sizeof value) != sizeof value)
        return std::nullopt;
    return value;
}

// Rounds up to a multiple: alignUp(5, 4) = 8 and alignUp(8, 4) = 8. Note names and descriptors are
// each padded this way.
qint64 alignUp(qint64 value, qint64 alignment) { return (value + alignment - 1) / alignment * alignment; }

// Walks the notes of one note section for the version note.
std::optional<FileVersion> versionInNotes(const QByteArray &notes, qint64 alignment) {
    const qint64 headerSize = 3 * sizeof(quint32);
    qint64 at = 0;
    // Each note is a header of three 32-bit words (name size, descriptor size, type), then the
    // padded name, then the padded descriptor.
    while (at + headerSize <= notes.size()) {
        quint32 header[3];
        std::memcpy(header, notes.constData() + at, sizeof header);
        const auto [nameSize, descSize, type] = header;
        const qint64 nameAt = at + headerSize;
        const qint64 descAt = nameAt + alignUp(nameSize, alignment);
        const qint64 next = descAt + alignUp(descSize, alignment);
        // A note that would run past the section's bytes ends the walk with no version.
        if (next > notes.size() || next <= at) return std::nullopt;
        const QByteArray name = notes.mid(nameAt, nameSize);
        // The descriptor must hold at least the two words read below. The name must match the
        // owner over its whole size.
        if (type == ZELM_VERSION_NOTE_TYPE && descSize >= 2 * sizeof(quint32) &&
            name == QByteArray(ZELM_VERSION_NOTE_OWNER, sizeof ZELM_VERSION_NOTE_OWNER)) {
            FileVersion version;
            std::memcpy(&version, notes.constData() + descAt, sizeof version);
            return version;
        }
        at = next;
    }
    return std::nullopt;
}

template <typename Ehdr, typename Shdr>
std::optional<FileVersion> versionInElf(QFile &file) {
    const std::optional<Ehdr> elf = readAt<Ehdr>(file, 0);
    // A section header size that differs from this layout's struct means the table cannot be read
    // as an array of them.
    if (!elf || elf->e_shentsize != sizeof(Shdr)) return std::nullopt;
    for (unsigned i = 0; i < elf->e_shnum; ++i) {
        const std::optional<Shdr> section = readAt<Shdr>(file, elf->e_shoff + qint64(i) * sizeof(Shdr));
        if (!section) return std::nullopt;
        if (section->sh_type != SHT_NOTE) continue;
        if (!file.seek(section->sh_offset)) return std::nullopt;
        const QByteArray notes = file.read(section->sh_size);
        // Any alignment other than 8 is treated as 4.
        const qint64 alignment = section->sh_addralign == 8 ? 8 : 4;
        if (const std::optional<FileVersion> version = versionInNotes(notes, alignment)) return version;
    }
    return std::nullopt;
}

std::optional<FileVersion> readFileVersion(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray ident = file.read(EI_NIDENT);
    if (ident.size() != EI_NIDENT || !ident.startsWith(ELFMAG)) return std::nullopt;
    // Only files of this machine's byte order: the console reads its own
    // program and the library it loaded.
    const int hostData = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? ELFDATA2LSB : ELFDATA2MSB;
    // Reading the headers as native structs needs the file's byte order to match the host's.
    if (ident[EI_DATA] != hostData) return std::nullopt;
    switch (ident[EI_CLASS]) {
    case ELFCLASS64: return versionInElf<Elf64_Ehdr, Elf64_Shdr>(file);
    case ELFCLASS32: return versionInElf<Elf32_Ehdr, Elf32_Shdr>(file);
    default: return std::nullopt;
    }
}

} // namespace

QString fileVersionText(const QString &path) {
    const std::optional<FileVersion> version = path.isEmpty() ? std::nullopt : readFileVersion(path);
    if (!version) return QStringLiteral("Нет");
    return QStringLiteral("%1.%2.%3.%4")
        .arg(version->ms >> 16)
        .arg(version->ms & 0xFFFF)
        .arg(version->ls >> 16)
        .arg(version->ls & 0xFFFF);
}
