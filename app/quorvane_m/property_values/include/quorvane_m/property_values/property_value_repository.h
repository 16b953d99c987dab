#pragma once

// Keeps the live value of every property or attribute a general-property
// instrument shows. An instrument registers its id, binding and event channel;
// the repository reports the value, the owning component's display path and
// the value's metadata, follows the property's writes, and reports the item
// unavailable when the device removes or hides it. One for the whole run.
//
// Everything runs on the UI thread. The five device-event subscriptions are
// made at the first registration and kept for the run; tree changes and
// visibility gains are folded into one revalidation 500 ms after the last.

#include "quorvane/general_property/general_property_event.h"
#include "quorvane/general_property/property_binding.h"
#include "quorvanem/bridge/component_models.h"
#include "quorvanem/bridge/component_search.h"
#include "quorvanem/bridge/tree_node.h"
#include "quorvanem/common/clock.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

namespace connection {
class OpenDAQDeviceRepository;
class OpenDAQRepository;
} // namespace connection

namespace property_values {

using GeneralPropertyChannel = std::shared_ptr<instruments::GeneralPropertyEventChannel>;

// What the repository asks of the device layer and hears from it. The app's
// is over OpenDAQRepository and the bridge's event streams; tests script one.
class PropertyValueSource : public QObject
{
    Q_OBJECT

public:
    ~PropertyValueSource() override;

    virtual QCoro::Task<bridge::TreeNode> getComponent(QString globalId) = 0;
    virtual QCoro::Task<bridge::ComponentPathEntryList> getComponentPath(QString globalId) = 0;
    virtual QCoro::Task<bool> isComponentChainVisible(QString globalId) = 0;
    virtual QCoro::Task<> subscribePropertyWrite(QString globalId, QString propertyPath) = 0;
    virtual QCoro::Task<> unsubscribePropertyWrite(QString globalId, QString propertyPath) = 0;
    // The connected group's id; nothing for a single device.
    virtual std::optional<QString> deviceGroupId() const = 0;

Q_SIGNALS:
    void propertyWrites(const bridge::PropertyWriteEvent& event);
    void coreAttributeChanged(const bridge::AttributeChangeEvent& event);
    void propertyWriteRemovals(const QString& componentGlobalId, const QString& propertyPath);
    void coreComponentRemoved(const QString& globalId);
    void treeChanged();
};

// The running app's source.
std::unique_ptr<PropertyValueSource> repositorySource(connection::OpenDAQRepository& repository,
                                                      connection::OpenDAQDeviceRepository& devices);

class PropertyValueRepository : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kRevalidateDelay{500};

    PropertyValueRepository(connection::OpenDAQRepository& repository,
                            connection::OpenDAQDeviceRepository& devices,
                            common::Clock& clock = common::SystemClock::instance(),
                            QObject* parent = nullptr);
    explicit PropertyValueRepository(std::unique_ptr<PropertyValueSource> source,
                                     common::Clock& clock = common::SystemClock::instance(),
                                     QObject* parent = nullptr);
    ~PropertyValueRepository() override;
    PropertyValueRepository(const PropertyValueRepository&) = delete;
    PropertyValueRepository& operator=(const PropertyValueRepository&) = delete;

    // (`register` is reserved in C++.) Replaces an earlier registration of the
    // id, closing its channel when it is another one; reports the current
    // value and subscribes to the property's writes. Callers do not wait for
    // it; nothing it meets is raised.
    QCoro::Task<> register_(std::string instrumentId, instruments::PropertyBinding binding,
                            GeneralPropertyChannel channel);
    // Forgets the registration and drops its write subscription; the channel
    // stays open. An unknown id does nothing.
    QCoro::Task<> unregister(std::string instrumentId);

    bool isRegistered(const std::string& instrumentId) const;
    std::size_t registrationCount() const { return m_registrations.size(); }
    // Whether the registration holds a write subscription on the worker.
    bool isSubscribed(const std::string& instrumentId) const;
    // Whether the last thing reported for it was "unavailable".
    bool isUnavailable(const std::string& instrumentId) const;
    bool isListening() const { return m_listening; }
    bool isRevalidationPending() const { return m_revalidateTimer != nullptr; }

private:
    struct Registration;
    using RegistrationRef = std::shared_ptr<Registration>;
    // Component id to node, for one revalidation.
    using NodeCache = std::map<QString, std::shared_ptr<const bridge::TreeNode>>;

    RegistrationRef find(const std::string& instrumentId) const;
    // Still the registration stored under its id.
    bool isCurrent(const RegistrationRef& registration) const;
    void listen();
    QCoro::Task<> fetchInitialValue(RegistrationRef registration, NodeCache* cache,
                                    bool refreshPath);
    QCoro::Task<> refreshDisplayPath(RegistrationRef registration, QString fallback);
    void applyNode(Registration& registration, const bridge::TreeNode& node, bool chainVisible);
    void emitJson(Registration& registration, const common::Json& value);
    void emitDisplayValue(Registration& registration,
                          instruments::GeneralPropertyDisplayValue value);
    void emitUnavailable(Registration& registration);
    QCoro::Task<> subscribe(RegistrationRef registration);
    QCoro::Task<> unsubscribe(RegistrationRef registration);

    void onPropertyWrite(const bridge::PropertyWriteEvent& event);
    void onAttributeChanged(const bridge::AttributeChangeEvent& event);
    void onPropertyWriteRemoved(const QString& componentGlobalId, const QString& propertyPath);
    void onComponentRemoved(const QString& globalId);
    void scheduleRevalidate();
    QCoro::Task<> revalidate();

    std::unique_ptr<PropertyValueSource> m_source;
    common::Clock& m_clock;
    // Insertion-ordered: id and registration.
    std::vector<std::pair<std::string, RegistrationRef>> m_registrations;
    bool m_listening = false;
    std::unique_ptr<common::ClockTimer> m_revalidateTimer;
};

} // namespace property_values
