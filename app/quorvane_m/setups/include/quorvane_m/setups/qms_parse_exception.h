#pragma once

#include <QString>
#include <exception>
#include <stdexcept>

namespace setups {

enum class QmsParseErrorCode
{
    invalidFile,
    readError,
    invalidConfig,
    invalidViews,
};

// The one error the archive readers throw.
class QmsParseException : public std::runtime_error
{
public:
    explicit QmsParseException(QmsParseErrorCode code, std::exception_ptr cause = nullptr);

    QmsParseErrorCode code() const noexcept { return m_code; }
    // The underlying error, or null.
    const std::exception_ptr& cause() const noexcept { return m_cause; }

private:
    QmsParseErrorCode m_code;
    std::exception_ptr m_cause;
};

// The operator's text for the error.
QString qmsParseMessage(const QmsParseException& exception);

} // namespace setups
