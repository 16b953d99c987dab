// Stores one secret and says how it went: the secure store tests run it in an
// environment of their choosing (no session bus, a fresh home).

#include "quorvane/platform/secure_store.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <qcoro/qcorotask.h>

namespace {
QCoro::Task<void> probe(QString key, QString secret, int& exitCode)
{
    platform::SecureStore store;
    const auto result = co_await store.write(key, secret);
    std::printf("%s\n", result.ok ? "stored" : qPrintable("failed: " + result.error));
    exitCode = result.ok ? 0 : 1;
    QCoreApplication::quit();
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 3)
        return 2;
    int exitCode = 3;
    QTimer::singleShot(0, [&] { probe(argv[1], argv[2], exitCode); });
    QCoreApplication::exec();
    return exitCode;
}
