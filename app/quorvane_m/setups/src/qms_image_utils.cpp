#include "quorvane_m/setups/qms_image_utils.h"

#include "quorvane_m/setups/widget_image_files.h"
#include "quorvanem/common/bounded_file.h"
#include "quorvanem/common/json_access.h"
#include "quorvanem/common/utf8.h"
#include "quorvanem/pictures/picture_reader.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QSaveFile>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace setups {

namespace {

constexpr int kMaxNameCandidates = 100000;

// Depth first through the split views of a view; `visit` gets every image
// instrument's data object. An explicit stack: a hostile archive may nest
// split views far deeper than the call stack reaches.
template <typename JsonRef, typename Visit>
void walkAreas(JsonRef& holder, const Visit& visit)
{
    std::vector<std::pair<JsonRef*, std::size_t>> pending;
    const auto enter = [&](JsonRef& object) {
        if (!object.is_object())
            return;
        const auto areas = object.find("areas");
        if (areas != object.end() && areas->is_array())
            pending.emplace_back(&*areas, 0);
    };
    enter(holder);
    while (!pending.empty()) {
        auto& [areas, next] = pending.back();
        if (next >= areas->size()) {
            pending.pop_back();
            continue;
        }
        auto& area = (*areas)[next++];
        if (!area.is_object())
            continue;
        const auto data = area.find("data");
        if (data == area.end() || !data->is_object())
            continue;
        const auto type = data->find("type");
        if (type == data->end() || !type->is_string())
            continue;
        if (*type == "serializableMultiSplitView")
            enter(*data);
        else if (*type == "ControlWidgetType.image")
            visit(*data);
    }
}

std::optional<QString> fileSourcedPath(const common::Json& image)
{
    const auto* source = common::findMember(image, "imageSource");
    const auto* path = common::findMember(image, "imagePath");
    if (!source || *source != "file" || !path || !path->is_string() ||
        path->get_ref<const std::string&>().empty())
        return std::nullopt;
    return QString::fromStdString(path->get<std::string>());
}

QString lastSegment(const QString& path)
{
    const auto cut =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

QByteArray readPicture(const QString& path)
{
    // Never a device, pipe or socket: reading one could block or leak.
    auto read = common::readBoundedFile(path, kMaxPictureBytes);
    if (!read)
        throw std::runtime_error(read.error.toStdString());
    // Whether it reads is all that counts here: a small decode tells.
    pictures::PictureLimits check;
    check.fitInto = QSize(64, 64);
    if (const auto result = pictures::readPicture(*read.bytes, check);
        const auto* refused = std::get_if<QString>(&result))
        throw std::runtime_error("not a picture: " + refused->toStdString());
    return std::move(*read.bytes);
}

} // namespace

void QmsImageUtils::addWidgetImages(QmsArchive& archive, const std::vector<common::Json>& views)
{
    std::vector<QString> paths;
    for (const auto& view : views)
        walkAreas(view, [&](const common::Json& image) {
            if (auto path = fileSourcedPath(image))
                paths.push_back(std::move(*path));
        });

    common::Json manifest = common::Json::object();
    QSet<QString> packedNames;
    for (const auto& path : paths) {
        const auto key = common::encodeUtf8(path);
        if (manifest.contains(key))
            continue;
        QByteArray bytes;
        try {
            bytes = readPicture(path);
        } catch (const std::exception& error) {
            qDebug().noquote() << QStringLiteral("QmsImageUtils.addWidgetImages: %1: %2")
                                      .arg(path, QString::fromUtf8(error.what()));
            continue;
        }
        const auto name = uniqueImageFileName(lastSegment(path), packedNames);
        packedNames.insert(name);
        const auto entry = QStringLiteral("images/") + name;
        archive.addFile(entry, std::move(bytes));
        manifest[key] = common::encodeUtf8(entry);
    }
    if (!manifest.empty())
        archive.addFile(kQmsImagesManifest, QByteArray::fromStdString(common::writeJson(manifest)));
}

void QmsImageUtils::restoreWidgetImages(const QmsArchive& archive, std::vector<common::Json>& views,
                                        const QString& imagesFolder)
{
    const auto* manifestEntry = archive.find(kQmsImagesManifest);
    if (!manifestEntry)
        return;
    QHash<QString, QString> manifest;
    try {
        const auto parsed = common::parseJson(qmsEntryText(*manifestEntry));
        if (!parsed.is_object())
            throw common::JsonError("the manifest is not an object");
        for (const auto& [path, entry] : parsed.items()) {
            if (!entry.is_string())
                throw common::JsonError("a manifest value is not a text");
            manifest.insert(QString::fromStdString(path),
                            QString::fromStdString(entry.get<std::string>()));
        }
        if (!QDir().mkpath(imagesFolder))
            throw std::runtime_error("cannot create " + imagesFolder.toStdString());
    } catch (const std::exception& error) {
        qDebug().noquote() << "QmsImageUtils.restoreWidgetImages:" << error.what();
        return;
    }

    QHash<QString, QString> restored;
    for (auto& view : views)
        walkAreas(view, [&](common::Json& image) {
            const auto path = fileSourcedPath(image);
            if (!path)
                return;
            const auto entryName = manifest.value(*path);
            if (entryName.isEmpty())
                return;
            auto newPath = restored.value(entryName);
            if (newPath.isEmpty()) {
                const auto* entry = archive.find(entryName);
                if (!entry || entry->kind != QmsEntryKind::file)
                    return;
                const auto fileName = lastSegment(entryName);
                // Only a plain name in the image folder: never a path out of it.
                if (fileName.isEmpty() || fileName == QLatin1String(".") ||
                    fileName == QLatin1String("..") || fileName.contains(QChar::Null))
                    return;
                try {
                    newPath = writeOrReuse(imagesFolder, fileName, entry->data);
                } catch (const std::exception& error) {
                    qDebug().noquote()
                        << QStringLiteral("QmsImageUtils.restoreWidgetImages: %1: %2")
                               .arg(entryName, QString::fromUtf8(error.what()));
                    return;
                }
                restored.insert(entryName, newPath);
            }
            image["imagePath"] = common::encodeUtf8(newPath);
        });
}

QString QmsImageUtils::writeOrReuse(const QString& folder, const QString& fileName,
                                    const QByteArray& bytes)
{
    const auto dot = fileName.lastIndexOf(QLatin1Char('.'));
    const auto stem = dot > 0 ? fileName.left(dot) : fileName;
    const auto extension = dot > 0 ? fileName.mid(dot) : QString();
    for (int n = 0; n < kMaxNameCandidates; ++n) {
        const auto name =
            n == 0 ? fileName : stem + QLatin1Char('_') + QString::number(n) + extension;
        const auto path = folder + QLatin1Char('/') + name;
        const QFileInfo info(path);
        if (info.exists() || info.isSymLink()) {
            if (info.isFile() && !info.isSymLink() && info.size() == bytes.size()) {
                QFile existing(path);
                if (existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes)
                    return path;
            }
            continue;
        }
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            throw std::runtime_error(file.errorString().toStdString());
        return path;
    }
    throw std::runtime_error("no free file name");
}

QString uniqueImageFileName(const QString& fileName, const QSet<QString>& namesInUse)
{
    if (!namesInUse.contains(fileName))
        return fileName;
    const auto dot = fileName.lastIndexOf(QLatin1Char('.'));
    const auto stem = dot > 0 ? fileName.left(dot) : fileName;
    const auto extension = dot > 0 ? fileName.mid(dot) : QString();
    for (qint64 n = 1;; ++n) {
        auto candidate = stem + QLatin1Char('_') + QString::number(n) + extension;
        if (!namesInUse.contains(candidate))
            return candidate;
    }
}

} // namespace setups
