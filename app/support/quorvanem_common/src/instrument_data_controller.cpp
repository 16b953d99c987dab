#include "quorvanem/common/instrument_data_controller.h"

namespace common {

InstrumentDataController::InstrumentDataController(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<InstrumentData>();
}

bool InstrumentDataController::add(const InstrumentData& data)
{
    if (m_closed)
        return false;
    Q_EMIT delivered(data);
    return true;
}

void InstrumentDataController::close()
{
    if (m_closed)
        return;
    m_closed = true;
    Q_EMIT closed();
}

} // namespace common

QUORVANEM_DEFINE_METATYPE(common::InstrumentData)
