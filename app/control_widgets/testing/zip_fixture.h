/*
 * Builds small archives, damages them on purpose and reads them back, with ZipEntry as the common
 * currency of writeZip and readZip. Entries are stored uncompressed unless told otherwise, which
 * keeps their bytes verbatim in the file, where replaceInFile can find them.
 */
#pragma once

// Writing and reading ZIP archives in tests with libzip directly.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <stdexcept>
#include <string>
#include <vector>
#include <zip.h>

namespace map_test {

struct ZipEntry
{
    std::string name;
    QByteArray bytes;
    zip_int32_t method = ZIP_CM_STORE;
};

inline void writeZip(const QString& path, const std::vector<ZipEntry>& entries)
{
    int code = 0;
    zip_t* archive = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive)
        throw std::runtime_error("cannot create the test archive");
    for (const auto& entry : entries) {
        // The last argument 0 leaves the bytes with the caller. libzip reads them only in
        // zip_close, so the loop must refer to the entries themselves; a copy per round would be
        // gone by then.
        zip_source_t* source =
            zip_source_buffer(archive, entry.bytes.constData(), entry.bytes.size(), 0);
        const auto index = zip_file_add(archive, entry.name.c_str(), source, 0);
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), entry.method, 0);
    }
    if (zip_close(archive) != 0)
        throw std::runtime_error(zip_strerror(archive));
}

// Replaces `from` by `to` (of the same length) in the file: a stored entry so
// changed no longer matches its checksum.
inline void replaceInFile(const QString& path, const QByteArray& from, const QByteArray& to)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        throw std::runtime_error("cannot open the test archive");
    QByteArray bytes = file.readAll();
    // Equal lengths keep the offsets recorded in the archive valid, and let the write from
    // position 0 cover the old content exactly.
    if (!bytes.contains(from) || from.size() != to.size())
        throw std::runtime_error("the test archive does not hold the bytes to replace");
    bytes.replace(from, to);
    file.seek(0);
    file.write(bytes);
}

inline std::vector<ZipEntry> readZip(const QString& path)
{
    int code = 0;
    zip_t* archive = zip_open(path.toUtf8().constData(), ZIP_RDONLY, &code);
    if (!archive)
        throw std::runtime_error("cannot open the archive");
    std::vector<ZipEntry> entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        QByteArray bytes(static_cast<qsizetype>(stat.size), '\0');
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        zip_fread(file, bytes.data(), stat.size);
        zip_fclose(file);
        // stat.name points into the archive, so it is copied into the entry before zip_discard
        // frees it.
        entries.push_back({stat.name, bytes, static_cast<zip_int32_t>(stat.comp_method)});
    }
    zip_discard(archive);
    return entries;
}

} // namespace map_test
