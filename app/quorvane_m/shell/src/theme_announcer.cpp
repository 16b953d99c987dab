#include "quorvane_m/shell/theme_announcer.h"

#include "quorvane/platform/app_identifier.h"
#include "quorvane/platform/method_channel.h"
#include "quorvane_m/shell/error_log.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace shell {

namespace {

class FirstFrameWatcher : public QObject
{
public:
    FirstFrameWatcher(QWidget& window, platform::BinaryMessenger& messenger)
        : QObject(&window), m_messenger(messenger)
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_sent) {
            m_sent = true;
            watched->removeEventFilter(this);
            // After the frame that is being painted now.
            QTimer::singleShot(0, this, [this] { send(); });
        }
        return false;
    }

private:
    void send()
    {
        platform::MethodChannel channel(&m_messenger, platform::kThemeChannel);
        channel.invokeMethod("setTheme", platform::EncodableMap{{"isDarkMode", true}},
                             [](const platform::MethodResponse& response) {
                                 if (const auto* failed =
                                         std::get_if<platform::MethodError>(&response))
                                     logError(QString("setTheme failed: %1 %2")
                                                  .arg(QString::fromStdString(failed->code),
                                                       QString::fromStdString(failed->message)),
                                              QString());
                             });
        deleteLater();
    }

    platform::BinaryMessenger& m_messenger;
    bool m_sent = false;
};

} // namespace

void announceThemeAfterFirstFrame(QWidget& window, platform::BinaryMessenger& messenger)
{
    new FirstFrameWatcher(window, messenger);
}

} // namespace shell
