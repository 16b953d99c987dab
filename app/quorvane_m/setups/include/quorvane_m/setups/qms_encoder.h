#pragma once

#include "quorvane_m/setups/quorvane_m_setup.h"

#include <QByteArray>
#include <QString>

namespace setups {

// The ".qms" bytes of the setup; the views key names the stored view
// pictures that become its thumbnails. Errors of JSON or ZIP encoding are
// thrown.
QByteArray encodeQms(const QuorvaneMSetup& setup, const QString& viewsKey);

} // namespace setups
