#pragma once

// Adds a sub-device to a connected device: the devices that it can take, with
// those already added marked, or a typed connection string.

#include "quorvane_m/connection/opendaq_device.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace connection {

class OpenDAQRepository;
class SubdeviceDiscoveryBloc;

class AddSubdevicePage : public QWidget
{
    Q_OBJECT

public:
    // `existing` maps the serial numbers of the sub-devices already added to
    // their names.
    AddSubdevicePage(OpenDAQRepository& repository, QString parentSerialNumber, QString parentId,
                     ClientType clientType, QMap<QString, QString> existing,
                     QWidget* parent = nullptr);

    void refresh();
    void add(const QString& connectionString);
    SubdeviceDiscoveryBloc& bloc() { return *m_bloc; }
    QList<QWidget*> rows() const { return m_rows; }
    QLineEdit* field() const { return m_field; }

Q_SIGNALS:
    // After the parent took the device.
    void added(const QString& connectionString);

private:
    void rebuild();

    OpenDAQRepository& m_repository;
    QString m_parentSerial;
    QString m_parentId;
    ClientType m_clientType;
    QMap<QString, QString> m_existing;
    // Connection strings added from this page.
    QStringList m_added;
    SubdeviceDiscoveryBloc* m_bloc;
    QVBoxLayout* m_list;
    QList<QWidget*> m_rows;
    QLineEdit* m_field;
    QPushButton* m_addTyped;
    bool m_busy = false;
};

} // namespace connection
