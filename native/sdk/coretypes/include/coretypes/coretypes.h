#pragma once

#include <coretypes/dict_ptr.h>
#include <coretypes/error_info.h>
#include <coretypes/exceptions.h>
#include <coretypes/function_ptr.h>
#include <coretypes/implementation.h>
#include <coretypes/list_ptr.h>
#include <coretypes/measurement_ptrs.h>
#include <coretypes/objectptr.h>
#include <coretypes/type_ptrs.h>
#include <coretypes/value_ptrs.h>
