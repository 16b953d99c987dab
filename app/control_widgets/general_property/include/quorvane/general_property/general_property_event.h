#pragma once

// What the property value service tells a shown general-property instrument,
// and the channel that carries it. The instrument makes the channel and
// closes it when it goes; the service adds to it. Nothing goes into a closed
// channel.

#include "quorvanem/common/meta_type.h"

#include <QMetaType>
#include <QObject>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace instruments {

// (key, value) texts of a "dict" or "struct" item, in order.
using GeneralPropertyEntries = std::vector<std::pair<std::string, std::string>>;

// Null, a text, an integer, a real, a boolean, the item texts of a "list", or
// the entries of a "dict" or "struct". A property with selection values
// reports the label of the selected entry.
using GeneralPropertyDisplayValue =
    std::variant<std::monostate, std::string, std::int64_t, double, bool, std::vector<std::string>,
                 GeneralPropertyEntries>;

// The value's text form: empty for null, "true"/"false", numbers in the app's
// number text, a list as "[a, b]", entries as "{k: v, ...}".
std::string displayValueText(const GeneralPropertyDisplayValue& value);

// The current state of the item.
struct GeneralPropertyValue
{
    GeneralPropertyDisplayValue value;
    bool readOnly = false;
    // The unit symbol; empty when none.
    std::string unit;
    // Only for an "int" or "float" property with a real range and no
    // selection values.
    std::optional<double> min;
    std::optional<double> max;
    bool hasSelection = false;

    bool operator==(const GeneralPropertyValue&) const = default;
};

// The item cannot be read now.
struct GeneralPropertyUnavailable
{
    bool operator==(const GeneralPropertyUnavailable&) const = default;
};

// The display path of the owning component (names joined with " / ").
struct GeneralPropertyComponentName
{
    std::string name;

    bool operator==(const GeneralPropertyComponentName&) const = default;
};

using GeneralPropertyEvent =
    std::variant<GeneralPropertyValue, GeneralPropertyUnavailable, GeneralPropertyComponentName>;

class GeneralPropertyEventChannel : public QObject
{
    Q_OBJECT

public:
    explicit GeneralPropertyEventChannel(QObject* parent = nullptr);

    // Delivers at once to the listeners; false (and nothing delivered) once closed.
    bool add(const GeneralPropertyEvent& event);
    // Later calls do nothing.
    void close();
    bool isClosed() const { return m_closed; }

Q_SIGNALS:
    void delivered(const instruments::GeneralPropertyEvent& event);
    void closed();

private:
    bool m_closed = false;
};

} // namespace instruments

QUORVANEM_DECLARE_METATYPE(instruments::GeneralPropertyEvent)
