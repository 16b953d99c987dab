#pragma once

#include "quorvanem/common/meta_type.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariant>
#include <optional>

namespace gauges {

// A map event in the order its owner inserted the entries (QVariantMap would sort them).
using ValueMap = QList<QPair<QString, QVariant>>;

// Values of several signals, in insertion order.
using SignalValues = QList<QPair<QString, double>>;

// The number an event value holds (an integer or floating kind), or nothing.
std::optional<double> variantNumber(const QVariant& value);

// The number a floating event value holds, or nothing (integers excluded).
std::optional<double> variantDouble(const QVariant& value);

// The owner's broadcast channel for gauges that take loosely typed events: a
// double, an integer or a ValueMap. Every connected gauge sees every event.
class GaugeValueStream : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    void add(const QVariant& event) { emit valueAdded(event); }

signals:
    void valueAdded(const QVariant& event);
};

// The owner's broadcast channel of per-signal values (digital meter, LED gauge).
class SignalValueStream : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    void add(const SignalValues& values) { emit valuesAdded(values); }

signals:
    void valuesAdded(const gauges::SignalValues& values);
};

} // namespace gauges

QUORVANEM_DECLARE_METATYPE(gauges::ValueMap)
