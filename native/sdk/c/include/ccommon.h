/*
 * Shared vocabulary of the C bindings: scalar types, the interface id, the enumerations whose
 * numbers cross the interface, and the opaque object types.
 *
 * Every object is reference counted. An object written into an out parameter is a new reference
 * that the caller gives back once with daqBaseObject_releaseRef; objects passed as arguments are
 * borrowed for the call. Every function except daqBaseObject_addRef/releaseRef returns a
 * daqErrCode: bit 31 set means failure, and the calling thread keeps the failure's message.
 * A handle may be any interface view of an object: each function finds the interface it needs
 * and fails with DAQ_ERR_NOINTERFACE (0x80004002) when the object has none.
 */
#pragma once

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define DAQ_C_API __declspec(dllexport)
#else
#define DAQ_C_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t daqErrCode;
typedef uint8_t daqBool;
typedef int64_t daqInt;
typedef uint64_t daqUInt;
typedef double daqFloat;
typedef char* daqCharPtr;
typedef const char* daqConstCharPtr;
typedef size_t daqSizeT;
typedef uint32_t daqEnumType;

/* Result codes. Bit 31 clear: success, of which these carry a meaning of their own. */
#define DAQ_SUCCESS 0x00000000u
#define DAQ_LOWER 0x00000002u
#define DAQ_EQUAL 0x00000003u
#define DAQ_GREATER 0x00000004u
#define DAQ_NO_MORE_ITEMS 0x00000005u
/* Nothing to do: the value was already set, or the call has no object to act on. */
#define DAQ_IGNORED 0x00000006u
/* A lookup that found nothing; its out parameter is null. */
#define DAQ_NOTFOUND 0x00000007u

/* Failures (bit 31 set). */
#define DAQ_ERR_NOMEMORY 0x80000000u
#define DAQ_ERR_INVALIDPARAMETER 0x80000001u
#define DAQ_ERR_SIZETOOSMALL 0x80000003u
#define DAQ_ERR_CONVERSIONFAILED 0x80000004u
#define DAQ_ERR_OUTOFRANGE 0x80000005u
#define DAQ_ERR_NOTFOUND 0x80000006u
#define DAQ_ERR_ALREADYEXISTS 0x8000000Au
#define DAQ_ERR_NOTASSIGNED 0x8000000Bu
#define DAQ_ERR_CALLFAILED 0x8000000Cu
#define DAQ_ERR_PARSEFAILED 0x8000000Du
#define DAQ_ERR_INVALIDVALUE 0x8000000Eu
#define DAQ_ERR_RESOLVEFAILED 0x80000010u
#define DAQ_ERR_INVALIDTYPE 0x80000011u
#define DAQ_ERR_ACCESSDENIED 0x80000012u
#define DAQ_ERR_NOTENABLED 0x80000013u
#define DAQ_ERR_GENERALERROR 0x80000014u
#define DAQ_ERR_CALCFAILED 0x80000015u
#define DAQ_ERR_NOTIMPLEMENTED 0x80000016u
#define DAQ_ERR_FROZEN 0x80000017u
#define DAQ_ERR_NOT_SERIALIZABLE 0x80000018u
#define DAQ_ERR_FACTORY_NOT_REGISTERED 0x80000020u
#define DAQ_ERR_DESERIALIZE_PARSE_ERROR 0x80000021u
#define DAQ_ERR_DESERIALIZE_UNKNOWN_TYPE 0x80000022u
#define DAQ_ERR_DESERIALIZE_NO_TYPE 0x80000023u
#define DAQ_ERR_INVALIDPROPERTY 0x80000024u
#define DAQ_ERR_DUPLICATEITEM 0x80000025u
#define DAQ_ERR_ARGUMENT_NULL 0x80000026u
#define DAQ_ERR_INVALID_OPERATION 0x80000027u
#define DAQ_ERR_UNINITIALIZED 0x80000028u
#define DAQ_ERR_INVALIDSTATE 0x80000029u
#define DAQ_ERR_VALIDATE_FAILED 0x80000030u
#define DAQ_ERR_NOT_UPDATABLE 0x80000031u
#define DAQ_ERR_NO_COMPATIBLE_VERSION 0x80000032u
#define DAQ_ERR_LOCKED 0x80000033u
#define DAQ_ERR_SIZETOOLARGE 0x80000034u
#define DAQ_ERR_BUFFERFULL 0x80000035u
#define DAQ_ERR_CREATE_FAILED 0x80000036u
#define DAQ_ERR_EMPTY_SCALING_TABLE 0x80000037u
#define DAQ_ERR_EMPTY_RANGE 0x80000038u
#define DAQ_ERR_DISCOVERY_FAILED 0x80000039u
#define DAQ_ERR_COERCE_FAILED 0x80000040u
#define DAQ_ERR_NOT_SUPPORTED 0x80000041u
#define DAQ_ERR_LIST_NOT_HOMOGENEOUS 0x80000042u
#define DAQ_ERR_NOT_FROZEN 0x80000043u
#define DAQ_ERR_NO_DATA 0x80000050u
#define DAQ_ERR_INVALID_ARGUMENT 0x80000051u
#define DAQ_ERR_DEVICE_LOCKED 0x80000052u
#define DAQ_ERR_NOINTERFACE 0x80004002u

#define DAQ_FAILED(code) (((code)&0x80000000u) != 0u)
#define DAQ_SUCCEEDED(code) (((code)&0x80000000u) == 0u)

/* An interface id, passed by value. */
typedef struct daqIntfID
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint64_t Data4;
} daqIntfID;

typedef enum daqCoreType
{
    daqCtBool = 0,
    daqCtInt = 1,
    daqCtFloat = 2,
    daqCtString = 3,
    daqCtList = 4,
    daqCtDict = 5,
    daqCtRatio = 6,
    daqCtProc = 7,
    daqCtObject = 8,
    daqCtBinaryData = 9,
    daqCtFunc = 10,
    daqCtComplexNumber = 11,
    daqCtStruct = 12,
    daqCtEnumeration = 13,
    daqCtUndefined = 0xFFFF
} daqCoreType;

typedef enum daqCoreEventId
{
    daqCoreEventIdPropertyValueChanged = 0,
    daqCoreEventIdPropertyObjectUpdateEnd = 10,
    daqCoreEventIdPropertyAdded = 20,
    daqCoreEventIdPropertyRemoved = 30,
    daqCoreEventIdComponentAdded = 40,
    daqCoreEventIdComponentRemoved = 50,
    daqCoreEventIdSignalConnected = 60,
    daqCoreEventIdSignalDisconnected = 70,
    daqCoreEventIdDataDescriptorChanged = 80,
    daqCoreEventIdComponentUpdateEnd = 90,
    daqCoreEventIdAttributeChanged = 100,
    daqCoreEventIdTagsChanged = 110,
    daqCoreEventIdStatusChanged = 120,
    daqCoreEventIdTypeAdded = 130,
    daqCoreEventIdTypeRemoved = 140,
    daqCoreEventIdDeviceDomainChanged = 150,
    daqCoreEventIdDeviceLockStateChanged = 160,
    daqCoreEventIdConnectionStatusChanged = 170,
    daqCoreEventIdDeviceOperationModeChanged = 180,
    daqCoreEventIdPropertyOrderChanged = 190
} daqCoreEventId;

typedef enum daqPropertyType
{
    daqPropertyTypeBool = 0,
    daqPropertyTypeInt = 1,
    daqPropertyTypeFloat = 2,
    daqPropertyTypeString = 3,
    daqPropertyTypeList = 4,
    daqPropertyTypeDict = 5,
    daqPropertyTypeRatio = 6,
    daqPropertyTypeProcedure = 7,
    daqPropertyTypeObject = 8,
    daqPropertyTypeFunction = 10,
    daqPropertyTypeStruct = 12,
    daqPropertyTypeEnumeration = 13,
    daqPropertyTypeReference = 0x1000,
    daqPropertyTypeIndexSelection = 0x1001,
    daqPropertyTypeSelection = 0x1002,
    daqPropertyTypeSparseSelection = 0x1003,
    daqPropertyTypeUndefined = 0xFFFF
} daqPropertyType;

typedef enum daqPropertyEventType
{
    daqPropertyEventTypeEventTypeUpdate = 0,
    daqPropertyEventTypeEventTypeClear = 1,
    daqPropertyEventTypeEventTypeRead = 2
} daqPropertyEventType;

typedef enum daqOperationModeType
{
    daqOperationModeTypeUnknown = 0,
    daqOperationModeTypeIdle = 1,
    daqOperationModeTypeOperation = 2,
    daqOperationModeTypeSafeOperation = 3
} daqOperationModeType;

typedef void daqBaseObject;

typedef struct daqString daqString;
typedef struct daqBoolean daqBoolean;
typedef struct daqInteger daqInteger;
typedef struct daqFloatObject daqFloatObject;
typedef struct daqRatio daqRatio;
typedef struct daqComplexNumber daqComplexNumber;
typedef struct daqNumber daqNumber;
typedef struct daqCoreTypeObject daqCoreTypeObject;
typedef struct daqList daqList;
typedef struct daqDict daqDict;
typedef struct daqEnumeration daqEnumeration;
typedef struct daqEnumerationType daqEnumerationType;
typedef struct daqType daqType;
typedef struct daqEvent daqEvent;
typedef struct daqEventHandler daqEventHandler;
typedef struct daqEventArgs daqEventArgs;
typedef struct daqCoreEventArgs daqCoreEventArgs;
typedef struct daqPropertyValueEventArgs daqPropertyValueEventArgs;
typedef struct daqSerializer daqSerializer;
typedef struct daqSerializable daqSerializable;
typedef struct daqPropertyObject daqPropertyObject;
typedef struct daqProperty daqProperty;
typedef struct daqUnit daqUnit;
typedef struct daqCallableInfo daqCallableInfo;
typedef struct daqArgumentInfo daqArgumentInfo;
typedef struct daqFunction daqFunction;
typedef struct daqProcedure daqProcedure;
typedef struct daqComponent daqComponent;
typedef struct daqContext daqContext;
typedef struct daqComponentStatusContainer daqComponentStatusContainer;
typedef struct daqTags daqTags;
typedef struct daqFolder daqFolder;
typedef struct daqDevice daqDevice;
typedef struct daqDeviceInfo daqDeviceInfo;
typedef struct daqSyncComponent daqSyncComponent;
typedef struct daqSearchFilter daqSearchFilter;
typedef struct daqFunctionBlock daqFunctionBlock;
typedef struct daqInputPort daqInputPort;
typedef struct daqSignal daqSignal;
typedef struct daqDataDescriptor daqDataDescriptor;
typedef struct daqInstance daqInstance;

/* An event callback: the sender and the arguments each carry a reference the callee releases. */
typedef void (*daqEventCall)(daqBaseObject* sender, daqBaseObject* eventArgs);

#ifdef __cplusplus
}
#endif
