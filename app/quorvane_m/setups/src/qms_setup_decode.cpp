/*
 * Turns the bytes of a setup archive into a ParsedQmsSetup. The config is checked first, then the
 * views are rebuilt, then the thumbnails that match them are collected, and the icon, origin,
 * members and group are filled in last. A missing or malformed config, or views that fail to
 * rebuild, end the parse with a QmsParseException whose code tells which part failed.
 */
#include "quorvane_m/setups/qms_setup_decode.h"

#include <stdexcept>

namespace setups {

namespace {

// The view index of "thumbnails/<N>.png", or -1.
int viewPictureIndex(const QString& entryName)
{
    if (!entryName.startsWith(QLatin1String("thumbnails/")) ||
        !entryName.endsWith(QLatin1String(".png")))
        return -1;
    // "thumbnails/3.png" gives "3.png", and dropping four characters leaves "3"; a name such as
    // "thumbnails/a.png" fails toInt and yields -1.
    const auto last = entryName.section(QLatin1Char('/'), -1).chopped(4);
    bool ok = false;
    const int index = last.toInt(&ok);
    return ok ? index : -1;
}

} // namespace

ParsedQmsSetup parseQmsBytes(const QByteArray& bytes, const QString& name,
                             const QmsViewRebuild& rebuild, const QmsImageRestore& restore)
{
    const auto archive = openQms(bytes);
    auto config = findQmsConfig(archive);
    if (!config)
        throw QmsParseException(QmsParseErrorCode::invalidFile);
    // A blank config is accepted. Other text must parse, but the parsed value is dropped and the
    // text itself is kept.
    if (!config->trimmed().isEmpty()) {
        try {
            common::parseJson(config->toStdString());
        } catch (const std::exception&) {
            throw QmsParseException(QmsParseErrorCode::invalidConfig, std::current_exception());
        }
    }
    auto viewObjects = readQmsViewMaps(archive, QmsParseErrorCode::invalidViews);
    std::vector<common::Json> views;
    try {
        restore(archive, viewObjects);
        views.reserve(viewObjects.size());
        for (const auto& object : viewObjects)
            views.push_back(rebuild(object));
    } catch (const std::exception&) {
        throw QmsParseException(QmsParseErrorCode::invalidViews, std::current_exception());
    }

    ParsedQmsSetup parsed;
    for (const auto& entry : archive.entries()) {
        const int index = viewPictureIndex(entry.name);
        // This has to run before views is moved below, since its size is the bound: with two
        // views, pictures 0 and 1 are kept and 2 is dropped.
        if (entry.kind == QmsEntryKind::file && index >= 0 &&
            index < static_cast<int>(views.size()))
            parsed.pictures.emplace_back(index, entry.data);
    }
    auto& setup = parsed.setup;
    setup.name = name;
    setup.configJson = std::move(*config);
    setup.views = std::move(views);
    if (const auto* icon = archive.find(QStringLiteral("icon.png")))
        setup.icon = icon->data;
    setup.origin = findQmsOrigin(archive);
    setup.members = findQmsMembers(archive);
    setup.group = findQmsGroup(archive);
    return parsed;
}

} // namespace setups
