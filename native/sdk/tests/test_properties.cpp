/*
 * Exercises property objects through writes, reads, references, callables and small expressions
 * that validate, coerce or compute flags. Two builders, device() and coercedObject(), hand out
 * fresh objects, so a test can change one without affecting another. Table-driven tests compare
 * the returned error code and then read the property back, which shows both the refusal and that
 * the old value survived it. Calls through the arrow return an error code, while several calls
 * through the dot are expected to throw. Tests that provoke errors on purpose mostly clear or take
 * the pending error information before they go on.
 */
#include <coreobjects/property_object_ptr.h>
#include <gtest/gtest.h>
#include <vector>

using namespace daq;

namespace {

// Builds a new manager that already knows the Mode enumeration. Enumeration values name their type
// and are created against a manager, so this has to run before device() makes its Mode default.
TypeManagerPtr types()
{
    auto manager = TypeManager();
    manager.addType(EnumerationType("Mode", List<IString>({"Idle", "Run"})));
    return manager;
}

// Builds the object most tests here start from, with one property per kind and a known default for
// each. The expected values in the tests repeat these defaults, so changing one here means
// changing them there too.
PropertyObjectPtr device(const TypeManagerPtr& manager)
{
    auto object = PropertyObject("Device");
    // The bounds clamp instead of refusing: the write cases expect 5000 to be stored as 1000 and 0
    // as 1, both reported as success.
    object.addProperty(PropertyBuilder("Rate", ctInt)
                           .setDefaultValue(100)
                           .setMinValue(1)
                           .setMaxValue(1000)
                           .build());
    object.addProperty(FloatProperty("Gain", 1.0));
    object.addProperty(StringProperty("Name", "dev"));
    object.addProperty(BoolProperty("Enabled", false));
    // An ordinary write to this property is denied, but a protected write gets through, so the
    // default SN1 can still be replaced.
    object.addProperty(PropertyBuilder("Serial", ctString)
                           .setDefaultValue(String("SN1"))
                           .setReadOnly(true)
                           .build());
    // The validator sees the candidate value under the name value and accepts just these two
    // texts. The default must be one of them if it is to be written back later.
    object.addProperty(
        PropertyBuilder("DeviceBehaviour", ctString)
            .setDefaultValue(String("Standalone"))
            .setValidator(Validator("value == 'Standalone' || value == 'QuorvaneDAQ' "))
            .build());
    // A selection over a list holds the index, not the text. With three entries 0 to 2 are valid,
    // so writing 2 succeeds and 3 is out of range.
    object.addProperty(SelectionProperty(
        "ClientType", List<IBaseObject>({"CONTROL", "EXCLUSIVE_CONTROL", "VIEW_ONLY"}), 0));
    // The keys of a sparse selection are the allowed values and may have gaps. Writing 20 is
    // accepted, while 15 is refused even though it lies between two keys.
    auto sparse = Dict<IInteger, IBaseObject>();
    sparse.set(10, "Low");
    sparse.set(20, "High");
    object.addProperty(SparseSelectionProperty("Range", sparse, 10));
    object.addProperty(ListProperty("Serials", List<IBaseObject>({"A"})));
    object.addProperty(EnumerationProperty("Mode", Enumeration("Mode", "Idle", manager)));

    // The nested objects are assembled from the inside out, giving the dotted path
    // TransportLayers.TcpTransportLayer.Port with the default 7420.
    auto tcp = PropertyObject();
    tcp.addProperty(IntProperty("Port", 7420));
    auto layers = PropertyObject();
    layers.addProperty(ObjectProperty("TcpTransportLayer", tcp));
    object.addProperty(ObjectProperty("TransportLayers", layers));
    // A reference holds no value of its own but leads to another property by name, here Rate, so
    // reading or writing SampleRate goes to Rate.
    object.addProperty(ReferenceProperty("SampleRate", "Rate"));
    return object;
}

// One attempted write and its outcome. The expected value is what a read returns afterwards: the
// converted or clamped value on success, the old value on refusal. An unassigned expected value
// skips the read, which is needed where the path leads to no property.
struct WriteCase
{
    const char* name;
    BaseObjectPtr value;
    ErrCode expectedCode;
    BaseObjectPtr expectedValue;
};

TEST(PropertyObject, WritesFollowTheRules)
{
    // The same manager serves the device and the expected enumeration values, so both sides of the
    // Mode comparison refer to one registered type.
    const auto manager = types();
    const WriteCase cases[] = {
        {"Rate", 250, OPENDAQ_SUCCESS, 250},
        {"Rate", 250.0, OPENDAQ_SUCCESS, 250},
        {"Rate", "12", OPENDAQ_SUCCESS, 12},
        {"Rate", "fast", OPENDAQ_ERR_CONVERSIONFAILED, 100},
        {"Rate", List<IBaseObject>(), OPENDAQ_ERR_CONVERSIONFAILED, 100},
        {"Rate", 5000, OPENDAQ_SUCCESS, 1000},
        {"Rate", 0, OPENDAQ_SUCCESS, 1},
        {"Rate", 100, OPENDAQ_IGNORED, 100},
        {"Gain", 2, OPENDAQ_SUCCESS, 2.0},
        {"Enabled", "True", OPENDAQ_SUCCESS, true},
        {"Name", 5, OPENDAQ_SUCCESS, "5"},
        {"Serial", "SN2", OPENDAQ_ERR_ACCESSDENIED, "SN1"},
        {"DeviceBehaviour", "QuorvaneDAQ", OPENDAQ_SUCCESS, "QuorvaneDAQ"},
        {"DeviceBehaviour", "Rogue", OPENDAQ_ERR_COERCE_FAILED, "Standalone"},
        {"ClientType", 2, OPENDAQ_SUCCESS, 2},
        {"ClientType", 3, OPENDAQ_ERR_OUTOFRANGE, 0},
        {"Range", 20, OPENDAQ_SUCCESS, 20},
        {"Range", 15, OPENDAQ_ERR_OUTOFRANGE, 10},
        {"Serials", List<IBaseObject>({"B", "C"}), OPENDAQ_SUCCESS, List<IBaseObject>({"B", "C"})},
        {"Serials", List<IBaseObject>({1}), OPENDAQ_ERR_INVALIDTYPE, List<IBaseObject>({"A"})},
        {"Mode", "Run", OPENDAQ_SUCCESS, Enumeration("Mode", "Run", manager)},
        {"Mode", "Walk", OPENDAQ_ERR_INVALIDTYPE, Enumeration("Mode", "Idle", manager)},
        {"Missing", 1, OPENDAQ_ERR_NOTFOUND, BaseObjectPtr()},
        {"TransportLayers.TcpTransportLayer.Port", 7500, OPENDAQ_SUCCESS, 7500},
        {"TransportLayers.Nothing.Port", 1, OPENDAQ_ERR_NOTFOUND, BaseObjectPtr()},
        {"SampleRate", 42, OPENDAQ_SUCCESS, 42},
    };
    for (const auto& c : cases) {
        // A new device for each case keeps the rows independent. The row writing 100 to Rate
        // expects to be ignored because 100 is still the current value; on a device left at 1 by
        // the row before, it would be a real change.
        const auto object = device(manager);
        const ErrCode code = object->setPropertyValue(String(c.name), c.value);
        EXPECT_EQ(code, c.expectedCode) << c.name << " <- " << c.value.toString();
        // A failing code has to come with a message. Taking it here also stops it from being
        // mistaken for the message of a later case.
        if (OPENDAQ_FAILED(code)) {
            EXPECT_TRUE(takeErrorInfoMessage().has_value()) << c.name;
        }
        if (c.expectedValue.assigned()) {
            EXPECT_TRUE(object.getPropertyValue(c.name).equals(c.expectedValue))
                << c.name << " holds " << object.getPropertyValue(c.name).toString();
        }
    }
}

TEST(PropertyObject, FrozenObjectsRefuseWritesAndProtectedWritesPassReadOnly)
{
    const auto object = device(types());
    // The protected write bypasses the read-only flag. It has to come before freeze(), after which
    // the object refuses changes.
    EXPECT_EQ(object.setProtectedPropertyValue("Serial", "SN9"), OPENDAQ_SUCCESS);
    EXPECT_EQ(object.getPropertyValue("Serial"), BaseObjectPtr("SN9"));
    object.freeze();
    EXPECT_EQ(object->setPropertyValue(String("Rate"), Integer(5)), OPENDAQ_ERR_FROZEN);
    clearErrorInfo();
    EXPECT_THROW(object.addProperty(IntProperty("Late", 1)), FrozenException);
    // Reading still works on a frozen object, and the default shows that the refused write of 5
    // left nothing behind.
    EXPECT_EQ(static_cast<Int>(object.getPropertyValue("Rate")), 100);
}

// Clearing drops the written 3.5 and brings back the default 1.0. A second clear finds nothing to
// undo and reports that it was ignored instead of failing.
TEST(PropertyObject, ClearRestoresTheDefault)
{
    const auto object = device(types());
    object.setPropertyValue("Gain", 3.5);
    object.clearPropertyValue("Gain");
    EXPECT_DOUBLE_EQ(static_cast<Float>(object.getPropertyValue("Gain")), 1.0);
    EXPECT_EQ(object->clearPropertyValue(String("Gain")), OPENDAQ_IGNORED);
}

TEST(PropertyObject, PropertiesKeepDeclarationOrderAndVisibility)
{
    auto object = PropertyObject();
    object.addProperty(IntProperty("B", 1));
    // The third argument makes the property invisible. It still counts in getAllProperties(), but
    // not among the two visible ones.
    object.addProperty(IntProperty("A", 1, false));
    object.addProperty(IntProperty("C", 1));
    std::vector<std::string> all;
    for (const auto& property : object.getAllProperties())
        all.push_back(property.getName().toStdString());
    // B, A, C is the order of the additions and not alphabetical, so a sorted container behind the
    // object would fail here.
    EXPECT_EQ(all, (std::vector<std::string>{"B", "A", "C"}));
    EXPECT_EQ(object.getVisibleProperties().getCount(), 2u);
    // A name can be used once per object, even when the property holding it is hidden.
    EXPECT_THROW(object.addProperty(IntProperty("A", 2)), AlreadyExistsException);
    object.removeProperty("A");
    EXPECT_FALSE(object.hasProperty("A"));
    EXPECT_THROW(object.getProperty("A"), NotFoundException);
}

TEST(PropertyObject, PathsSelectionTextsAndPropertyTypes)
{
    const auto object = device(types());
    EXPECT_TRUE(object.hasProperty("TransportLayers.TcpTransportLayer.Port"));
    EXPECT_FALSE(object.hasProperty("TransportLayers.Udp.Port"));
    EXPECT_EQ(static_cast<Int>(object.getPropertyValue("TransportLayers.TcpTransportLayer.Port")),
              7420);
    // The stored index 1 is turned into the text at that position. For Range the stored key 10 is
    // looked up in the dictionary instead, giving Low.
    object.setPropertyValue("ClientType", 1);
    EXPECT_EQ(object.getPropertySelectionValue("ClientType").toString(), "EXCLUSIVE_CONTROL");
    EXPECT_EQ(object.getPropertySelectionValue("Range").toString(), "Low");

    // The kind is a finer distinction than the core type: Rate and ClientType both hold integers,
    // yet one is a plain integer and the other a selection.
    const std::pair<const char*, PropertyType> kinds[] = {
        {"Rate", ptInt},
        {"Gain", ptFloat},
        {"Name", ptString},
        {"Enabled", ptBool},
        {"ClientType", ptSelection},
        {"Range", ptSparseSelection},
        {"Serials", ptList},
        {"Mode", ptEnumeration},
        {"TransportLayers", ptObject},
        {"SampleRate", ptReference},
    };
    for (const auto& [name, kind] : kinds)
        EXPECT_EQ(object.getProperty(name).getPropertyType(), kind) << name;
    // Pinning the numbers catches a reordering of the enumeration, which the comparisons by name
    // above would not notice.
    EXPECT_EQ(ptReference, 0x1000u);
    EXPECT_EQ(ptSparseSelection, 0x1003u);
}

// Both properties are created with FunctionProperty, and the callable info decides what they are:
// a ProcedureInfo, which has no return type, makes Save a procedure property.
TEST(PropertyObject, CallablePropertiesHoldFunctionsAndProcedures)
{
    auto object = PropertyObject();
    const auto saveInfo =
        ProcedureInfo(List<IArgumentInfo>({ArgumentInfo("configurationName", ctString)}));
    object.addProperty(FunctionProperty("Save", saveInfo));
    // The final true marks the function as const, which is read back through getCallableInfo()
    // below.
    object.addProperty(
        FunctionProperty("GetCurrentConfiguration", FunctionInfo(ctString, {}, true)));
    std::string saved;
    // The lambda writes into saved by reference, so the procedure may be called only while that
    // string exists.
    object.setPropertyValue(
        "Save", Procedure([&saved](const BaseObjectPtr& name) { saved = name.toString(); }));
    object.setPropertyValue("GetCurrentConfiguration", Function([] { return "default"; }));

    object.getPropertyValue("Save").asPtr<IProcedure>()("setupA");
    EXPECT_EQ(saved, "setupA");
    EXPECT_EQ(object.getPropertyValue("GetCurrentConfiguration").asPtr<IFunction>()().toString(),
              "default");
    EXPECT_TRUE(object.getProperty("GetCurrentConfiguration").getCallableInfo().isConst());
    EXPECT_EQ(object.getProperty("Save").getPropertyType(), ptProcedure);
    // A callable property accepts no plain value; an integer cannot be converted to a procedure.
    EXPECT_EQ(object->setPropertyValue(String("Save"), Integer(1)), OPENDAQ_ERR_CONVERSIONFAILED);
    clearErrorInfo();
}

// Runs validators on their own, without a property around them. Evaluation is given no owner,
// which works because these expressions use value alone. The trailing blank in the first
// expression must not disturb the parser.
TEST(Validator, ExpressionsOverValue)
{
    struct Case
    {
        const char* expression;
        BaseObjectPtr value;
        bool accepted;
    };
    const Case cases[] = {
        {"value == 'Standalone' || value == 'QuorvaneDAQ' ", "QuorvaneDAQ", true},
        {"value == 'Standalone' || value == 'QuorvaneDAQ' ", "Other", false},
        {"value > 0 && value <= 10", 10, true},
        {"value > 0 && value <= 10", 0, false},
        {"!(value == \"x\")", "y", true},
        {"value != 3.5", 3.5, false},
        {"value == True", true, true},
    };
    for (const auto& c : cases) {
        const auto validator = Validator(c.expression);
        const ErrCode code = validator->validate(nullptr, c.value);
        EXPECT_EQ(OPENDAQ_SUCCEEDED(code), c.accepted)
            << c.expression << " / " << c.value.toString();
        clearErrorInfo();
    }
    // Syntax errors surface when the validator is built, not on the first write. The three cases
    // are a missing operand, an unclosed text and a name the language does not know.
    EXPECT_THROW(Validator("value == "), ParseFailedException);
    EXPECT_THROW(Validator("value == 'open"), ParseFailedException);
    EXPECT_THROW(Validator("other == 1"), ParseFailedException);
}

// Supplies properties whose coercers change, reject or fail on a value, used by the coercer tests
// below.
PropertyObjectPtr coercedObject()
{
    auto object = PropertyObject();
    // The coercer caps the value first and the validator judges the result. 25 becomes 10 and
    // passes, while -3 goes through the coercer unchanged and is then refused.
    object.addProperty(PropertyBuilder("Level", ctInt)
                           .setDefaultValue(5)
                           .setCoercer(Coercer("if(value > 10, 10, value)"))
                           .setValidator(Validator("value >= 0"))
                           .build());
    // The expression says val where others say value; both name the candidate. Writing 2.5 stores
    // 2.5 * 2 - 1 = 4.0.
    object.addProperty(PropertyBuilder("Scaled", ctFloat)
                           .setDefaultValue(1.0)
                           .setCoercer(Coercer("val * 2 - 1"))
                           .build());
    object.addProperty(PropertyBuilder("Label", ctString)
                           .setDefaultValue(String("a"))
                           .setCoercer(Coercer("if(value == '', 'none', value + '!')"))
                           .build());
    // Its result is a text, which an integer property cannot hold.
    object.addProperty(PropertyBuilder("Broken", ctInt)
                           .setDefaultValue(0)
                           .setCoercer(Coercer("if(value > 1, 'many', value)"))
                           .build());
    // Writing 4 stores 100 / 4 = 25, while 0 makes the division fail, so the write is refused and
    // the default 1 stays.
    object.addProperty(PropertyBuilder("Ratio", ctInt)
                           .setDefaultValue(1)
                           .setCoercer(Coercer("100 / value"))
                           .build());
    return object;
}

// Self points at itself, and A and B point at each other, so following them would never end. Both
// reads and writes must report an invalid state instead.
TEST(PropertyObject, ReferencesThatLeadBackToThemselvesAreRefused)
{
    auto object = PropertyObject();
    object.addProperty(ReferenceProperty("Self", "Self"));
    object.addProperty(ReferenceProperty("A", "B"));
    object.addProperty(ReferenceProperty("B", "A"));
    object.addProperty(IntProperty("Value", 1));
    object.addProperty(ReferenceProperty("First", "Second"));
    object.addProperty(ReferenceProperty("Second", "Value"));
    for (const char* name : {"Self", "A", "B"}) {
        IBaseObject* value = nullptr;
        EXPECT_EQ(object->getPropertyValue(String(name), &value), OPENDAQ_ERR_INVALIDSTATE) << name;
        EXPECT_EQ(object->setPropertyValue(String(name), Integer(2)), OPENDAQ_ERR_INVALIDSTATE)
            << name;
        clearErrorInfo();
    }
    // A chain that does end is followed through each link: First leads to Second, which leads to
    // Value, where the 5 is stored.
    object.setPropertyValue("First", 5);
    EXPECT_EQ(object.getPropertyValue("Value"), Integer(5));
}

// The text 12 shows the order of the steps: it is converted to the integer 12, then capped to 10.
// Writing 5 to Level is ignored because the coerced result equals the current value.
TEST(Coercer, RewritesWritesBeforeTheValidator)
{
    const WriteCase cases[] = {
        {"Level", Integer(7), OPENDAQ_SUCCESS, Integer(7)},
        {"Level", Integer(25), OPENDAQ_SUCCESS, Integer(10)},
        {"Level", String("12"), OPENDAQ_SUCCESS, Integer(10)},
        {"Level", Integer(-3), OPENDAQ_ERR_COERCE_FAILED, Integer(5)},
        {"Level", Integer(5), OPENDAQ_IGNORED, Integer(5)},
        {"Scaled", Floating(2.5), OPENDAQ_SUCCESS, Floating(4.0)},
        {"Label", String("x"), OPENDAQ_SUCCESS, String("x!")},
        {"Label", String(""), OPENDAQ_SUCCESS, String("none")},
        {"Broken", Integer(1), OPENDAQ_SUCCESS, Integer(1)},
        {"Broken", Integer(3), OPENDAQ_ERR_COERCE_FAILED, Integer(0)},
        {"Ratio", Integer(0), OPENDAQ_ERR_COERCE_FAILED, Integer(1)},
        {"Ratio", Integer(4), OPENDAQ_SUCCESS, Integer(25)},
    };
    for (const auto& c : cases) {
        auto object = coercedObject();
        const ErrCode code = object->setPropertyValue(String(c.name), c.value);
        clearErrorInfo();
        EXPECT_EQ(code, c.expectedCode) << c.name << " = " << c.value.toString();
        EXPECT_EQ(object.getPropertyValue(c.name), c.expectedValue)
            << c.name << " = " << c.value.toString();
    }
}

TEST(Coercer, ExpressionsAndParseErrors)
{
    struct Case
    {
        const char* expression;
        BaseObjectPtr value;
        BaseObjectPtr expected;
    };
    // The expected types matter as much as the numbers. Literals and arithmetic give floating
    // values, so 9 capped by the literal 5 yields 5.0, and -1 + 2 * 3 yields 5.0. A value passed
    // through untouched keeps its own type, as the integer 3 does.
    const Case cases[] = {
        {"if(value > 5, 5, value)", Integer(9), Floating(5.0)},
        {"if(value > 5, 5, value)", Integer(3), Integer(3)},
        {"-value + 2 * 3", Integer(1), Floating(5.0)},
        {"(value + 1) * 2", Floating(0.5), Floating(3.0)},
        {"if(value && True, 'on', 'off')", Boolean(false), String("off")},
    };
    for (const auto& c : cases) {
        const auto coercer = Coercer(c.expression);
        EXPECT_EQ(coercer.getEval(), c.expression);
        EXPECT_EQ(coercer.coerce(nullptr, c.value), c.expected) << c.expression;
    }
    // This one parses, since whether value can be multiplied by a text is known only during
    // evaluation. The next three already fail while being built.
    EXPECT_THROW(Coercer("value * 'x'").coerce(nullptr, Integer(1)), CoerceFailedException);
    EXPECT_THROW(Coercer("if(value > 1, 1)"), ParseFailedException);
    EXPECT_THROW(Coercer("value +"), ParseFailedException);
    EXPECT_THROW(Coercer("other"), ParseFailedException);
    // Nesting 100 deep must work, while 5000 levels must end in an ordinary parse error. Leading
    // minus signs are covered as well, since they nest in the same way without any parentheses.
    EXPECT_NO_THROW(Coercer(std::string(100, '(') + "value" + std::string(100, ')')));
    EXPECT_THROW(Coercer(std::string(5000, '(') + "value" + std::string(5000, ')')),
                 ParseFailedException);
    EXPECT_THROW(Coercer(std::string(5000, '-') + "value"), ParseFailedException);
    EXPECT_EQ(coercedObject().getProperty("Level").getCoercer().getEval(),
              "if(value > 10, 10, value)");
}

TEST(EvalValue, VisibleAndReadOnlyFollowSiblingValues)
{
    auto object = PropertyObject();
    object.addProperty(SelectionProperty("Mode", List<IBaseObject>({"Off", "Manual", "Auto"}), 0));
    // A dollar sign reads a sibling property of the same object, so Gain is visible only while
    // Mode holds index 1, Manual.
    object.addProperty(PropertyBuilder("Gain", ctFloat)
                           .setDefaultValue(1.0)
                           .setVisible(EvalValue("$Mode == 1"))
                           .build());
    object.addProperty(PropertyBuilder("Target", ctInt)
                           .setDefaultValue(0)
                           .setReadOnly(EvalValue("$Mode != 2"))
                           .build());
    object.addProperty(PropertyBuilder("Orphan", ctInt)
                           .setDefaultValue(0)
                           .setVisible(false)
                           .setVisible(EvalValue("$Missing == 1"))
                           .build());

    struct Case
    {
        Int mode;
        std::vector<std::string> visible;
        ErrCode targetWrite;
    };
    const Case cases[] = {
        {0, {"Mode", "Target"}, OPENDAQ_ERR_ACCESSDENIED},
        {1, {"Mode", "Gain", "Target"}, OPENDAQ_ERR_ACCESSDENIED},
        {2, {"Mode", "Target"}, OPENDAQ_SUCCESS},
    };
    // The counter grows with each attempt, so every write carries a new number and none is ignored
    // as unchanged. Modes 0 and 1 refuse 1 and 2, and mode 2 stores 3. The check after the loop
    // therefore needs the last row to be one that succeeds.
    Int written = 0;
    for (const auto& c : cases) {
        object.setPropertyValue("Mode", c.mode);
        std::vector<std::string> names;
        for (const auto& property : object.getVisibleProperties())
            names.push_back(property.getName().toStdString());
        EXPECT_EQ(names, c.visible) << "Mode " << c.mode;
        const ErrCode code = object->setPropertyValue(String("Target"), Integer(++written));
        clearErrorInfo();
        EXPECT_EQ(code, c.targetWrite) << "Mode " << c.mode;
    }
    EXPECT_EQ(object.getPropertyValue("Target"), Integer(written));
    EXPECT_EQ(object.getProperty("Gain").getVisibleEval().getEval(), "$Mode == 1");
    EXPECT_EQ(object.getAllProperties().getCount(), 4u);
    // A protected write ignores a computed read-only flag, as it does a fixed one.
    object.setPropertyValue("Mode", 0);
    EXPECT_EQ(object->setProtectedPropertyValue(String("Target"), Integer(9)), OPENDAQ_SUCCESS);
}

TEST(EvalValue, SiblingsInValidatorsCoercersAndPaths)
{
    auto object = PropertyObject();
    auto limits = PropertyObject();
    limits.addProperty(IntProperty("Max", 8));
    object.addProperty(ObjectProperty("Limits", limits));
    // The path after the dollar sign may reach into a nested object. With Max at 8, writing 20 to
    // Level stores 8.
    object.addProperty(PropertyBuilder("Level", ctInt)
                           .setDefaultValue(0)
                           .setCoercer(Coercer("if(value > $Limits.Max, $Limits.Max, value)"))
                           .build());
    // The limit is the current value of Level, so after the write above 9 is refused and 8 is
    // accepted.
    object.addProperty(PropertyBuilder("Floor", ctInt)
                           .setDefaultValue(0)
                           .setValidator(Validator("value <= $Level"))
                           .build());

    EXPECT_EQ(object->setPropertyValue(String("Level"), Integer(20)), OPENDAQ_SUCCESS);
    EXPECT_EQ(object.getPropertyValue("Level"), Integer(8));
    EXPECT_EQ(object->setPropertyValue(String("Floor"), Integer(9)), OPENDAQ_ERR_COERCE_FAILED);
    clearErrorInfo();
    EXPECT_EQ(object->setPropertyValue(String("Floor"), Integer(8)), OPENDAQ_SUCCESS);
    EXPECT_EQ(EvalValue("$Level * 2").evaluate(object), Floating(16.0));
    // An unknown sibling or a null owner is found out only at evaluation, as the parser has no
    // object to check names against. A dollar sign with no name after it is a syntax error.
    EXPECT_THROW(EvalValue("$Nothing").evaluate(object), CoerceFailedException);
    EXPECT_THROW(EvalValue("$Level").evaluate(nullptr), CoerceFailedException);
    EXPECT_THROW(EvalValue("$ == 1"), ParseFailedException);
}

} // namespace
