#include "quorvane_m/setups/qms_device_retarget.h"

#include "quorvane_m/setups/qms_archive.h"
#include "quorvanem/common/utf8.h"

#include <QDebug>
#include <QRegularExpression>
#include <QStringList>
#include <exception>

namespace setups {

namespace {

const QRegularExpression& deviceIdPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(Dev/([A-Za-z0-9]+)_([A-Za-z0-9]+)(?=[/"\\]))"));
    return pattern;
}

// Archive texts are read leniently: malformed UTF-8 is replaced.
std::optional<QString> lenientEntryText(const QmsArchive& archive, const QString& name)
{
    const auto* entry = archive.find(name);
    if (!entry)
        return std::nullopt;
    return QString::fromUtf8(entry->data);
}

bool isRetargetedViews(const QString& views, const SerialRewriteMap& map)
{
    if (holdsOldSerial(views, map))
        return false;
    const auto decoded = common::tryParseJson(common::encodeUtf8(views));
    return decoded && (decoded->is_array() || decoded->is_object());
}

bool decodesAsObject(const QString& text)
{
    const auto decoded = common::tryParseJson(common::encodeUtf8(text));
    return decoded && decoded->is_object();
}

QString errorText(const std::exception& error)
{
    QString text = QString::fromUtf8(error.what());
    if (const auto* parse = dynamic_cast<const QmsParseException*>(&error);
        parse && parse->cause()) {
        try {
            std::rethrow_exception(parse->cause());
        } catch (const std::exception& cause) {
            text += QStringLiteral(": ") + QString::fromUtf8(cause.what());
        } catch (...) {
        }
    }
    return text;
}

} // namespace

QString ViewsDeviceId::toString() const
{
    return manufacturer + QLatin1Char('_') + serialNumber;
}

ConfigDeviceIdentity ViewsDeviceId::toIdentity() const
{
    ConfigDeviceIdentity identity;
    identity.serialNumber = serialNumber;
    identity.manufacturer = manufacturer;
    return identity;
}

std::vector<ViewsDeviceId> deviceIdsInViews(const QString& views)
{
    std::vector<ViewsDeviceId> ids;
    auto matches = deviceIdPattern().globalMatch(views);
    while (matches.hasNext()) {
        const auto match = matches.next();
        ViewsDeviceId id{match.captured(1), match.captured(2)};
        if (std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(std::move(id));
    }
    return ids;
}

namespace detail {

Decision decide(std::optional<ConfigDeviceIdentity> source, const ConfigDeviceIdentity& destination,
                bool confirmed, const std::optional<QString>& views)
{
    if (source && !source->serialNumber)
        source.reset();
    if (!source) {
        const auto ids = views ? deviceIdsInViews(*views) : std::vector<ViewsDeviceId>{};
        if (ids.empty())
            return Skip{ConfigRetargetSkip::noOriginInViews};
        if (ids.size() > 1) {
            QStringList names;
            for (const auto& id : ids)
                names << id.toString();
            qDebug().noquote() << QStringLiteral(
                                      "retarget: views name %1 devices ([%2]) — left alone")
                                      .arg(ids.size())
                                      .arg(names.join(QStringLiteral(", ")));
            return Skip{ConfigRetargetSkip::multipleOriginDevices};
        }
        source = ids.front().toIdentity();
    }
    if (!destination.serialNumber)
        return Skip{ConfigRetargetSkip::noDestinationSerial};
    if (*source->serialNumber == *destination.serialNumber)
        return Skip{ConfigRetargetSkip::sameSerial};
    if (!isDistinctiveDeviceSerial(*source->serialNumber))
        return Blocked{ConfigRetargetFailure::ambiguousSerial};
    if (!isSafeReplacementSerial(*destination.serialNumber))
        return Blocked{ConfigRetargetFailure::unsafeDestinationSerial};
    const auto kind = compareDevices(*source, destination);
    if (confirmed || kind == DeviceMismatchKind::none)
        return Repoint{*source, *destination.serialNumber};
    return Foreign{*source, destination, kind};
}

} // namespace detail

const QByteArray& retargetResultBytes(const QmsRetargetResult& result)
{
    return std::visit([](const auto& variant) -> const QByteArray& { return variant.bytes; },
                      result);
}

const std::optional<QString>& retargetResultViews(const QmsRetargetResult& result)
{
    return std::visit(
        [](const auto& variant) -> const std::optional<QString>& { return variant.viewsJson; },
        result);
}

QmsRetargetResult retargetQmsToDevice(const QByteArray& bytes,
                                      const ConfigDeviceIdentity& destination, bool confirmed)
{
    QmsArchive archive;
    try {
        archive = openQms(bytes);
    } catch (const std::exception& error) {
        qDebug().noquote() << "retargetQmsToDevice: unreadable archive:" << errorText(error);
        return QmsRetargetFailed{bytes, std::nullopt, ConfigRetargetFailure::unreadableArchive};
    }
    if (archive.empty())
        return QmsRetargetFailed{bytes, std::nullopt, ConfigRetargetFailure::unreadableArchive};

    const auto views = lenientEntryText(archive, QStringLiteral("views.json"));
    const auto config = unwrapConfigJsonText(
        lenientEntryText(archive, QStringLiteral("config.json")).value_or(QString()));
    const auto configIdentity =
        config.trimmed().isEmpty() ? std::nullopt : ConfigDeviceIdentity::fromConfigJson(config);
    std::optional<ConfigDeviceIdentity> source;
    if (const auto origin = findQmsOrigin(archive)) {
        auto identity = ConfigDeviceIdentity::fromOrigin(*origin);
        if (identity.serialNumber)
            source = std::move(identity);
    }
    if (!source)
        source = configIdentity;
    if (source && !source->subdevices)
        source = source->withSubdevices(configIdentity ? configIdentity->subdevices : std::nullopt);

    const auto decision = detail::decide(source, destination, confirmed, views);
    if (std::holds_alternative<detail::Skip>(decision))
        return QmsRetargetNotNeeded{bytes, views};
    if (const auto* blocked = std::get_if<detail::Blocked>(&decision))
        return QmsRetargetFailed{bytes, views, blocked->failure};
    if (const auto* foreign = std::get_if<detail::Foreign>(&decision))
        return QmsRetargetMismatch{bytes, views, foreign->source, foreign->destination,
                                   foreign->kind};

    const auto& repoint = std::get<detail::Repoint>(decision);
    const auto& fromSerial = *repoint.source.serialNumber;
    const SerialRewriteMap viewsMap{{fromSerial, repoint.newSerial}};
    std::optional<QString> newViews;
    if (views) {
        auto [text, count] = replaceDeviceSerialTokens(*views, viewsMap);
        if (count > 0) {
            if (!isRetargetedViews(text, viewsMap))
                return QmsRetargetFailed{bytes, views, ConfigRetargetFailure::verificationFailed};
            newViews = std::move(text);
        }
    }
    std::optional<QString> newConfig;
    if (!config.trimmed().isEmpty()) {
        auto [text, count] =
            replaceDeviceSerialTokens(config, serialRewriteMap(repoint.source, destination));
        if (count > 0) {
            if (!decodesAsObject(text))
                return QmsRetargetFailed{bytes, views, ConfigRetargetFailure::verificationFailed};
            newConfig = std::move(text);
        }
    }
    if (!newViews && !newConfig)
        return QmsRetargetNotNeeded{bytes, views};

    QmsReplacements replacements;
    if (newViews)
        replacements.emplace_back(QStringLiteral("views.json"), newViews->toUtf8());
    if (newConfig)
        replacements.emplace_back(QStringLiteral("config.json"), newConfig->toUtf8());
    QByteArray rebuilt;
    try {
        rebuilt = rebuildQmsArchive(archive, replacements);
    } catch (const std::exception& error) {
        qDebug().noquote() << "retargetQmsToDevice: could not rebuild the archive:"
                           << errorText(error);
        return QmsRetargetFailed{bytes, views, ConfigRetargetFailure::verificationFailed};
    }
    return QmsRetargetApplied{std::move(rebuilt), newViews ? newViews : views, fromSerial};
}

ConfigRetargetResult retargetViewsToDevice(const QString& views,
                                           const ConfigDeviceIdentity& destination,
                                           bool ignoreModelMismatch)
{
    const auto decision = detail::decide(std::nullopt, destination, ignoreModelMismatch, views);
    if (const auto* skip = std::get_if<detail::Skip>(&decision))
        return ConfigRetargetNotNeeded{views, skip->skip};
    if (const auto* blocked = std::get_if<detail::Blocked>(&decision))
        return ConfigRetargetFailed{views, blocked->failure};
    if (const auto* foreign = std::get_if<detail::Foreign>(&decision))
        return ConfigRetargetMismatch{views, foreign->source, foreign->destination, foreign->kind};
    const auto& repoint = std::get<detail::Repoint>(decision);
    const SerialRewriteMap map{{*repoint.source.serialNumber, repoint.newSerial}};
    auto [text, count] = replaceDeviceSerialTokens(views, map);
    if (count == 0)
        return ConfigRetargetNotNeeded{views, ConfigRetargetSkip::nothingToRewrite};
    if (!isRetargetedViews(text, map))
        return ConfigRetargetFailed{views, ConfigRetargetFailure::verificationFailed};
    return ConfigRetargetApplied{std::move(text), *repoint.source.serialNumber};
}

} // namespace setups
