#pragma once

// Raw ZIP archives for the tests, written with libzip directly so that they
// can hold what the app's writer never writes.

#include <QByteArray>
#include <QString>
#include <sys/stat.h>
#include <vector>
#include <zip.h>

namespace setups::testing {

struct RawEntry
{
    QByteArray name;
    QByteArray data;
    bool stored = false;
    zip_uint32_t mode = S_IFREG | 0600;
};

inline QByteArray rawZip(const std::vector<RawEntry>& entries)
{
    zip_error_t error;
    zip_error_init(&error);
    auto* out = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(out);
    auto* zip = zip_open_from_source(out, ZIP_TRUNCATE, &error);
    for (const auto& entry : entries) {
        auto* source = zip_source_buffer(zip, entry.data.constData(), entry.data.size(), 0);
        const auto index = zip_file_add(zip, entry.name.constData(), source, ZIP_FL_ENC_UTF_8);
        zip_set_file_compression(zip, index, entry.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
        zip_file_set_external_attributes(zip, index, 0, ZIP_OPSYS_UNIX, entry.mode << 16);
    }
    zip_close(zip);
    zip_source_open(out);
    zip_stat_t stat;
    zip_source_stat(out, &stat);
    QByteArray bytes(static_cast<qsizetype>(stat.size), '\0');
    zip_source_read(out, bytes.data(), stat.size);
    zip_source_close(out);
    zip_source_free(out);
    zip_error_fini(&error);
    return bytes;
}

struct ZipListing
{
    QString name;
    zip_int32_t method;
    zip_uint32_t attributes;
    QByteArray data;
    time_t modified = 0;
};

inline std::vector<ZipListing> listZip(const QByteArray& bytes)
{
    std::vector<ZipListing> listing;
    zip_error_t error;
    zip_error_init(&error);
    auto* source = zip_source_buffer_create(bytes.constData(), bytes.size(), 0, &error);
    auto* zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!zip) {
        zip_source_free(source);
        zip_error_fini(&error);
        return listing;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(zip, i, 0, &stat);
        zip_uint8_t system;
        zip_uint32_t attributes;
        zip_file_get_external_attributes(zip, i, 0, &system, &attributes);
        QByteArray data(static_cast<qsizetype>(stat.size), '\0');
        if (auto* file = zip_fopen_index(zip, i, 0)) {
            zip_fread(file, data.data(), stat.size);
            zip_fclose(file);
        }
        listing.push_back(
            {QString::fromUtf8(stat.name), stat.comp_method, attributes, data, stat.mtime});
    }
    zip_discard(zip);
    zip_error_fini(&error);
    return listing;
}

} // namespace setups::testing
