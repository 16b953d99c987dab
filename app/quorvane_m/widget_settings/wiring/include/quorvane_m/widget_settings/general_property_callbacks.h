#pragma once

// The three callbacks of a general-property instrument: edit (toggle, run or
// an editor dialog by the property's type, then the write), write (a value
// the instrument already has) and run (a function or procedure, with its
// short result handed back). Device failures end in a notice bar, "Device is
// locked", "Device rejected the value" or "Property is no longer available";
// nothing is raised to the instrument.
//
// Writes and runs address the component path (the global id without its
// first two segments); reads take the global id. The lock state is read once
// per call. After every wait a step goes on only while the instrument's
// widget (the screen given) is still shown.

#include "quorvane/general_property/general_property_widget.h"
#include "quorvane/general_property/property_binding.h"
#include "quorvanem/bridge/tree_node.h"
#include "quorvanem/common/json.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>

namespace component {
class DeviceComponentsBloc;
}
namespace connection {
class OpenDAQDeviceRepository;
class OpenDAQRepository;
} // namespace connection

namespace widget_settings {

struct GeneralPropertyDeps
{
    connection::OpenDAQRepository& repository;
    connection::OpenDAQDeviceRepository& devices;
    // Read again after a configuration mutator ran; none in a screen without it.
    component::DeviceComponentsBloc* deviceComponents = nullptr;
};

using PropertyEditCallback = std::function<QCoro::Task<>(QWidget*, std::string)>;
using PropertyWriteCallback =
    std::function<QCoro::Task<>(QWidget*, instruments::GeneralPropertyNumber)>;
using CallableRunCallback = std::function<QCoro::Task<std::optional<std::string>>(QWidget*, bool)>;

// onEditValue: (screen, the value text the instrument shows).
PropertyEditCallback createPropertyEditCallback(instruments::PropertyBinding binding,
                                                instruments::ProcedureArguments procedureArguments,
                                                GeneralPropertyDeps deps);
// onWriteValue: the instrument's slider value.
PropertyWriteCallback createPropertyWriteCallback(instruments::PropertyBinding binding,
                                                  GeneralPropertyDeps deps);
// onRunCallable: (screen, showResultDialog) → the text of a short function result.
CallableRunCallback createCallableRunCallback(instruments::PropertyBinding binding,
                                              instruments::ProcedureArguments procedureArguments,
                                              GeneralPropertyDeps deps);

// The three callbacks of a new or read general-property instrument, with its
// binding and stored arguments.
instruments::GeneralPropertyCallbacks
generalPropertyCallbacks(const instruments::PropertyBinding& binding,
                         const instruments::ProcedureArguments& procedureArguments,
                         GeneralPropertyDeps deps);

// The write behind onWriteValue, for any value: a text, number or boolean as
// itself, a typed value as its map. An attribute binding does nothing.
QCoro::Task<> writePropertyValue(QWidget* screen, instruments::PropertyBinding binding,
                                 common::Json value, GeneralPropertyDeps deps);

namespace detail {
// The last "."-separated segment of the path in display words.
QString propertyDisplayName(const std::string& bindingPath);
// The edit dialog of a property by its type, as the edit callback opens it
// (for the gallery): the value the editor reports goes to `write` under the
// busy layer. A "bool", "proc" or "func" property opens nothing.
QCoro::Task<> openPropertyEditorDialog(QPointer<QWidget> screen, bridge::NodeProperty property,
                                       QString shownText,
                                       std::function<QCoro::Task<>(common::Json)> write);
} // namespace detail

} // namespace widget_settings
