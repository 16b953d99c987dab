#ifndef QUORVANE_ALERT_PLUGIN_C_API_H
#define QUORVANE_ALERT_PLUGIN_C_API_H

#include "quorvane/platform/plugin_registrar_c.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Registers the "quorvane_alert" channel with the host's registrar. The host
 * calls it once, at start-up. */
QUORVANE_PLUGIN_EXPORT void
QuorvaneAlertPluginCApiRegisterWithRegistrar(QuorvanePluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif

#endif
