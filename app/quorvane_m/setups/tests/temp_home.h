#pragma once

// A documents folder of the test's own: HOME and the XDG folders move into a
// temporary folder for the test's lifetime.

#include <QByteArray>
#include <QTemporaryDir>
#include <QtGlobal>
#include <array>
#include <utility>

namespace setups::testing {

class TempHome
{
public:
    TempHome()
    {
        for (auto& [name, old] : m_saved) {
            old = qgetenv(name);
        }
        qputenv("HOME", m_dir.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/config")).toUtf8());
        qunsetenv("XDG_DOCUMENTS_DIR");
    }
    ~TempHome()
    {
        for (const auto& [name, old] : m_saved) {
            if (old.isNull())
                qunsetenv(name);
            else
                qputenv(name, old);
        }
    }
    QString path() const { return m_dir.path(); }
    QString documents() const { return m_dir.path() + QStringLiteral("/Documents"); }

private:
    QTemporaryDir m_dir;
    std::array<std::pair<const char*, QByteArray>, 3> m_saved{
        {{"HOME", {}}, {"XDG_CONFIG_HOME", {}}, {"XDG_DOCUMENTS_DIR", {}}}};
};

} // namespace setups::testing
