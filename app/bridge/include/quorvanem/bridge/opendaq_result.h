#pragma once

// Failures cross the thread boundary as values: every engine answer is an
// OpenDAQResult, a success with its value or a failure with one exception of
// the OpenDAQException family. All of them are immutable, so one instance can
// be shared between the threads.

#include "quorvanem/common/meta_type.h"

#include <QMetaType>
#include <QVariant>
#include <memory>
#include <string>
#include <string_view>

namespace bridge {

class OpenDAQException
{
public:
    virtual ~OpenDAQException() = default;

    // The text shown wherever the exception is printed.
    virtual std::string toString() const = 0;
    virtual std::string_view className() const = 0;

protected:
    OpenDAQException() = default;
    OpenDAQException(const OpenDAQException&) = default;
    OpenDAQException& operator=(const OpenDAQException&) = default;
};

using OpenDAQExceptionPtr = std::shared_ptr<const OpenDAQException>;

class OpenDAQGeneralException final : public OpenDAQException
{
public:
    explicit OpenDAQGeneralException(std::string message);

    const std::string& message() const { return m_message; }
    std::string toString() const override;
    std::string_view className() const override;

private:
    std::string m_message;
};

// Has no text of its own; prints its class name.
class OpenDAQInstanceNotAssignedException final : public OpenDAQException
{
public:
    std::string toString() const override;
    std::string_view className() const override;
};

class OpenDAQConnectionException : public OpenDAQException
{
protected:
    OpenDAQConnectionException() = default;
};

class OpenDAQTooManyClientsException final : public OpenDAQConnectionException
{
public:
    std::string toString() const override;
    std::string_view className() const override;
};

class OpenDAQConnectionLimitException final : public OpenDAQConnectionException
{
public:
    std::string toString() const override;
    std::string_view className() const override;
};

class OpenDAQFailedToConnectException final : public OpenDAQConnectionException
{
public:
    explicit OpenDAQFailedToConnectException(std::string error);

    const std::string& error() const { return m_error; }
    std::string toString() const override;
    std::string_view className() const override;

private:
    std::string m_error;
};

// One plain class for both kinds, so that a failure fits wherever a result of
// any value type is expected; readers test the kind, then the value's type.
class OpenDAQResult
{
public:
    // A success without a value; message values must be default-constructible.
    OpenDAQResult() = default;

    static OpenDAQResult success(QVariant value);
    static OpenDAQResult failure(OpenDAQExceptionPtr exception);
    // A failure holding an OpenDAQGeneralException with the message.
    static OpenDAQResult generalFailure(std::string message);

    bool isSuccess() const { return m_exception == nullptr; }
    bool isFailure() const { return m_exception != nullptr; }
    // The success's value (invalid for a failure).
    const QVariant& value() const { return m_value; }
    // The failure's exception (null for a success).
    const OpenDAQExceptionPtr& exception() const { return m_exception; }

private:
    QVariant m_value;
    OpenDAQExceptionPtr m_exception;
};

} // namespace bridge

QUORVANEM_DECLARE_METATYPE(bridge::OpenDAQResult)
