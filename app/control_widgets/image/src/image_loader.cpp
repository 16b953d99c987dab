#include "quorvane/image/image_loader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>
#include <memory>

namespace instruments {

namespace {

bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

ImageLoadResult readImage(QIODevice& device, const ImageLoadLimits& limits)
{
    pictures::PictureLimits bounds;
    bounds.maxPixels = limits.maxPixels;
    bounds.allocationLimitMb = limits.allocationLimitMb;
    return pictures::readPicture(device, bounds);
}

// Back on the UI thread, where the guard may be read: `done` gets the result
// unless the loader went meanwhile.
void answerOnUiThread(const QPointer<ImageLoader>& guard,
                      const std::function<void(ImageLoadResult)>& done, ImageLoadResult result)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guard, done, result = std::move(result)] {
            if (guard)
                done(result);
        },
        Qt::QueuedConnection);
}

} // namespace

ImageLoader::ImageLoader(ImageLoadLimits limits, QObject* parent)
    : QObject(parent), m_limits(limits)
{}

ImageLoader::~ImageLoader() = default;

void ImageLoader::load(ImageSource source, const QString& path,
                       std::function<void(ImageLoadResult)> done)
{
    if (source == ImageSource::network) {
        loadNetwork(path, std::move(done));
        return;
    }
    if (source != ImageSource::file) {
        finish(std::move(done), QStringLiteral("no image source"));
        return;
    }
    QPointer<ImageLoader> guard(this);
    const ImageLoadLimits limits = m_limits;
    QThreadPool::globalInstance()->start([guard, path, limits, done = std::move(done)] {
        ImageLoadResult result = QStringLiteral("cannot read the file");
        QFile file(path);
        if (file.size() > limits.maxBytes) {
            result = QStringLiteral("the file is larger than %1 bytes").arg(limits.maxBytes);
        } else if (file.open(QIODevice::ReadOnly)) {
            result = readImage(file, limits);
        } else {
            result = file.errorString();
        }
        answerOnUiThread(guard, done, std::move(result));
    });
}

void ImageLoader::loadNetwork(const QString& address, std::function<void(ImageLoadResult)> done)
{
    const QUrl url(address);
    if (!isWebAddress(url)) {
        finish(std::move(done), QStringLiteral("only http and https addresses are loaded"));
        return;
    }
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    request.setTransferTimeout(int(m_limits.transferTimeout.count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(m_limits.maxRedirects);
    QNetworkReply* reply = m_network->get(request);
    auto refused = std::make_shared<QString>();
    connect(reply, &QNetworkReply::redirected, reply, [reply, refused](const QUrl& target) {
        if (isWebAddress(target)) {
            Q_EMIT reply->redirectAllowed();
            return;
        }
        *refused = QStringLiteral("redirected to a non-web address");
        reply->abort();
    });
    const qint64 maxBytes = m_limits.maxBytes;
    const auto tooLarge = [reply, refused, maxBytes](qint64 size) {
        if (size <= maxBytes || !refused->isEmpty())
            return;
        *refused = QStringLiteral("the picture is larger than %1 bytes").arg(maxBytes);
        reply->abort();
    };
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, tooLarge] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            tooLarge(length.toLongLong());
    });
    connect(reply, &QNetworkReply::downloadProgress, reply,
            [tooLarge](qint64 received, qint64) { tooLarge(received); });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, refused, done = std::move(done)]() mutable {
                reply->deleteLater();
                if (!refused->isEmpty()) {
                    finish(std::move(done), *refused);
                    return;
                }
                if (reply->error() != QNetworkReply::NoError) {
                    finish(std::move(done), reply->errorString());
                    return;
                }
                decode(reply->readAll(), std::move(done));
            });
}

void ImageLoader::decode(QByteArray bytes, std::function<void(ImageLoadResult)> done)
{
    QPointer<ImageLoader> guard(this);
    const ImageLoadLimits limits = m_limits;
    QThreadPool::globalInstance()->start(
        [guard, bytes = std::move(bytes), limits, done = std::move(done)]() mutable {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly);
            ImageLoadResult result = readImage(buffer, limits);
            answerOnUiThread(guard, done, std::move(result));
        });
}

void ImageLoader::finish(std::function<void(ImageLoadResult)> done, ImageLoadResult result)
{
    QMetaObject::invokeMethod(
        this, [done = std::move(done), result = std::move(result)] { done(result); },
        Qt::QueuedConnection);
}

} // namespace instruments
