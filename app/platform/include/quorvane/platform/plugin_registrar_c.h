#ifndef QUORVANE_PLATFORM_PLUGIN_REGISTRAR_C_H
#define QUORVANE_PLATFORM_PLUGIN_REGISTRAR_C_H

/* The opaque registrar handle that a plug-in library's registration export takes:
 *   void <Name>CApiRegisterWithRegistrar(QuorvanePluginRegistrarRef registrar); */

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QuorvanePluginRegistrar* QuorvanePluginRegistrarRef;

typedef void (*QuorvanePluginRegisterFunction)(QuorvanePluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif

#if defined(__GNUC__)
#define QUORVANE_PLUGIN_EXPORT __attribute__((visibility("default")))
#else
#define QUORVANE_PLUGIN_EXPORT
#endif

#endif
