// The local half of the setup store and the decoding of archives.

#include "quorvane_m/setups/qms_archive.h"
#include "quorvane_m/setups/qms_encoder.h"
#include "quorvane_m/setups/qms_image_utils.h"
#include "quorvane_m/setups/qms_repository.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <qcoro/qcorofuture.h>
#include <stdexcept>

namespace setups {

namespace {

QString localQmsPath(const QString& name, const QString& folder)
{
    return folder + QLatin1Char('/') + name + QStringLiteral(".qms");
}

void requirePlainName(const QString& name)
{
    if (!isSafeSetupName(name))
        throw std::runtime_error(QStringLiteral("the setup name \"%1\" is not a plain file name")
                                     .arg(name)
                                     .toStdString());
}

// The whole file or nothing: an interrupted write leaves the old file.
void writeWholeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(
            QStringLiteral("cannot write %1: %2").arg(path, file.errorString()).toStdString());
}

QByteArray readWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("cannot read %1: %2").arg(path, file.errorString()).toStdString());
    return file.readAll();
}

void logLocalFailure(const char* operation, const std::exception& error)
{
    qDebug().noquote() << QStringLiteral("QmsRepository.%1: %2")
                              .arg(QLatin1String(operation), QString::fromUtf8(error.what()));
}

} // namespace

ParsedQmsSetup parseQmsBytes(const QByteArray& bytes, const QString& name,
                             const QmsViewRebuild& rebuild)
{
    return parseQmsBytes(bytes, name, rebuild,
                         [](const QmsArchive& archive, std::vector<common::Json>& views) {
                             QmsImageUtils::restoreWidgetImages(archive, views);
                         });
}

QStringList QmsRepository::listLocalSetups(const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.exists())
        return {};
    if (!info.isDir() || !info.isReadable())
        throw std::runtime_error(
            QStringLiteral("cannot list the setups folder %1").arg(folder).toStdString());
    QStringList names;
    const auto entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Unsorted);
    for (const auto& entry : entries) {
        const auto fileName = entry.fileName();
        if (!fileName.endsWith(QLatin1String(".qms"), Qt::CaseSensitive))
            continue;
        const auto name = fileName.chopped(4);
        if (isSafeSetupName(name))
            names << name;
    }
    return names;
}

QByteArray QmsRepository::readLocalQmsBytes(const QString& name, const QString& folder)
{
    try {
        requirePlainName(name);
        return readWholeFile(localQmsPath(name, folder));
    } catch (const std::exception&) {
        throw QmsParseException(QmsParseErrorCode::readError, std::current_exception());
    }
}

std::optional<QByteArray> QmsRepository::readLocalQms(const QString& name, const QString& folder)
{
    try {
        requirePlainName(name);
        return readWholeFile(localQmsPath(name, folder));
    } catch (const std::exception& error) {
        logLocalFailure("readLocalQms", error);
        return std::nullopt;
    }
}

bool QmsRepository::writeLocalQms(const QString& name, const QByteArray& bytes,
                                  const QString& folder)
{
    try {
        requirePlainName(name);
        if (!QDir().mkpath(folder))
            throw std::runtime_error(
                QStringLiteral("cannot create the folder %1").arg(folder).toStdString());
        writeWholeFile(localQmsPath(name, folder), bytes);
        return true;
    } catch (const std::exception& error) {
        logLocalFailure("writeLocalQms", error);
        return false;
    }
}

bool QmsRepository::saveLocally(const QuorvaneMSetup& setup, const QString& viewsKey,
                                const QString& folder)
{
    QByteArray bytes;
    try {
        requirePlainName(setup.name);
        bytes = encodeQms(setup, viewsKey);
    } catch (const std::exception& error) {
        logLocalFailure("saveLocally", error);
        return false;
    }
    return writeLocalQms(setup.name, bytes, folder);
}

bool QmsRepository::renameLocally(const QString& oldName, const QString& newName,
                                  const QString& folder)
{
    try {
        requirePlainName(oldName);
        requirePlainName(newName);
        const auto from = QFile::encodeName(localQmsPath(oldName, folder));
        const auto to = QFile::encodeName(localQmsPath(newName, folder));
        // rename(2) replaces an existing file in one step; QFile::rename refuses to.
        if (std::rename(from.constData(), to.constData()) != 0)
            throw std::runtime_error(std::string("cannot rename: ") + std::strerror(errno));
        return true;
    } catch (const std::exception& error) {
        logLocalFailure("renameLocally", error);
        return false;
    }
}

bool QmsRepository::deleteLocally(const QString& name, const QString& folder)
{
    try {
        requirePlainName(name);
        QFile file(localQmsPath(name, folder));
        if (file.exists() && !file.remove())
            throw std::runtime_error(file.errorString().toStdString());
        return true;
    } catch (const std::exception& error) {
        logLocalFailure("deleteLocally", error);
        return false;
    }
}

bool QmsRepository::localSetupExists(const QString& name, const QString& folder)
{
    return isSafeSetupName(name) && QFileInfo::exists(localQmsPath(name, folder));
}

bool QmsRepository::setLocalIcon(const QString& name, const std::optional<QByteArray>& icon,
                                 const QString& folder)
{
    try {
        requirePlainName(name);
        const auto path = localQmsPath(name, folder);
        const auto archive = openQms(readWholeFile(path));
        const auto rebuilt = icon
                                 ? rebuildQmsArchive(archive, {{QStringLiteral("icon.png"), *icon}})
                                 : rebuildQmsArchive(archive, {}, {QStringLiteral("icon.png")});
        writeWholeFile(path, rebuilt);
        return true;
    } catch (const std::exception& error) {
        logLocalFailure("setLocalIcon", error);
        return false;
    }
}

QCoro::Task<std::optional<QByteArray>> QmsRepository::readLocalSetupIcon(QString name,
                                                                         QString folder)
{
    auto bytes = readLocalQms(name, folder);
    if (!bytes)
        co_return std::nullopt;
    auto extraction =
        QtConcurrent::run([bytes = std::move(*bytes)] { return extractSetupThumbnail(bytes); });
    const auto picture = co_await extraction;
    if (!picture.hasIcon)
        co_return std::nullopt;
    co_return picture.image;
}

bool QmsRepository::upsertLocalMember(const QString& name, const QmsSetupMember& member,
                                      const QString& folder)
{
    if (!member.origin.serialNumber)
        return false;
    try {
        requirePlainName(name);
        const auto path = localQmsPath(name, folder);
        const auto archive = openQms(readWholeFile(path));
        const auto& serial = *member.origin.serialNumber;
        std::vector<QmsOrigin> origins;
        bool replaced = false;
        for (const auto& existing : findQmsMembers(archive)) {
            const bool same = existing.origin.serialNumber == serial;
            origins.push_back(same ? member.origin : existing.origin);
            replaced = replaced || same;
        }
        if (!replaced)
            origins.push_back(member.origin);
        const QmsReplacements replacements{
            {memberConfigEntry(serial), member.configJson.toUtf8()},
            {QStringLiteral("meta.json"), qmsMetaWithMembers(archive, origins)}};
        writeWholeFile(path, rebuildQmsArchive(archive, replacements));
        return true;
    } catch (const std::exception& error) {
        logLocalFailure("upsertLocalMember", error);
        return false;
    }
}

bool QmsRepository::removeLocalMember(const QString& name, const QString& serialNumber,
                                      const QString& folder)
{
    try {
        requirePlainName(name);
        const auto path = localQmsPath(name, folder);
        const auto archive = openQms(readWholeFile(path));
        const auto members = findQmsMembers(archive);
        std::vector<QmsOrigin> kept;
        for (const auto& member : members)
            if (member.origin.serialNumber != serialNumber)
                kept.push_back(member.origin);
        if (kept.size() == members.size())
            return false;
        const auto rebuilt = rebuildQmsArchive(
            archive, {{QStringLiteral("meta.json"), qmsMetaWithMembers(archive, kept)}},
            {memberConfigEntry(serialNumber)});
        writeWholeFile(path, rebuilt);
        return true;
    } catch (const std::exception& error) {
        logLocalFailure("removeLocalMember", error);
        return false;
    }
}

QCoro::Task<void>
QmsRepository::getLocalFirstThumbnailsStreaming(QStringList names, PictureCallback onPicture,
                                                QString folder,
                                                std::function<bool()> shouldContinue)
{
    for (const auto& name : names) {
        if (!shouldContinue())
            co_return;
        auto bytes = readLocalQms(name, folder);
        if (!bytes) {
            onPicture(name, std::nullopt, false);
            continue;
        }
        auto extraction =
            QtConcurrent::run([bytes = std::move(*bytes)] { return extractSetupThumbnail(bytes); });
        const auto picture = co_await extraction;
        if (!shouldContinue())
            co_return;
        onPicture(name, picture.image, picture.hasIcon);
    }
}

} // namespace setups
