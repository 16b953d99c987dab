#pragma once

// The two looks of the configuration page and the two sections of its
// topology list, and the shared value that the page and the main page's
// header toggle both write.

#include <QObject>
#include <QString>

namespace config {

// Shown to the operator as "Topology" and "Overview".
enum class ConfigStyle
{
    component,
    grid,
};

enum class TopologySection
{
    channels,
    functionBlocks,
};

// "ConfigStyle." and "TopologySection." followed by the value's name.
QString toString(ConfigStyle style);
QString toString(TopologySection section);

class ConfigStyleNotifier : public QObject
{
    Q_OBJECT

public:
    explicit ConfigStyleNotifier(ConfigStyle initial = ConfigStyle::component,
                                 QObject* parent = nullptr)
        : QObject(parent), m_value(initial)
    {}

    ConfigStyle value() const { return m_value; }
    // Announces only a change.
    void setValue(ConfigStyle value)
    {
        if (value == m_value)
            return;
        m_value = value;
        Q_EMIT changed(value);
    }

Q_SIGNALS:
    void changed(config::ConfigStyle value);

private:
    ConfigStyle m_value;
};

// The repository every screen is given and none reads.
class DeviceTreeRepository
{};

} // namespace config
