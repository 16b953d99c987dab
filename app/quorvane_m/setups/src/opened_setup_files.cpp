#include "quorvane_m/setups/opened_setup_files.h"

#include "quorvane/platform/method_channel.h"

#include <QDebug>
#include <QMetaMethod>
#include <QPointer>

namespace setups {

QString setupNameOfPath(const QString& path)
{
    const auto slash =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const auto segment = path.mid(slash + 1);
    return OpenedSetupFiles::isSetupPath(segment) ? segment.chopped(4) : segment;
}

bool OpenedSetupFiles::isSetupPath(const QString& text)
{
    return text.toLower().endsWith(QLatin1String(".qms"));
}

OpenedSetupFiles::OpenedSetupFiles(const QStringList& arguments,
                                   platform::BinaryMessenger* messenger, QObject* parent)
    : QObject(parent)
{
    for (const auto& argument : arguments) {
        if (isSetupPath(argument)) {
            m_pending = argument;
            qDebug().noquote() << "OpenedSetupFiles: launched on" << argument;
            break;
        }
    }
    if (!messenger)
        return;
    platform::MethodChannel channel(messenger, kOpenSetupChannel);
    channel.setMethodCallHandler(
        [self = QPointer<OpenedSetupFiles>(this)](const platform::MethodCall& call, auto result) {
            const auto* path = call.arguments.getIf<std::string>();
            if (self && call.method == kOpenSetupMethod && path)
                self->onOpenSetup(QString::fromStdString(*path));
            result->success();
        });
}

std::optional<QString> OpenedSetupFiles::takeLaunchPath()
{
    return std::exchange(m_pending, std::nullopt);
}

void OpenedSetupFiles::onOpenSetup(const QString& path)
{
    if (!isSetupPath(path))
        return;
    qDebug().noquote() << "OpenedSetupFiles: asked to open" << path;
    if (isSignalConnected(QMetaMethod::fromSignal(&OpenedSetupFiles::opened)))
        Q_EMIT opened(path);
    else
        m_pending = path;
}

} // namespace setups
