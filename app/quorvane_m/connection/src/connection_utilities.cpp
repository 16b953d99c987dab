/*
 * Checks by syntax alone whether a text is a connection string: a known scheme, a host and an
 * optional port. The tests run from left to right and the first failure ends them. What follows
 * the first slash after the host is searched for white space only.
 */
#include "quorvane_m/connection/connection_utilities.h"

#include <QStringList>

namespace connection {

namespace {
const QStringList kSchemes{"daq.nd", "daq.ns", "daq.opcua", "daq.lt", "daq", "daqref", "daqmock"};

// toInt() accepts a leading plus sign, so that is refused separately. An empty text, 0 and 65536
// fail as well.
bool validPort(const QString& text)
{
    bool number = false;
    const int port = text.toInt(&number);
    return number && !text.startsWith(QLatin1Char('+')) && port >= 1 && port <= 65535;
}
} // namespace

bool ConnectionUtilities::isValidConnectionString(const QString& text)
{
    const qsizetype separator = text.indexOf(QLatin1String("://"));
    // The index is -1 without a separator and 0 with an empty scheme.
    if (separator <= 0)
        return false;
    for (const QChar c : text) {
        if (c.isSpace())
            return false;
    }
    // Case does not matter here, so DAQ.ND passes as daq.nd.
    if (!kSchemes.contains(text.left(separator).toLower()))
        return false;
    const QString rest = text.mid(separator + 3);
    const QString authority = rest.section(QLatin1Char('/'), 0, 0);
    if (authority.isEmpty())
        return false;
    if (authority.startsWith(QLatin1Char('['))) {
        const qsizetype close = authority.indexOf(QLatin1Char(']'));
        // This covers a missing closing bracket, index -1, and empty brackets, index 1.
        if (close < 2)
            return false;
        const QString address = authority.mid(1, close - 1);
        if (!address.contains(QLatin1Char(':')))
            return false;
        const QString after = authority.mid(close + 1);
        if (after.isEmpty())
            return true;
        // After an address such as [::1] only a port may follow, so [::1]:80 passes and [::1]80
        // does not.
        return after.startsWith(QLatin1Char(':')) && validPort(after.mid(1));
    }
    const qsizetype colons = authority.count(QLatin1Char(':'));
    if (colons > 1)
        return false; // an IPv6 address without brackets
    if (colons == 1) {
        const QString host = authority.section(QLatin1Char(':'), 0, 0);
        // A colon with nothing after it fails, because the empty port is not a number.
        return !host.isEmpty() && validPort(authority.section(QLatin1Char(':'), 1));
    }
    return true;
}

} // namespace connection
