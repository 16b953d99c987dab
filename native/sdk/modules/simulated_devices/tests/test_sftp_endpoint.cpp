// The devices' SFTP server, reached with libssh's client as any SSH client would and with the
// system's OpenSSH client: the login it takes and the ones it refuses, how long a client may take
// to get in and how many may be in at once, what it lists, and that nothing outside a device's
// folder is reachable.

#include "bench.h"
#include "sftp_endpoint.h"
#include "sim_test_support.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <libssh/libssh.h>
#include <libssh/sftp.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <regex>
#include <set>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <zip.h>

namespace daq::sim {
namespace {

namespace fs = std::filesystem;

using namespace std::chrono_literals;

const SftpLogin kLogin{"bench", "secret-word"};

// True once `done` holds, false when it still does not after `limit`.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Reads what arrives on `fd` until the peer closes; true when it closed within `limit`.
bool closedWithin(int fd, std::chrono::milliseconds limit, std::string* received = nullptr)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left <= 0ms)
            return false;
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char chunk[4096];
        const auto got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0)
            return true;
        if (received)
            received->append(chunk, static_cast<size_t>(got));
    }
}

// A TCP peer that speaks no SSH unless told to.
struct RawPeer
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);

    explicit RawPeer(int port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    ~RawPeer() { ::close(fd); }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    void send(const std::string& text) const
    {
        EXPECT_EQ(::send(fd, text.data(), text.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(text.size()));
    }
    // The server's first line, once it came.
    bool greeted() const
    {
        std::string line;
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
            pollfd wait{fd, POLLIN, 0};
            char chunk[256];
            if (::poll(&wait, 1, 100) > 0) {
                const auto got = ::recv(fd, chunk, sizeof chunk, 0);
                if (got <= 0)
                    return false;
                line.append(chunk, static_cast<size_t>(got));
            }
        }
        return line.rfind("SSH-2.0-", 0) == 0;
    }
};

// How far a client goes before it stops and waits.
enum class Stage
{
    keyExchange,
    login,
    sftp
};

struct Client
{
    ssh_session session = ssh_new();
    sftp_session sftp = nullptr;
    int auth = SSH_AUTH_ERROR;

    Client(const std::string& host, int port, const SftpLogin& login, Stage upTo = Stage::sftp)
    {
        const unsigned int portNumber = static_cast<unsigned int>(port);
        const int no = 0;
        const long timeout = 10;
        ssh_options_set(session, SSH_OPTIONS_PROCESS_CONFIG, &no);
        ssh_options_set(session, SSH_OPTIONS_HOST, host.c_str());
        ssh_options_set(session, SSH_OPTIONS_PORT, &portNumber);
        ssh_options_set(session, SSH_OPTIONS_USER, login.username.c_str());
        ssh_options_set(session, SSH_OPTIONS_TIMEOUT, &timeout);
        if (ssh_connect(session) != SSH_OK || upTo == Stage::keyExchange)
            return;
        auth = ssh_userauth_password(session, nullptr, login.password.c_str());
        if (auth != SSH_AUTH_SUCCESS || upTo == Stage::login)
            return;
        sftp = sftp_new(session);
        if (sftp && sftp_init(sftp) != SSH_OK) {
            sftp_free(sftp);
            sftp = nullptr;
        }
    }
    ~Client()
    {
        if (sftp)
            sftp_free(sftp);
        ssh_disconnect(session);
        ssh_free(session);
    }

    // The names listed in `path` with their type bits; empty when the listing fails.
    std::map<std::string, uint32_t> list(const std::string& path) const
    {
        std::map<std::string, uint32_t> names;
        sftp_dir dir = sftp_opendir(sftp, path.c_str());
        if (!dir)
            return names;
        while (sftp_attributes entry = sftp_readdir(sftp, dir)) {
            names[entry->name] = entry->permissions & 0170000;
            sftp_attributes_free(entry);
        }
        sftp_closedir(dir);
        return names;
    }

    // The lines `ls -l` shows for the entries of `path`, by name.
    std::map<std::string, std::string> longNames(const std::string& path) const
    {
        std::map<std::string, std::string> lines;
        sftp_dir dir = sftp_opendir(sftp, path.c_str());
        if (!dir)
            return lines;
        while (sftp_attributes entry = sftp_readdir(sftp, dir)) {
            lines[entry->name] = entry->longname ? entry->longname : "";
            sftp_attributes_free(entry);
        }
        sftp_closedir(dir);
        return lines;
    }

    std::optional<std::string> read(const std::string& path) const
    {
        sftp_file file = sftp_open(sftp, path.c_str(), O_RDONLY, 0);
        if (!file)
            return std::nullopt;
        std::string text;
        char chunk[4096];
        ssize_t got = 0;
        while ((got = sftp_read(file, chunk, sizeof chunk)) > 0)
            text.append(chunk, static_cast<size_t>(got));
        sftp_close(file);
        return got < 0 ? std::nullopt : std::optional<std::string>(text);
    }

    bool write(const std::string& path, const std::string& text) const
    {
        sftp_file file = sftp_open(sftp, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (!file)
            return false;
        const bool wrote =
            sftp_write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        return sftp_close(file) == SSH_OK && wrote;
    }

    int error() const { return sftp_get_error(sftp); }
};

std::string fileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class SftpEndpointTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_base = fs::temp_directory_path() / ("sftp-endpoint-" + std::to_string(::getpid()));
        fs::remove_all(m_base);
        m_root = m_base / "QV-1001";
        fs::create_directories(m_root / "configurations" / "Lab");
        std::ofstream(m_root / "configurations" / "Lab.json") << R"({"values":{}})";
        std::ofstream(m_base / "outside.txt") << "not the device's";
        fs::create_symlink(m_base / "outside.txt", m_root / "configurations" / "link.txt");
        fs::create_directory_symlink(m_base, m_root / "up");
        m_key = m_base / "host_key";
        loadOrMakeSftpHostKey(m_key);
        m_endpoint = std::make_unique<SftpEndpoint>(config());
    }
    SftpEndpointConfig config() const { return {"127.0.0.1", 0, m_root, kLogin, m_key}; }
    void TearDown() override
    {
        m_endpoint.reset();
        fs::remove_all(m_base);
    }

    fs::path m_base;
    fs::path m_root;
    fs::path m_key;
    std::unique_ptr<SftpEndpoint> m_endpoint;
};

TEST_F(SftpEndpointTest, OnlyTheConfiguredLoginGetsIn)
{
    struct Row
    {
        const char* what;
        SftpLogin login;
        bool admitted;
    };
    for (const auto& row :
         {Row{"the login", kLogin, true}, Row{"a wrong password", {"bench", "secret-wore"}, false},
          Row{"a wrong name", {"root", "secret-word"}, false},
          Row{"a longer password", {"bench", "secret-word2"}, false},
          Row{"an empty password", {"bench", ""}, false}}) {
        const Client client("127.0.0.1", m_endpoint->port(), row.login);
        EXPECT_EQ(client.auth == SSH_AUTH_SUCCESS, row.admitted) << row.what;
        EXPECT_EQ(client.sftp != nullptr, row.admitted) << row.what;
    }
}

TEST_F(SftpEndpointTest, ListsReadsAndWritesTheDeviceFolder)
{
    const Client client("127.0.0.1", m_endpoint->port(), kLogin);
    ASSERT_NE(client.sftp, nullptr);
    const auto root = client.list("/");
    EXPECT_TRUE(root.count("configurations")) << "the device's folder is its root";
    EXPECT_FALSE(root.count("..")) << "nothing above the root is listed";
    const auto configurations = client.list("/configurations");
    EXPECT_EQ(configurations.at("Lab.json"), 0100000u);
    EXPECT_EQ(configurations.at("Lab"), 0040000u);
    EXPECT_EQ(configurations.at(".."), 0040000u);
    // A link is listed as one, which the app leaves out, and never followed.
    EXPECT_EQ(configurations.at("link.txt"), 0120000u);

    EXPECT_EQ(client.read("/configurations/Lab.json"), R"({"values":{}})");
    ASSERT_TRUE(client.write("/configurations/Lab/Lab.qms", "archive bytes"));
    EXPECT_EQ(fileText(m_root / "configurations" / "Lab" / "Lab.qms"), "archive bytes");
    EXPECT_EQ(sftp_mkdir(client.sftp, "/configurations/New", 0777), SSH_OK);
    EXPECT_TRUE(fs::is_directory(m_root / "configurations" / "New"));
    EXPECT_EQ(sftp_rename(client.sftp, "/configurations/Lab/Lab.qms", "/configurations/New/N.qms"),
              SSH_OK);
    EXPECT_TRUE(fs::exists(m_root / "configurations" / "New" / "N.qms"));
    // A plain rename keeps an existing target, as OpenSSH's server does.
    EXPECT_NE(sftp_rename(client.sftp, "/configurations/New/N.qms", "/configurations/Lab.json"),
              SSH_OK);
    EXPECT_EQ(fileText(m_root / "configurations" / "Lab.json"), R"({"values":{}})");
    EXPECT_TRUE(fs::exists(m_root / "configurations" / "New" / "N.qms"));
    // No link is made, and the session goes on.
    EXPECT_NE(sftp_symlink(client.sftp, "/configurations/Lab.json", "/configurations/Soft"),
              SSH_OK);
    EXPECT_EQ(client.error(), SSH_FX_PERMISSION_DENIED);
    EXPECT_EQ(fs::symlink_status(m_root / "configurations" / "Soft").type(),
              fs::file_type::not_found);
    EXPECT_EQ(sftp_unlink(client.sftp, "/configurations/New/N.qms"), SSH_OK);
    EXPECT_EQ(sftp_rmdir(client.sftp, "/configurations/New"), SSH_OK);
    EXPECT_FALSE(fs::exists(m_root / "configurations" / "New"));
    EXPECT_FALSE(client.read("/configurations/missing.json"));
    EXPECT_EQ(client.error(), SSH_FX_NO_SUCH_FILE);
}

TEST_F(SftpEndpointTest, NothingOutsideTheDeviceFolderIsReached)
{
    const Client client("127.0.0.1", m_endpoint->port(), kLogin);
    ASSERT_NE(client.sftp, nullptr);
    for (const char* path : {"/../outside.txt", "/configurations/../../outside.txt",
                             "/configurations/link.txt", "/up/outside.txt", "../outside.txt"}) {
        EXPECT_FALSE(client.read(path)) << path;
        EXPECT_EQ(client.error(), SSH_FX_PERMISSION_DENIED) << path;
        EXPECT_FALSE(client.write(path, "x")) << path;
    }
    EXPECT_TRUE(client.list("/..").empty());
    EXPECT_TRUE(client.list("/up").empty());
    EXPECT_NE(sftp_mkdir(client.sftp, "/up/made", 0777), SSH_OK);
    EXPECT_NE(sftp_unlink(client.sftp, "/up/outside.txt"), SSH_OK);
    EXPECT_NE(sftp_rename(client.sftp, "/configurations/Lab.json", "/../taken.json"), SSH_OK);
    EXPECT_EQ(fileText(m_base / "outside.txt"), "not the device's");
    EXPECT_FALSE(fs::exists(m_base / "made"));
    EXPECT_FALSE(fs::exists(m_base / "taken.json"));
    EXPECT_TRUE(fs::exists(m_root / "configurations" / "Lab.json"));
}

TEST_F(SftpEndpointTest, StoppingCutsOpenConnections)
{
    const Client client("127.0.0.1", m_endpoint->port(), kLogin);
    ASSERT_NE(client.sftp, nullptr);
    const int port = m_endpoint->port();
    m_endpoint.reset();
    EXPECT_TRUE(client.list("/").empty());
    const Client late("127.0.0.1", port, kLogin);
    EXPECT_EQ(late.sftp, nullptr) << "no port outlives the endpoint";
}

TEST_F(SftpEndpointTest, AClientThatDoesNotStartSftpInTimeIsCutOff)
{
    auto quick = config();
    quick.loginGraceTime = 1500ms;
    const SftpEndpoint endpoint(quick);
    const int port = endpoint.port();
    // In first, so its grace time is over by the time the late ones are cut off.
    const Client working("127.0.0.1", port, kLogin);
    ASSERT_NE(working.sftp, nullptr);

    const RawPeer silent(port);
    const RawPeer bannerOnly(port);
    bannerOnly.send("SSH-2.0-Probe\r\n");
    const Client noLogin("127.0.0.1", port, kLogin, Stage::keyExchange);
    const Client noSftp("127.0.0.1", port, kLogin, Stage::login);
    ASSERT_EQ(noSftp.auth, SSH_AUTH_SUCCESS);
    struct Row
    {
        const char* what;
        int fd;
    };
    for (const auto& row :
         {Row{"a silent peer", silent.fd}, Row{"a peer that sent only its banner", bannerOnly.fd},
          Row{"a client that never logs in", ssh_get_fd(noLogin.session)},
          Row{"a client that never starts SFTP", ssh_get_fd(noSftp.session)}})
        EXPECT_TRUE(closedWithin(row.fd, 20s)) << row.what << " is still connected";
    EXPECT_TRUE(working.list("/").count("configurations")) << "a running session stays";
}

TEST_F(SftpEndpointTest, ConnectionsBeyondTheCapAreClosedOnArrival)
{
    auto two = config();
    two.maxConnections = 2;
    const SftpEndpoint endpoint(two);
    const int port = endpoint.port();
    const Client working("127.0.0.1", port, kLogin);
    ASSERT_NE(working.sftp, nullptr);
    auto waiting = std::make_unique<RawPeer>(port);
    ASSERT_TRUE(waiting->greeted());

    const RawPeer third(port);
    std::string received;
    EXPECT_TRUE(closedWithin(third.fd, 10s, &received)) << "a third connection is served";
    EXPECT_EQ(received, "") << "it is closed before any word";
    const Client refused("127.0.0.1", port, kLogin);
    EXPECT_EQ(refused.sftp, nullptr);

    // A slot that frees takes the next client.
    waiting.reset();
    EXPECT_TRUE(eventually([&] { return Client("127.0.0.1", port, kLogin).sftp != nullptr; }))
        << "the freed slot was not taken";
    EXPECT_TRUE(working.list("/").count("configurations"));
}

TEST_F(SftpEndpointTest, ListedEntriesCarryTheirLongNames)
{
    const auto folder = m_root / "configurations";
    fs::permissions(folder / "Lab.json", fs::perms(0644));
    fs::permissions(folder / "Lab", fs::perms(0750));
    std::ofstream(folder / "old.txt") << "old";
    fs::permissions(folder / "old.txt", fs::perms(04600));
    struct tm then
    {};
    then.tm_year = 2001 - 1900;
    then.tm_mon = 5;
    then.tm_mday = 15;
    then.tm_hour = 12;
    then.tm_isdst = -1;
    const struct timespec times[2] = {{::mktime(&then), 0}, {::mktime(&then), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder / "old.txt").c_str(), times, 0), 0);

    const Client client("127.0.0.1", m_endpoint->port(), kLogin);
    ASSERT_NE(client.sftp, nullptr);
    const auto lines = client.longNames("/configurations");
    const std::string owner = ::getpwuid(::getuid())->pw_name;
    struct Row
    {
        const char* name;
        const char* pattern;
    };
    for (const auto& row : {
             Row{"Lab.json", "-rw-r--r-- +1 +(\\S+) +\\S+ +13 [A-Z][a-z]{2} [ 123][0-9] "
                             "[0-2][0-9]:[0-5][0-9] Lab\\.json"},
             Row{"Lab", "drwxr-x--- +[0-9]+ +(\\S+) +\\S+ +[0-9]+ [A-Z][a-z]{2} [ 123][0-9] "
                        "[0-2][0-9]:[0-5][0-9] Lab"},
             Row{"old.txt", "-rwS------ +1 +(\\S+) +\\S+ +3 Jun 15  2001 old\\.txt"},
             Row{"link.txt", "lrwxrwxrwx +1 +(\\S+) +.* link\\.txt"},
         }) {
        ASSERT_TRUE(lines.count(row.name)) << row.name;
        std::smatch match;
        const auto& line = lines.at(row.name);
        EXPECT_TRUE(std::regex_match(line, match, std::regex(row.pattern)))
            << row.name << ": \"" << line << "\"";
        if (!match.empty()) {
            EXPECT_EQ(match[1], owner) << row.name;
        }
    }
}

TEST_F(SftpEndpointTest, AClosedSessionEndsWithExitStatusZero)
{
    const Client client("127.0.0.1", m_endpoint->port(), kLogin);
    ASSERT_NE(client.sftp, nullptr);
    ASSERT_EQ(ssh_channel_send_eof(client.sftp->channel), SSH_OK);
    EXPECT_EQ(ssh_channel_get_exit_status(client.sftp->channel), 0);
}

// The system's OpenSSH client in batch mode, its password given by an askpass program (batch
// mode would refuse to ask; the first value of an option is the one ssh takes).
TEST_F(SftpEndpointTest, OpenSshsClientRenamesAndIsRefusedLinks)
{
    std::ofstream(m_root / "configurations" / "Other.json") << "replaced";
    const auto askpass = m_base / "askpass";
    std::ofstream(askpass) << "#!/bin/sh\nprintf '%s\\n' '" << kLogin.password << "'\n";
    fs::permissions(askpass, fs::perms::owner_all);
    const auto batch = m_base / "batch";
    std::ofstream(batch) << "rename configurations/Lab.json configurations/Moved.json\n"
                            "rename configurations/Moved.json configurations/Other.json\n"
                            "-ln configurations/Other.json configurations/Hard.json\n"
                            "ls -l configurations\n";
    const auto command =
        "SSH_ASKPASS='" + askpass.string() +
        "' SSH_ASKPASS_REQUIRE=force timeout 60 sftp -F "
        "/dev/null -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o "
        "PubkeyAuthentication=no -o PreferredAuthentications=password -o BatchMode=no -o "
        "LogLevel=ERROR -P " +
        std::to_string(m_endpoint->port()) + " -b '" + batch.string() + "' " + kLogin.username +
        "@127.0.0.1 2>&1 </dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char chunk[4096];
    while (const auto got = std::fread(chunk, 1, sizeof chunk, pipe))
        output.append(chunk, got);
    const int status = ::pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "sftp ended with " << status << ":\n"
        << output;

    const auto folder = m_root / "configurations";
    EXPECT_FALSE(fs::exists(folder / "Lab.json"));
    EXPECT_FALSE(fs::exists(folder / "Moved.json"));
    EXPECT_EQ(fileText(folder / "Other.json"), R"({"values":{}})") << "replaced in one step";
    EXPECT_FALSE(fs::exists(folder / "Hard.json"));
    EXPECT_NE(output.find("remote link \"/configurations/Other.json\" to "
                          "\"/configurations/Hard.json\": Permission denied"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("closed by remote host"), std::string::npos)
        << "the client leaves on its own:\n"
        << output;
    EXPECT_TRUE(std::regex_search(
        output,
        std::regex("\n-rw\\S+ +1 +\\S+ +\\S+ +13 [A-Z][a-z]{2} [ 123][0-9] [^\n]* Other\\.json\n")))
        << output;
}

TEST_F(SftpEndpointTest, OnlyLoopbackAddressesAreServed)
{
    EXPECT_THROW(SftpEndpoint(SftpEndpointConfig{"0.0.0.0", 0, m_root, kLogin, m_key}),
                 std::runtime_error);
}

TEST(BenchFiles, EveryMakerDeviceServesItsSeededFolderAtItsOwnAddress)
{
    const auto folder = fs::temp_directory_path() / ("bench-files-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    auto spec = parseBench(defaultBenchText());
    spec.folder = folder;
    {
        Bench bench(spec);
        bench.serveFiles(0, kLogin, true);
        std::set<std::string> addresses;
        for (const auto& server : bench.fileServers())
            addresses.insert(server->address());
        std::set<std::string> makers;
        for (const auto& device : spec.devices)
            if (device.isMaker())
                makers.insert(device.ipv4);
        EXPECT_EQ(addresses, makers);
        EXPECT_EQ(bench.fileServers().size(), makers.size()) << "one address per device";
        ASSERT_FALSE(bench.fileServers().empty());

        const auto& quenby = *bench.fileServers().front();
        EXPECT_EQ(quenby.address(), "127.0.0.1");
        const Client client(quenby.address(), quenby.port(), kLogin);
        ASSERT_NE(client.sftp, nullptr);
        const auto listed = client.list("/configurations");
        EXPECT_TRUE(listed.count("Default.json"));
        EXPECT_TRUE(listed.count("Default"));
        const auto config = client.read("/configurations/Default.json");
        ASSERT_TRUE(config);
        EXPECT_NE(config->find("\"QV-1001\""), std::string::npos);
        const auto archive = client.read("/configurations/Default/Default.qms");
        ASSERT_TRUE(archive);
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source =
            zip_source_buffer_create(archive->data(), archive->size(), 0, &error);
        zip_t* zip = zip_open_from_source(source, ZIP_RDONLY, &error);
        ASSERT_NE(zip, nullptr) << "the seeded archive is a ZIP file";
        for (const char* entry : {"config.json", "views.json", "meta.json"})
            EXPECT_GE(zip_name_locate(zip, entry, 0), 0) << entry;
        zip_discard(zip);
        zip_error_fini(&error);
        // The device's own configurations are the served ones.
        const auto quenbyState = bench.findBySerial("QV-1001");
        EXPECT_EQ(quenbyState->folder(), folder / "QV-1001" / "configurations");
    }
    // A second bench on the same folder keeps the key and seeds nothing over what is there.
    const auto key = fileText(folder / "sftp_host_ed25519_key");
    fs::remove(folder / "QV-1001" / "configurations" / "Default.json");
    {
        Bench again(spec);
        again.serveFiles(0, kLogin, true);
        EXPECT_EQ(fileText(folder / "sftp_host_ed25519_key"), key);
        EXPECT_FALSE(fs::exists(folder / "QV-1001" / "configurations" / "Default.json"));
    }
    fs::remove_all(folder);
}

// What the device's info announces as its SFTP server, or empty.
std::string announcedSftp(const DeviceState& device)
{
    const auto info = makeDeviceInfo(device);
    if (!info.hasServerCapability(String(kSftpCapability)))
        return {};
    return info.getServerCapability(String(kSftpCapability)).getConnectionString().toStdString();
}

int portNothingListensOn()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(probe);
    return port;
}

// A second app on the machine starts a bench of its own on the same port: its devices cannot
// listen where the first one's do, so they serve elsewhere, say so, and their info says where.
TEST(BenchFiles, ASecondBenchOnTheSamePortServesItsOwnFolderElsewhere)
{
    const auto base = fs::temp_directory_path() / ("bench-two-" + std::to_string(::getpid()));
    fs::remove_all(base);
    const int port = portNothingListensOn();
    ASSERT_GT(port, 0);
    auto firstSpec = parseBench(defaultBenchText());
    firstSpec.folder = base / "first";
    auto secondSpec = parseBench(defaultBenchText());
    secondSpec.folder = base / "second";
    Bench first(firstSpec);
    first.serveFiles(port, kLogin, false);
    Bench second(secondSpec);
    ::testing::internal::CaptureStderr();
    second.serveFiles(port, kLogin, false);
    const std::string said = ::testing::internal::GetCapturedStderr();
    std::ofstream(base / "first" / "QV-1001" / "configurations" / "whose.txt") << "first";
    std::ofstream(base / "second" / "QV-1001" / "configurations" / "whose.txt") << "second";

    ASSERT_FALSE(first.fileServers().empty());
    ASSERT_EQ(second.fileServers().size(), first.fileServers().size()) << said;
    std::size_t lines = 0;
    for (std::size_t i = 0; i < first.fileServers().size(); ++i) {
        const auto& mine = *first.fileServers()[i];
        const auto& other = *second.fileServers()[i];
        SCOPED_TRACE(other.address());
        EXPECT_EQ(mine.port(), port);
        EXPECT_NE(other.port(), port);
        EXPECT_NE(said.find(other.address() + ":" + std::to_string(port)), std::string::npos)
            << said;
        EXPECT_NE(said.find("serves its files at " + other.address() + ":" +
                            std::to_string(other.port()) + " instead"),
                  std::string::npos)
            << said;
        ++lines;
    }
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), std::ptrdiff_t(lines))
        << "one line per device: " << said;

    const auto firstQuenby = first.findBySerial("QV-1001");
    const auto secondQuenby = second.findBySerial("QV-1001");
    EXPECT_EQ(announcedSftp(*firstQuenby), "sftp://127.0.0.1:" + std::to_string(port));
    EXPECT_EQ(announcedSftp(*secondQuenby),
              "sftp://127.0.0.1:" + std::to_string(secondQuenby->sftpPort()));
    const Client atFirst("127.0.0.1", port, kLogin);
    const Client atSecond("127.0.0.1", secondQuenby->sftpPort(), kLogin);
    ASSERT_NE(atFirst.sftp, nullptr);
    ASSERT_NE(atSecond.sftp, nullptr);
    EXPECT_EQ(atFirst.read("/configurations/whose.txt"), std::optional<std::string>("first"));
    EXPECT_EQ(atSecond.read("/configurations/whose.txt"), std::optional<std::string>("second"));
    fs::remove_all(base);
}

} // namespace
} // namespace daq::sim
