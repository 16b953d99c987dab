#include "showcase.h"

#include <coreobjects/callable_info.h>
#include <coreobjects/property_ptr.h>
#include <coretypes/function_ptr.h>
#include <coretypes/type_ptrs.h>
#include <string>

namespace daq::sim {

namespace {

constexpr const char* pointTypeName = "ShowcasePoint";
constexpr const char* couplingTypeName = "ShowcaseCoupling";

void registerPointType(const ContextPtr& context)
{
    const auto types = context.getTypeManager();
    if (types.hasType(pointTypeName))
        return;
    types.addType(StructType(pointTypeName, List<IString>({String("X"), String("Y")}),
                             List<IType>({SimpleType(ctFloat), SimpleType(ctFloat)})));
}

// Registered, so that a written enumeration value reads back through the type manager.
EnumerationTypePtr registerCouplingType(const ContextPtr& context)
{
    const auto types = context.getTypeManager();
    auto coupling = EnumerationType(couplingTypeName, List<IString>({String("DC"), String("AC")}));
    if (!types.hasType(couplingTypeName))
        types.addType(coupling);
    return coupling;
}

void addCallables(const PropertyObjectPtr& channel)
{
    channel.addProperty(FunctionProperty("GetSerial", FunctionInfo(ctString, nullptr, true)));
    channel.setPropertyValue("GetSerial", Function([] { return String("QV-1001-AI3"); }));
    channel.addProperty(FunctionProperty(
        "Scale", FunctionInfo(ctFloat, List<IArgumentInfo>({ArgumentInfo("Factor", ctFloat)}))));
    channel.setPropertyValue("Scale", Function([](const BaseObjectPtr& factor) {
                                 return Floating(2.5 * static_cast<Float>(factor));
                             }));
    channel.addProperty(FunctionProperty(
        "Describe", FunctionInfo(ctString, List<IArgumentInfo>({ArgumentInfo("Count", ctInt),
                                                                ArgumentInfo("Loud", ctBool)}))));
    channel.setPropertyValue("Describe",
                             Function([](const BaseObjectPtr& count, const BaseObjectPtr& loud) {
                                 return String(std::to_string(static_cast<Int>(count)) +
                                               (loud.toBool() ? " loud" : " quiet"));
                             }));
    channel.addProperty(FunctionProperty("ResetPeak", ProcedureInfo()));
    channel.setPropertyValue("ResetPeak", Procedure([] {}));
    channel.addProperty(FunctionProperty(
        "StoreMarker", ProcedureInfo(List<IArgumentInfo>({ArgumentInfo("Label", ctString)}))));
    channel.setPropertyValue("StoreMarker", Procedure([](const BaseObjectPtr&) {}));
}

} // namespace

void addShowcaseAmplifier(const PropertyObjectPtr& amplifier)
{
    amplifier.addProperty(
        PropertyBuilder("Range", ctInt)
            .setSelectionValues(List<IBaseObject>({Integer(10), Integer(100), Integer(1000)}))
            .setDefaultValue(Integer(0))
            .setUnit(Unit("mV"))
            .build());
    amplifier.addProperty(SelectionProperty(
        "Measurement", List<IBaseObject>({String("Voltage"), String("Current"), String("Bridge")}),
        2));
    amplifier.addProperty(PropertyBuilder("Excitation", ctFloat)
                              .setDefaultValue(Floating(5.0))
                              .setUnit(Unit("V"))
                              .build());
}

void addShowcaseProperties(const ContextPtr& context, const PropertyObjectPtr& channel)
{
    addCallables(channel);
    channel.addProperty(
        ListProperty("Labels", List<IBaseObject>({String("left"), String("right")})));
    auto limits = Dict<IBaseObject, IBaseObject>();
    limits.set(String("Low"), Floating(-5.0));
    limits.set(String("High"), Floating(5.0));
    channel.addProperty(DictProperty("Limits", limits));
    channel.addProperty(DictProperty("Aliases", Dict<IBaseObject, IBaseObject>()));
    registerPointType(context);
    auto fields = Dict<IString, IBaseObject>();
    fields.set(String("X"), Floating(1.5));
    fields.set(String("Y"), Floating(-0.5));
    channel.addProperty(
        StructProperty("Position", Struct(pointTypeName, fields, context.getTypeManager())));
    channel.addProperty(RatioProperty("Resolution", Ratio(1, 1000)));
    channel.addProperty(PropertyBuilder("Impedance", ctComplexNumber)
                            .setDefaultValue(ComplexNumber(1.0, 2.5))
                            .build());
    channel.addProperty(
        EnumerationProperty("Coupling", EnumerationWithType(registerCouplingType(context), "AC")));
    auto filter = PropertyObject();
    filter.addProperty(BoolProperty("Enabled", false));
    filter.addProperty(PropertyBuilder("Cutoff", ctFloat)
                           .setDefaultValue(Floating(50.0))
                           .setUnit(Unit("Hz"))
                           .build());
    channel.addProperty(ObjectProperty("Filter", filter));
}

} // namespace daq::sim
