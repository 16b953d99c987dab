#include "quorvane_m/setups/qms_parse_exception.h"

namespace setups {

namespace {

QString messageFor(QmsParseErrorCode code)
{
    switch (code) {
    case QmsParseErrorCode::invalidFile:
        return QStringLiteral("Invalid QMS file");
    case QmsParseErrorCode::readError:
        return QStringLiteral("Error reading QMS file");
    case QmsParseErrorCode::invalidConfig:
        return QStringLiteral("Setup file contains an invalid configuration (config.json)");
    case QmsParseErrorCode::invalidViews:
        return QStringLiteral("Setup file contains invalid views (views.json)");
    }
    return QStringLiteral("Invalid QMS file");
}

} // namespace

QmsParseException::QmsParseException(QmsParseErrorCode code, std::exception_ptr cause)
    : std::runtime_error(messageFor(code).toStdString()), m_code(code), m_cause(std::move(cause))
{}

QString qmsParseMessage(const QmsParseException& exception)
{
    return messageFor(exception.code());
}

} // namespace setups
