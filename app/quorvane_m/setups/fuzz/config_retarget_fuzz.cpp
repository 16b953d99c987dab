// libFuzzer target: a device configuration as the retarget routines read it.
// The bytes are a configuration text (bare or wrapped as a JSON string, as
// devices hand it back); it is read for its device, rewritten onto a device
// of another serial, onto one of the same model and onto the device it names
// itself, and the rewrite is checked for leftovers.
#include "quorvane_m/setups/config_device_retarget.h"

#include <QString>
#include <QtGlobal>
#include <cstddef>
#include <cstdint>
#include <variant>

namespace {

void dropMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

setups::ConfigDeviceIdentity otherDevice()
{
    setups::ConfigDeviceIdentity identity;
    identity.serialNumber = QStringLiteral("QF2099");
    identity.manufacturer = QStringLiteral("Quorvane");
    identity.names = {QStringLiteral("Granvelt 8")};
    identity.subdevices = std::vector<setups::SubdeviceIdentity>{
        {QStringLiteral("M1"), {QStringLiteral("Module")}, std::nullopt, QStringLiteral("QM7001")}};
    return identity;
}

void retargetOnto(const QString& config, const setups::ConfigDeviceIdentity& destination)
{
    for (const bool confirmed : {false, true}) {
        const auto result = setups::retargetConfigToDevice(config, destination, confirmed);
        const QString& text = setups::retargetResultText(result);
        if (!std::holds_alternative<setups::ConfigRetargetApplied>(result))
            continue;
        // What the save and load roads check of an applied rewrite.
        if (const auto source = setups::ConfigDeviceIdentity::fromConfigJson(config))
            setups::holdsOldSerial(text, setups::serialRewriteMap(*source, destination));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(dropMessages);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto text = QString::fromUtf8(reinterpret_cast<const char*>(data),
                                        static_cast<qsizetype>(size));
    const auto config = setups::unwrapConfigJsonText(text);
    const auto own = setups::ConfigDeviceIdentity::fromConfigJson(config);
    retargetOnto(config, otherDevice());
    if (own) {
        // The same model under another serial, and the very device it names.
        auto sameModel = *own;
        sameModel.serialNumber = QStringLiteral("ZZ9876");
        retargetOnto(config, sameModel);
        retargetOnto(config, *own);
        setups::compareDevices(*own, otherDevice());
        own->displayName();
        if (own->subdevices)
            for (const auto& subdevice : *own->subdevices)
                subdevice.toString();
    }
    return 0;
}
