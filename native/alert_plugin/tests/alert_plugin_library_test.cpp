/*
 * Tests the built shared library from outside, loading it into a PluginHost and calling its
 * channel with method names. The fixture's call() turns the asynchronous reply into a return
 * value. exportedSymbols reads the library file itself to see what it exposes, and SinkMonitor
 * listens at the audio server to tell whether a sound really came out.
 */
#include "audio_server.h"
#include "quorvane/platform/method_channel.h"
#include "quorvane/platform/plugin_host.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <elf.h>
#include <gtest/gtest.h>
#include <optional>

using namespace platform;

namespace {

const char* const exportName = "QuorvaneAlertPluginCApiRegisterWithRegistrar";

QString libraryPath()
{
    return QCoreApplication::applicationDirPath() + "/libquorvane_alert_plugin.so";
}

// The names of the symbols that a shared library defines for others to use.
std::vector<std::string> exportedSymbols(const QString& path)
{
    QFile file(path);
    // The failure is returned as if it were a name, so the comparison in the test fails and shows
    // the path.
    if (!file.open(QIODevice::ReadOnly))
        return {"<cannot open " + path.toStdString() + ">"};
    const QByteArray image = file.readAll();
    const auto* base = image.constData();
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(base);
    // The section headers start at file offset e_shoff. The casts expect a 64-bit ELF file in this
    // machine's byte order.
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(base + header->e_shoff);
    std::vector<std::string> names;
    for (int i = 0; i < header->e_shnum; ++i) {
        if (sections[i].sh_type != SHT_DYNSYM)
            continue;
        // For a dynamic symbol section, sh_link is the index of its string table, and st_name is
        // an offset into that table.
        const char* strings = base + sections[sections[i].sh_link].sh_offset;
        const auto* symbols = reinterpret_cast<const Elf64_Sym*>(base + sections[i].sh_offset);
        const std::size_t count = sections[i].sh_size / sizeof(Elf64_Sym);
        for (std::size_t s = 0; s < count; ++s) {
            const Elf64_Sym& symbol = symbols[s];
            const auto binding = ELF64_ST_BIND(symbol.st_info);
            // Undefined entries are symbols the library imports, and local ones cannot be seen by
            // other modules.
            if (symbol.st_shndx != SHN_UNDEF && binding != STB_LOCAL &&
                ELF64_ST_VISIBILITY(symbol.st_other) == STV_DEFAULT)
                names.emplace_back(strings + symbol.st_name);
        }
    }
    return names;
}

class AlertPluginLibraryTest : public ::testing::Test
{
protected:
    MethodResponse call(const std::string& method = "playShortBeep")
    {
        std::optional<MethodResponse> response;
        MethodChannel(&messenger, "quorvane_alert")
            .invokeMethod(method, {}, [&](const MethodResponse& r) { response = r; });
        // Waiting this way keeps the event loop running. Without a reply in five seconds the test
        // is marked as failed, and the fallback below avoids reading an empty optional.
        EXPECT_TRUE(QTest::qWaitFor([&] { return response.has_value(); }, 5'000));
        return response.value_or(MethodNotImplemented{});
    }

    static bool isSuccess(const MethodResponse& response)
    {
        return std::holds_alternative<MethodSuccess>(response);
    }

    // Declared before host, which is given its address, so it is destroyed after host.
    BinaryMessenger messenger;
    PluginHost host{&messenger};
};

TEST_F(AlertPluginLibraryTest, ExportsOnlyTheRegistrationFunction)
{
    EXPECT_EQ(exportedSymbols(libraryPath()), std::vector<std::string>{exportName});
}

TEST_F(AlertPluginLibraryTest, PlaysTheEmbeddedSoundThroughTheAudioServer)
{
    const std::string problem = quorvane_alert::fixtures::audioServerProblem();
    ASSERT_TRUE(problem.empty()) << problem;
    quorvane_alert::fixtures::SinkMonitor monitor;
    std::string monitorProblem;
    // Recording starts before the call, so the short sound cannot pass unheard.
    ASSERT_TRUE(monitor.start(monitorProblem)) << monitorProblem;

    ASSERT_TRUE(host.loadPlugin("libquorvane_alert_plugin.so", exportName));
    const MethodResponse first = call();
    ASSERT_TRUE(isSuccess(first)) << "first call: " << first.index();
    EXPECT_TRUE(monitor.waitForSound(4'000, 5'000)) << "the null sink heard nothing";

    // Played again or throttled, the answer is success.
    EXPECT_TRUE(isSuccess(call()));
    // Method names are compared with their case, so the capital P makes this an unknown method.
    EXPECT_TRUE(std::holds_alternative<MethodNotImplemented>(call("PlayShortBeep")));
}

// The loader reports the table under the new file name, which differs from the expected
// libquorvane_alert_plugin.so. The lookup returns an empty span, and play() fails before it
// reaches the player.
TEST_F(AlertPluginLibraryTest, ARenamedLibraryCannotFindItsSound)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString renamed = folder.filePath("librenamed_alert_plugin.so");
    ASSERT_TRUE(QFile::copy(libraryPath(), renamed));

    ASSERT_TRUE(host.loadPlugin(renamed, exportName));
    // The second call shows that a failure does not start the throttle, as a throttled call would
    // answer success.
    for (int i = 0; i < 2; ++i) {
        const MethodResponse response = call();
        const auto* error = std::get_if<MethodError>(&response);
        ASSERT_NE(error, nullptr) << "call " << i;
        EXPECT_EQ(error->code, "SOUND_PLAY_ERROR");
        EXPECT_EQ(error->message, "Could not play the embedded alert.wav");
    }
}

} // namespace
