#include "quorvane_m/connection/grouped_device_config_card.h"

#include "quorvane_m/connection/opendaq_device_repository.h"
#include "quorvanem/ui_kit/model_image.h"
#include "quorvanem/ui_kit/theme.h"
#include "quorvanem/ui_kit/title_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace connection {

namespace {
QLabel* cardLine(const QString& text, int size, const QColor& colour, bool bold = false)
{
    auto* label = new QLabel(text);
    label->setStyleSheet(QString("color: %1; font-size: %2px; %3 background: transparent")
                             .arg(colour.name(QColor::HexArgb))
                             .arg(size)
                             .arg(bold ? "font-weight: bold;" : ""));
    return label;
}

QPushButton* flatButton(const QString& text, const QColor& colour)
{
    auto* button = new QPushButton(text);
    button->setMinimumHeight(ui_kit::kTouchTarget);
    button->setStyleSheet(QString("QPushButton { color: %1; background: transparent; border: 1px "
                                  "solid %1; border-radius: 6px; padding: 6px 14px; font-weight: "
                                  "bold; }")
                              .arg(colour.name()));
    return button;
}
} // namespace

GroupedDeviceConfigCard::GroupedDeviceConfigCard(OpenDAQDeviceRepository& devices,
                                                 OpenDAQDevice group, QString deviceId,
                                                 QWidget* statusTile, Actions actions,
                                                 QWidget* parent)
    : QWidget(parent), m_devices(devices), m_group(std::move(group)),
      m_deviceId(std::move(deviceId)), m_actions(std::move(actions)), m_members(new QWidget)
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 8, 16, 12);
    if (statusTile)
        column->addWidget(statusTile);
    new QVBoxLayout(m_members);
    m_members->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_members);
    if (m_actions.addSubdevice) {
        auto* add = flatButton("ADD DEVICE", ui_kit::colors::primary);
        add->setObjectName("AddMemberButton");
        connect(add, &QPushButton::clicked, this, [this] { m_actions.addSubdevice(); });
        column->addWidget(add, 0, Qt::AlignLeft);
    }
    auto* title = new QWidget;
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(16, 10, 16, 10);
    auto* picture = new QLabel;
    picture->setPixmap(
        ui_kit::modelPicture(ui_kit::ModelPicture::hub, ui_kit::colors::primary, 32));
    titleRow->addWidget(picture);
    titleRow->addWidget(cardLine(m_group.deviceSerialNumber.value_or(
                                     m_group.deviceName.value_or(QStringLiteral("Group"))),
                                 17, ui_kit::colors::white, true),
                        1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ui_kit::TitleCard(title, body, this));
    connect(&m_devices, &OpenDAQDeviceRepository::deviceChanged, this, [this] { rebuild(); });
    rebuild();
}

void GroupedDeviceConfigCard::rebuild()
{
    auto* column = static_cast<QVBoxLayout*>(m_members->layout());
    while (QLayoutItem* item = column->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    m_online.clear();
    m_offline.clear();
    const auto members = m_devices.connectedSubDevices();
    QStringList serials = m_devices.device() && m_devices.device()->isGroupedDevice
                              ? m_devices.device()->groupSerialNumbers
                              : m_group.groupSerialNumbers;
    for (const QString& serial : members.keys()) {
        if (!serials.contains(serial))
            serials << serial;
    }
    const QString groupName = m_group.deviceSerialNumber.value_or(QString());
    const QString parentId = m_deviceId == QLatin1String(OpenDAQDeviceRepository::kRootDeviceId)
                                 ? QString()
                                 : m_deviceId;
    for (const QString& serial : serials) {
        const auto member = members.find(serial);
        const bool online = member != members.end();
        (online ? m_online : m_offline) << serial;
        auto* row = new QWidget;
        row->setProperty("serialNumber", serial);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        const QString name = online ? member->deviceName.value_or(serial) : serial;
        auto* texts = new QVBoxLayout;
        texts->addWidget(cardLine(name, 15, ui_kit::colors::white, true));
        texts->addWidget(cardLine(online ? serial + " · Online" : QStringLiteral("Offline"), 13,
                                  online ? ui_kit::colors::green : ui_kit::colors::grey));
        line->addLayout(texts, 1);
        if (online && m_actions.openConfig) {
            auto* open = flatButton("CONFIGURE", ui_kit::colors::primary);
            const MemberPage page{member->id.value_or(QString()), parentId, name, serial,
                                  groupName};
            connect(open, &QPushButton::clicked, this,
                    [this, page] { m_actions.openConfig(page); });
            line->addWidget(open);
        }
        if (online && m_actions.removeConnectedMember) {
            auto* remove = flatButton("REMOVE", ui_kit::colors::red);
            const QString id = member->id.value_or(QString());
            connect(remove, &QPushButton::clicked, this, [this, id, serial, name] {
                m_actions.removeConnectedMember(id, serial, name);
            });
            line->addWidget(remove);
        }
        if (!online && m_actions.removeOfflineMember) {
            auto* remove = flatButton("REMOVE", ui_kit::colors::red);
            connect(remove, &QPushButton::clicked, this,
                    [this, serial] { m_actions.removeOfflineMember(serial); });
            line->addWidget(remove);
        }
        column->addWidget(row);
    }
}

} // namespace connection
