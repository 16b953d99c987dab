#pragma once

// The short forms for classes and functions that keep their component in a variable named
// loggerComponent: LOG_W("Tried loading {}", path).
#include <opendaq/log.h>

#ifndef LOG_T
#define LOG_T(message, ...) DAQLOG_T(loggerComponent, message __VA_OPT__(, ) __VA_ARGS__)
#endif
#ifndef LOG_D
#define LOG_D(message, ...) DAQLOG_D(loggerComponent, message __VA_OPT__(, ) __VA_ARGS__)
#endif
#ifndef LOG_I
#define LOG_I(message, ...) DAQLOG_I(loggerComponent, message __VA_OPT__(, ) __VA_ARGS__)
#endif
#ifndef LOG_W
#define LOG_W(message, ...) DAQLOG_W(loggerComponent, message __VA_OPT__(, ) __VA_ARGS__)
#endif
#ifndef LOG_E
#define LOG_E(message, ...) DAQLOG_E(loggerComponent, message __VA_OPT__(, ) __VA_ARGS__)
#endif
#ifndef LOG_C
#define LOG_C(message, ...) DAQLOG_C(loggerComponent, message __VA_OPT__(, ) __VA_ARGS__)
#endif
