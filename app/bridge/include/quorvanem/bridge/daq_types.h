#pragma once

// The typed values the app shows, edits and writes back for device properties.
// Every model is immutable and held as a DaqTypePtr; a changed value is a new
// model from copyWith. Each has the typed JSON form of the device's serialiser
// (toMap) and a display text (toString).

#include "quorvanem/common/meta_type.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <quorvanem/common/json.h>
#include <quorvanem/common/ordered_collections.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bridge {

// A reader met a kind it does not build, or a selection of a kind no text
// form knows (then without message).
class DaqUnimplementedError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// "Invalid type for arguments: ..." of a callable description.
class DaqTypeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Index = position. JSON writes the index, except ctUndefined, written 65535.
enum class CoreType
{
    ctBool,
    ctInt,
    ctFloat,
    ctString,
    ctList,
    ctDict,
    ctRatio,
    ctProc,
    ctObject,
    ctBinaryData,
    ctFunc,
    ctComplexNumber,
    ctStruct,
    ctEnumeration,
    ctUndefined,
};

std::string_view coreTypeName(CoreType type);
// "CoreType." and the name.
std::string coreTypeText(CoreType type);
// 65535 and 14 read as ctUndefined; above 14: std::out_of_range.
CoreType coreTypeFromNumber(std::int64_t number);
std::int64_t coreTypeNumber(CoreType type);

enum class DaqKind
{
    boolean,
    integer,
    floating,
    string,
    ratio,
    complexNumber,
    range,
    enumeration,
    list,
    dictionary,
    structure,
    argumentInfo,
    callableInfo,
    function,
    procedure,
    functionBlockType,
    propertyObject,
};

struct DaqUnit
{
    QString symbol;

    // "symbol", empty when absent; "name" and "quantity" must be texts when present.
    static DaqUnit fromMap(const common::Json& object);
    friend bool operator==(const DaqUnit&, const DaqUnit&) = default;
};

class DaqType;
using DaqTypePtr = std::shared_ptr<const DaqType>;

class DaqType
{
public:
    virtual ~DaqType() = default;
    virtual DaqKind kind() const = 0;
    virtual common::Json toMap() const = 0;
    virtual std::string toString() const = 0;
    // The unit of a number, text or ratio; none for every other kind.
    virtual const std::optional<DaqUnit>& unit() const;
    // Identity, unless a kind compares by value.
    virtual bool equals(const DaqType& other) const;
    virtual std::size_t hash() const;

    friend bool operator==(const DaqType& a, const DaqType& b) { return a.equals(b); }

protected:
    DaqType() = default;
    DaqType(const DaqType&) = default;
    DaqType& operator=(const DaqType&) = default;
};

// Null for a null pointer on either side; equals() otherwise.
bool sameValue(const DaqTypePtr& a, const DaqTypePtr& b);

// The model kind named by "__type"; DaqUnimplementedError "Map extension
// asDaqType() => <value> is not supported" for anything else.
DaqKind asDaqType(const common::Json& object);
// The kind of four interface ids (braces and case ignored); none otherwise.
std::optional<DaqKind> daqTypeForIntfId(const std::optional<QString>& intfId);

// Interface ids as the app writes them.
inline constexpr std::string_view integerIntfId = "{B5C52F78-45F9-5C54-9BC1-CA65A46472CB}";
inline constexpr std::string_view floatIntfId = "{D1E14646-B7B0-5D3D-9553-BE6F1CD4F0D8}";
inline constexpr std::string_view stringIntfId = "{D2ED1120-F7FF-556F-A98D-3F3EDF1A3874}";
inline constexpr std::string_view booleanIntfId = "{9F20E31A-D0FB-5679-A188-4942B3FED6E2}";

// A "Dict" object's "values" as a plain map from each "key" to its "value".
common::OrderedJsonMap<common::Json> ctDictToMap(const common::Json& object);

class DaqBoolean final : public DaqType
{
public:
    explicit DaqBoolean(bool value) : m_value(value) {}
    static std::shared_ptr<const DaqBoolean> make(bool value);

    bool value() const { return m_value; }
    DaqKind kind() const override { return DaqKind::boolean; }
    common::Json toMap() const override;
    std::string toString() const override;
    bool equals(const DaqType& other) const override;
    std::size_t hash() const override;

private:
    bool m_value;
};

// A scalar with an optional selection (a DaqList or DaqDictionary) and unit.
class DaqScalar : public DaqType
{
public:
    const DaqTypePtr& selectionValues() const { return m_selectionValues; }
    const std::optional<DaqUnit>& unit() const override { return m_unit; }

protected:
    DaqScalar(DaqTypePtr selectionValues, std::optional<DaqUnit> unit)
        : m_selectionValues(std::move(selectionValues)), m_unit(std::move(unit))
    {}
    std::string symbol() const;

    DaqTypePtr m_selectionValues;
    std::optional<DaqUnit> m_unit;
};

class DaqInteger final : public DaqScalar
{
public:
    explicit DaqInteger(std::int64_t value, DaqTypePtr selectionValues = {},
                        std::optional<DaqUnit> unit = {})
        : DaqScalar(std::move(selectionValues), std::move(unit)), m_value(value)
    {}
    // The value; the selection from its JSON text (none when empty); the unit
    // from its object when given.
    static std::shared_ptr<const DaqInteger> from(std::int64_t value,
                                                  const std::optional<QString>& selection,
                                                  const std::optional<common::Json>& unit = {});

    std::int64_t value() const { return m_value; }
    std::shared_ptr<const DaqInteger> copyWith(std::int64_t value) const;
    // The value, or the number that the selection shows for it.
    double toDouble() const;
    DaqKind kind() const override { return DaqKind::integer; }
    common::Json toMap() const override;
    std::string toString() const override;
    bool equals(const DaqType& other) const override;
    std::size_t hash() const override;

private:
    // The selection's text for the value; nothing for an empty dictionary.
    std::optional<std::string> shownValue() const;
    std::int64_t m_value;
};

class DaqFloat final : public DaqScalar
{
public:
    explicit DaqFloat(double value, std::optional<DaqUnit> unit = {},
                      DaqTypePtr selectionValues = {})
        : DaqScalar(std::move(selectionValues), std::move(unit)), m_value(value)
    {}
    static std::shared_ptr<const DaqFloat> fromMap(const std::optional<QString>& selection,
                                                   const std::optional<common::Json>& unit,
                                                   double value);

    double value() const { return m_value; }
    // Nothing keeps the old value.
    std::shared_ptr<const DaqFloat> copyWith(std::optional<double> value) const;
    DaqKind kind() const override { return DaqKind::floating; }
    common::Json toMap() const override;
    std::string toString() const override;
    bool equals(const DaqType& other) const override;
    std::size_t hash() const override;

private:
    double m_value;
};

class DaqString final : public DaqScalar
{
public:
    explicit DaqString(QString value, std::optional<DaqUnit> unit = {},
                       DaqTypePtr selectionValues = {})
        : DaqScalar(std::move(selectionValues), std::move(unit)), m_value(std::move(value))
    {}
    static std::shared_ptr<const DaqString> fromMap(const QString& value,
                                                    const std::optional<QString>& selection,
                                                    const std::optional<common::Json>& unit);

    const QString& value() const { return m_value; }
    std::shared_ptr<const DaqString> copyWith(QString value) const;
    DaqKind kind() const override { return DaqKind::string; }
    common::Json toMap() const override;
    std::string toString() const override;
    bool equals(const DaqType& other) const override;
    std::size_t hash() const override;

private:
    QString m_value;
};

// An integer or float number, as read.
using DaqNumber = common::Json;

class DaqRatio final : public DaqType
{
public:
    DaqRatio(DaqNumber num, DaqNumber den, std::optional<DaqUnit> unit = {});
    static std::shared_ptr<const DaqRatio> fromMap(const common::Json& object,
                                                   const std::optional<common::Json>& unit = {});

    const DaqNumber& num() const { return m_num; }
    const DaqNumber& den() const { return m_den; }
    const std::optional<DaqUnit>& unit() const override { return m_unit; }
    std::shared_ptr<const DaqRatio> copyWith(DaqNumber num, DaqNumber den) const;
    DaqKind kind() const override { return DaqKind::ratio; }
    common::Json toMap() const override;
    std::string toString() const override;

private:
    DaqNumber m_num;
    DaqNumber m_den;
    std::optional<DaqUnit> m_unit;
};

class DaqComplexNumber final : public DaqType
{
public:
    DaqComplexNumber(double real, double imaginary) : m_real(real), m_imaginary(imaginary) {}
    // Both parts must be JSON floats.
    static std::shared_ptr<const DaqComplexNumber> fromMap(const common::Json& object);

    double real() const { return m_real; }
    double imaginary() const { return m_imaginary; }
    DaqKind kind() const override { return DaqKind::complexNumber; }
    common::Json toMap() const override;
    std::string toString() const override;

private:
    double m_real;
    double m_imaginary;
};

class DaqRange final : public DaqType
{
public:
    DaqRange(DaqNumber low, DaqNumber high);
    static std::shared_ptr<const DaqRange> fromMap(const common::Json& object);

    const DaqNumber& low() const { return m_low; }
    const DaqNumber& high() const { return m_high; }
    DaqKind kind() const override { return DaqKind::range; }
    common::Json toMap() const override;
    std::string toString() const override;

private:
    DaqNumber m_low;
    DaqNumber m_high;
};

class DaqEnumeration final : public DaqType
{
public:
    using Enumerators = common::OrderedJsonMap<common::Json>;

    DaqEnumeration(Enumerators enumerators, QString value, QString typeName)
        : m_enumerators(std::move(enumerators)), m_value(std::move(value)),
          m_typeName(std::move(typeName))
    {}
    // The enumerators come from the selection's "enumerators" object; none
    // when the selection is empty.
    static std::shared_ptr<const DaqEnumeration> fromMap(const common::Json& object,
                                                         const common::Json& selection);

    const Enumerators& enumerators() const { return m_enumerators; }
    const QString& value() const { return m_value; }
    const QString& typeName() const { return m_typeName; }
    std::shared_ptr<const DaqEnumeration> copyWith(std::optional<QString> value) const;
    DaqKind kind() const override { return DaqKind::enumeration; }
    common::Json toMap() const override;
    std::string toString() const override;

private:
    Enumerators m_enumerators;
    QString m_value;
    QString m_typeName;
};

class DaqList final : public DaqType
{
public:
    explicit DaqList(std::vector<DaqTypePtr> items, std::optional<QString> itemIntfId = {})
        : m_items(std::move(items)), m_itemIntfId(std::move(itemIntfId))
    {}
    // "values" as an array, or as the JSON text of an array or of a list object.
    static std::shared_ptr<const DaqList> fromMap(const common::Json& object);
    // One item per element by its kind; null and nested arrays are skipped.
    static std::shared_ptr<const DaqList> fromList(const common::Json& array,
                                                   std::optional<QString> itemIntfId = {});

    const std::vector<DaqTypePtr>& items() const { return m_items; }
    const std::optional<QString>& itemIntfId() const { return m_itemIntfId; }
    // By the interface id, else by the first item; none for an empty list.
    std::optional<DaqKind> elementType() const;
    // {"__type":"List", "itemIntfID" when set, "values"}.
    common::Json toSerializedMap() const;
    DaqKind kind() const override { return DaqKind::list; }
    common::Json toMap() const override;
    std::string toString() const override;
    // In order, item by item.
    bool equals(const DaqType& other) const override;
    std::size_t hash() const override;

private:
    std::vector<DaqTypePtr> m_items;
    std::optional<QString> m_itemIntfId;
};

class DaqDictionary final : public DaqType
{
public:
    using Entries = common::OrderedJsonMap<DaqTypePtr>;

    explicit DaqDictionary(Entries entries, std::optional<QString> keyIntfId = {},
                           std::optional<QString> valueIntfId = {})
        : m_entries(std::move(entries)), m_keyIntfId(std::move(keyIntfId)),
          m_valueIntfId(std::move(valueIntfId))
    {}
    static std::shared_ptr<const DaqDictionary> fromMap(const common::Json& object);

    const Entries& entries() const { return m_entries; }
    // The value under a raw key; null when there is none.
    DaqTypePtr find(const common::Json& key) const;
    DaqTypePtr find(const QString& key) const;
    const std::optional<QString>& keyIntfId() const { return m_keyIntfId; }
    const std::optional<QString>& valueIntfId() const { return m_valueIntfId; }
    common::Json toSerializedMap() const;
    DaqKind kind() const override { return DaqKind::dictionary; }
    common::Json toMap() const override;
    std::string toString() const override;

private:
    Entries m_entries;
    std::optional<QString> m_keyIntfId;
    std::optional<QString> m_valueIntfId;
};

class DaqStruct final : public DaqType
{
public:
    using Values = common::OrderedMap<std::string, common::Json>;

    // `fields` is a DaqDictionary or a DaqList.
    DaqStruct(QString type, std::optional<QString> typeName, DaqTypePtr fields, Values values)
        : m_type(std::move(type)), m_typeName(std::move(typeName)), m_fields(std::move(fields)),
          m_values(std::move(values))
    {}
    static std::shared_ptr<const DaqStruct> fromMap(const common::Json& object);

    const QString& type() const { return m_type; }
    const std::optional<QString>& typeName() const { return m_typeName; }
    const DaqTypePtr& fields() const { return m_fields; }
    const Values& values() const { return m_values; }
    std::shared_ptr<const DaqStruct> copyWith(std::optional<DaqTypePtr> fields,
                                              std::optional<Values> values) const;
    DaqKind kind() const override { return DaqKind::structure; }
    common::Json toMap() const override;
    std::string toString() const override;

private:
    QString m_type;
    std::optional<QString> m_typeName;
    DaqTypePtr m_fields;
    Values m_values;
};

class DaqArgumentInfo final : public DaqType
{
public:
    DaqArgumentInfo(QString name, CoreType type) : m_name(std::move(name)), m_type(type) {}
    static std::shared_ptr<const DaqArgumentInfo> fromMap(const common::Json& object);

    const QString& name() const { return m_name; }
    CoreType type() const { return m_type; }
    DaqKind kind() const override { return DaqKind::argumentInfo; }
    common::Json toMap() const override;
    std::string toString() const override;

private:
    QString m_name;
    CoreType m_type;
};

class DaqCallableInfo final : public DaqType
{
public:
    DaqCallableInfo(std::vector<std::shared_ptr<const DaqArgumentInfo>> arguments,
                    CoreType returnType, bool isConst)
        : m_arguments(std::move(arguments)), m_returnType(returnType), m_isConst(isConst)
    {}
    static std::shared_ptr<const DaqCallableInfo> fromMap(const common::Json& object);

    const std::vector<std::shared_ptr<const DaqArgumentInfo>>& arguments() const
    {
        return m_arguments;
    }
    CoreType returnType() const { return m_returnType; }
    bool isConst() const { return m_isConst; }
    DaqKind kind() const override { return DaqKind::callableInfo; }
    common::Json toMap() const override;
    std::string toString() const override;

private:
    std::vector<std::shared_ptr<const DaqArgumentInfo>> m_arguments;
    CoreType m_returnType;
    bool m_isConst;
};

// A function or procedure property: its callable description.
class DaqCallable : public DaqType
{
public:
    const std::shared_ptr<const DaqCallableInfo>& callableInfo() const { return m_callableInfo; }
    // {"__type": "Function" or "Procedure", "callableInfo"}.
    common::Json toMap() const override;
    std::string toString() const override;

protected:
    explicit DaqCallable(std::shared_ptr<const DaqCallableInfo> info)
        : m_callableInfo(std::move(info))
    {}

private:
    std::shared_ptr<const DaqCallableInfo> m_callableInfo;
};

class DaqFunction final : public DaqCallable
{
public:
    explicit DaqFunction(std::shared_ptr<const DaqCallableInfo> info) : DaqCallable(std::move(info))
    {}
    static std::shared_ptr<const DaqFunction> fromMap(const common::Json& object);
    DaqKind kind() const override { return DaqKind::function; }
};

class DaqProcedure final : public DaqCallable
{
public:
    explicit DaqProcedure(std::shared_ptr<const DaqCallableInfo> info)
        : DaqCallable(std::move(info))
    {}
    static std::shared_ptr<const DaqProcedure> fromMap(const common::Json& object);
    DaqKind kind() const override { return DaqKind::procedure; }
};

class DaqFunctionBlockType final : public DaqType
{
public:
    DaqFunctionBlockType(QString id, QString name, QString description)
        : m_id(std::move(id)), m_name(std::move(name)), m_description(std::move(description))
    {}

    const QString& id() const { return m_id; }
    const QString& name() const { return m_name; }
    const QString& description() const { return m_description; }
    DaqKind kind() const override { return DaqKind::functionBlockType; }
    // {"__type":"FunctionBlockType","id","name","description"}.
    common::Json toMap() const override;
    // The name.
    std::string toString() const override;

private:
    QString m_id;
    QString m_name;
    QString m_description;
};

class DaqPropertyObject final : public DaqType
{
public:
    DaqKind kind() const override { return DaqKind::propertyObject; }
    // {"__type":"PropertyObject"}.
    common::Json toMap() const override;
    std::string toString() const override;
};

using DaqFunctionBlockTypeList = QList<std::shared_ptr<const DaqFunctionBlockType>>;

// A model of a kind, or null when it is another one.
template <typename T>
std::shared_ptr<const T> daqCast(const DaqTypePtr& value)
{
    return std::dynamic_pointer_cast<const T>(value);
}

} // namespace bridge

QUORVANEM_DECLARE_METATYPE(bridge::DaqFunctionBlockTypeList)
template <>
struct std::hash<bridge::DaqType>
{
    std::size_t operator()(const bridge::DaqType& value) const noexcept { return value.hash(); }
};
