#pragma once

// The layer over small SDK trees, through the real libcopendaq.so: every test counts the SDK's
// live objects before and after, so a reference kept or released twice shows.

#include "quorvanem/opendaq/values.h"
#include "quorvanem/opendaq/wrappers.h"
#include "test_tree.h"

#include <copendaq.h>
#include <coretypes/coretypes.h>
#include <gtest/gtest.h>
#include <string>

namespace opendaq::testing {

// References held by others: the count minus the one the probe adds.
inline int referenceCount(void* handle)
{
    const int count = daqBaseObject_addRef(handle);
    daqBaseObject_releaseRef(handle);
    return count - 1;
}

// A new reference to the SDK object behind a smart pointer, in the C form.
template <typename Ptr>
void* newReference(const Ptr& object)
{
    return object.addRefAndReturn();
}

class TreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_objectsBefore = testTree_objectCount();
        root = testTree_create();
        runtime = OpenDaq::initialize();
    }
    void TearDown() override
    {
        testTree_destroy(root);
        // Error texts the failing calls left on the thread are no concern of these tests.
        testTree_takeErrorMessage();
        EXPECT_EQ(testTree_objectCount(), m_objectsBefore) << "SDK objects left alive";
    }

    // A component of the tree by its id relative to the root, as a new reference.
    void* find(const char* id) const
    {
        daqString* key = nullptr;
        daqString_createString(&key, id);
        daqComponent* found = nullptr;
        daqComponent_findComponent(reinterpret_cast<daqComponent*>(root), key, &found);
        daqBaseObject_releaseRef(key);
        return found;
    }

    template <typename T>
    std::shared_ptr<T> wrap(const char* id) const
    {
        return fromHandle<T>(find(id), runtime);
    }

    daqDevice* root = nullptr;
    OpenDaqPtr runtime;

private:
    std::size_t m_objectsBefore = 0;
};

} // namespace opendaq::testing
