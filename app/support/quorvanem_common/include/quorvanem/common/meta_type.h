#pragma once

// Q_DECLARE_METATYPE defines the type's registration inline, so every file that includes the
// declaration instantiates the type's whole meta-type interface (copy, compare, stream and
// container conversions), used or not: a tenth of a second of compile time per type and file.
// QUORVANEM_DECLARE_METATYPE declares the same registration in the header and
// QUORVANEM_DEFINE_METATYPE defines it once, in a source of the library that owns the type.
// Registered names and ids are the same as with Q_DECLARE_METATYPE.

#include <QByteArrayView>
#include <QMetaType>

#define QUORVANEM_DECLARE_METATYPE(TYPE)                                                           \
    QT_BEGIN_NAMESPACE                                                                             \
    template <>                                                                                    \
    struct QMetaTypeId<TYPE>                                                                       \
    {                                                                                              \
        enum                                                                                       \
        {                                                                                          \
            Defined = 1                                                                            \
        };                                                                                         \
        static int qt_metatype_id();                                                               \
    };                                                                                             \
    QT_END_NAMESPACE

#define QUORVANEM_DEFINE_METATYPE(TYPE)                                                            \
    int QT_PREPEND_NAMESPACE(QMetaTypeId)<TYPE>::qt_metatype_id()                                  \
    {                                                                                              \
        Q_CONSTINIT static QBasicAtomicInt registered = Q_BASIC_ATOMIC_INITIALIZER(0);             \
        if (const int id = registered.loadAcquire())                                               \
            return id;                                                                             \
        /* Registered under the name the type is written with here, as the Qt macro does;          \
           the normalized form takes the quicker way. */                                           \
        constexpr auto normalized = QtPrivate::typenameHelper<TYPE>();                             \
        const int id = QByteArrayView(normalized.data()) == QByteArrayView(#TYPE)                  \
                           ? qRegisterNormalizedMetaType<TYPE>(normalized.data())                  \
                           : qRegisterMetaType<TYPE>(#TYPE);                                       \
        registered.storeRelease(id);                                                               \
        return id;                                                                                 \
    }
