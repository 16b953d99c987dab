#include "quorvane_m/connection/add_subdevice_page.h"

#include "connection_widgets.h"
#include "quorvane_m/connection/connect_bloc.h"
#include "quorvane_m/connection/connection_utilities.h"
#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvane_m/connection/subdevice_discovery_bloc.h"
#include "quorvane_m/shell/error_log.h"
#include "quorvanem/common/async.h"
#include "quorvanem/ui_kit/model_image.h"
#include "quorvanem/ui_kit/notice_host.h"
#include "quorvanem/ui_kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace connection {

namespace {
QLabel* line(const QString& text, int size, QWidget* parent, const QColor& colour, bool bold)
{
    return detail::styledText(text, size, parent, bold, colour);
}

QPushButton* addButton(const QString& label, QWidget* parent)
{
    return detail::primaryButton(label, parent);
}
} // namespace

AddSubdevicePage::AddSubdevicePage(OpenDAQRepository& repository, QString parentSerialNumber,
                                   QString parentId, ClientType clientType,
                                   QMap<QString, QString> existing, QWidget* parent)
    : QWidget(parent), m_repository(repository), m_parentSerial(std::move(parentSerialNumber)),
      m_parentId(std::move(parentId)), m_clientType(clientType), m_existing(std::move(existing)),
      m_bloc(new SubdeviceDiscoveryBloc(repository, this))
{
    setObjectName("AddSubdevicePage");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet("#AddSubdevicePage { background: " + ui_kit::colors::background.name() + "; }");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->addWidget(
        line("Add a device to " + m_parentSerial, 20, this, ui_kit::colors::white, true), 1);
    auto* refreshButton = addButton("REFRESH", this);
    header->addWidget(refreshButton);
    column->addLayout(header);
    connect(refreshButton, &QPushButton::clicked, this, [this] { refresh(); });

    auto* typed = new QHBoxLayout;
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText("daq.nd://192.168.1.20");
    m_field->setMinimumHeight(ui_kit::kTouchTarget);
    m_field->setStyleSheet("QLineEdit { background: #1E1E1E; color: white; border: 1px solid "
                           "#555; border-radius: 6px; padding: 0 10px; font-size: 15px; }");
    m_addTyped = addButton("ADD", this);
    m_addTyped->setEnabled(false);
    typed->addWidget(m_field, 1);
    typed->addWidget(m_addTyped);
    column->addLayout(typed);
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_addTyped->setEnabled(!m_busy &&
                               ConnectionUtilities::isValidConnectionString(text.trimmed()));
    });
    connect(m_addTyped, &QPushButton::clicked, this, [this] { add(m_field->text().trimmed()); });

    m_list = new QVBoxLayout;
    m_list->setSpacing(8);
    column->addLayout(m_list);
    column->addStretch(1);
    m_bloc->listen(this, [this](const auto&) { rebuild(); });
    refresh();
}

void AddSubdevicePage::refresh()
{
    common::runDetached(m_bloc->add({m_parentId}),
                        [](const std::exception_ptr& error) { shell::logError(error); });
}

void AddSubdevicePage::rebuild()
{
    for (QWidget* row : m_rows)
        row->deleteLater();
    m_rows.clear();
    QString state;
    if (m_bloc->holds<SubdeviceDiscoveryLoadingState>())
        state = "Searching for devices…";
    else if (const auto* failed = m_bloc->stateAs<SubdeviceDiscoveryFailedState>())
        state = failed->message;
    else if (m_bloc->devices().isEmpty())
        state = "No devices found";
    if (!state.isEmpty()) {
        auto* label = line(state, 14, this, ui_kit::colors::hint, false);
        m_list->addWidget(label);
        m_rows.push_back(label);
        return;
    }
    for (const OpenDAQDevice& device : m_bloc->devices()) {
        auto* row = new QWidget(this);
        row->setObjectName("SubdeviceRow");
        row->setAttribute(Qt::WA_StyledBackground);
        row->setStyleSheet("#SubdeviceRow { background: " + ui_kit::colors::card.name() +
                           "; border-radius: 10px; }");
        row->setProperty("serialNumber", device.deviceSerialNumber.value_or(QString()));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(12, 8, 12, 8);
        auto* picture = new QLabel(row);
        picture->setPixmap(
            ui_kit::modelImage(device.deviceModel.value_or(QString()), ui_kit::colors::grey, 44));
        layout->addWidget(picture);
        auto* texts = new QVBoxLayout;
        texts->addWidget(
            line(device.deviceName.value_or("—"), 16, row, ui_kit::colors::white, true));
        texts->addWidget(line(QString("%1 · %2").arg(device.deviceSerialNumber.value_or("—"),
                                                     device.deviceConnectionString.value_or("—")),
                              13, row, ui_kit::colors::hint, false));
        layout->addLayout(texts, 1);
        const QString target = device.deviceConnectionString.value_or(QString());
        const bool already = m_existing.contains(device.deviceSerialNumber.value_or(QString())) ||
                             m_added.contains(target);
        if (already) {
            layout->addWidget(line("ADDED", 14, row, ui_kit::colors::green, true));
        } else {
            auto* button = addButton("ADD", row);
            button->setObjectName("AddButton");
            button->setEnabled(!m_busy);
            connect(button, &QPushButton::clicked, this, [this, target] { add(target); });
            layout->addWidget(button);
        }
        m_list->addWidget(row);
        m_rows.push_back(row);
    }
}

void AddSubdevicePage::add(const QString& connectionString)
{
    if (m_busy || connectionString.isEmpty())
        return;
    m_busy = true;
    m_addTyped->setEnabled(false);
    QPointer<AddSubdevicePage> self(this);
    QPointer<ui_kit::NoticeHost> notices(ui_kit::NoticeHost::of(this));
    common::runDetached(
        [](QPointer<AddSubdevicePage> self, QPointer<ui_kit::NoticeHost> notices,
           OpenDAQRepository& repository, QString parentId, QString target,
           ClientType type) -> QCoro::Task<> {
            QString failure;
            try {
                const auto result = co_await repository.connectSubdevice(parentId, target, type);
                if (const auto* refused = std::get_if<bridge::ConnectionFailure>(&result))
                    failure = connectFailureText(*refused);
            } catch (const std::exception& error) {
                failure = connectRefusalText(bridge::ConnectionError::undefined,
                                             QString::fromUtf8(error.what()));
            }
            if (notices)
                notices->show(failure.isEmpty() ? QStringLiteral("Device added") : failure,
                              failure.isEmpty() ? ui_kit::NoticeColor::green
                                                : ui_kit::NoticeColor::red);
            if (!self)
                co_return;
            self->m_busy = false;
            self->m_addTyped->setEnabled(
                ConnectionUtilities::isValidConnectionString(self->m_field->text().trimmed()));
            if (failure.isEmpty())
                self->m_added << target;
            // Rows built during the add came without a usable button.
            self->rebuild();
            if (failure.isEmpty())
                Q_EMIT self->added(target);
        }(self, notices, m_repository, m_parentId, connectionString, m_clientType),
        [](const std::exception_ptr& error) { shell::logError(error); });
}

} // namespace connection
