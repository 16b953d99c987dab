#pragma once

#include <QString>

namespace connection {

class ConnectionUtilities
{
public:
    // A known scheme, "://", no blanks, an IPv6 address in brackets, and a
    // port, when given, from 1 to 65535.
    static bool isValidConnectionString(const QString& text);
};

} // namespace connection
