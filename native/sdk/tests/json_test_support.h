#pragma once

#include <coretypes/coretypes.h>
#include <coretypes/exceptions.h>
#include <cstdlib>
#include <fstream>
#include <opendaq/component.h>
#include <sstream>
#include <string>

namespace daq::testing {

// A type manager that knows the enumeration "Mode" (Idle, Run, Fault) and the structure
// "Point" (X, Y, Label).
inline TypeManagerPtr managerWithTypes()
{
    auto manager = TypeManager();
    manager.addType(EnumerationType("Mode", List<IString>({"Idle", "Run", "Fault"}), 1));
    manager.addType(StructType(
        "Point", List<IString>({"X", "Y", "Label"}), List<IBaseObject>({0.0, 0.0, "origin"}),
        List<IType>({SimpleType(ctFloat), SimpleType(ctFloat), SimpleType(ctString)})));
    return manager;
}

// A golden text of tests/data/json; empty when the data folder is not set or the file is missing.
inline std::string readGolden(const std::string& name)
{
    const char* folder = std::getenv("QUORVANEM_TEST_DATA");
    if (!folder)
        return {};
    std::ifstream file(std::string(folder) + "/json/" + name);
    std::stringstream text;
    text << file.rdbuf();
    std::string content = text.str();
    // Golden files end in a newline for editors; the serializer writes none.
    if (!content.empty() && content.back() == '\n')
        content.pop_back();
    return content;
}

// The component at a relative id, as Ptr; NotFound when nothing is there.
template <class Ptr>
Ptr findAs(const ComponentPtr& from, const char* id)
{
    const auto found = from.findComponent(id);
    if (!found.assigned())
        throw NotFoundException(std::string("nothing at ") + id);
    return found.asPtr<typename Ptr::InterfaceType>();
}

} // namespace daq::testing
