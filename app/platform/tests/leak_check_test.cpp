// The leak check after each test walks every thread, their dynamic TLS blocks among them. The
// sanitizer runtime (clang 14 to 16) takes a block that starts 16 bytes into a page for one
// with an old glibc header before it, reads a range out of the allocator's chunk header there
// and crashes its tracer ("Tracer caught signal 11", "LeakSanitizer has encountered a fatal
// error", no report). Such a block is rare, and then every later check of the process dies.

#include <QCoreApplication>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#define PLATFORM_TEST_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLATFORM_TEST_LEAK_CHECKER 1
#endif
#endif

#ifdef PLATFORM_TEST_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif

namespace {

#ifdef PLATFORM_TEST_LEAK_CHECKER

constexpr std::uintptr_t kPage = 4096;
constexpr std::uintptr_t kMisread = 16;

// A thread whose block of the module starts 16 bytes into a page, held until released.
class PlacedThread
{
public:
    explicit PlacedThread(void** (*slot)()) : m_thread([this, slot] { run(slot); })
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_ready; });
    }
    ~PlacedThread()
    {
        {
            std::lock_guard lock(m_mutex);
            m_release = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    bool placed() const { return m_placed; }

private:
    void run(void** (*slot)())
    {
        // Blocks of one size come one after another from the thread's own cache: allocate
        // until the next one would start 16 bytes into a page, where the module's block of the
        // same size then lands.
        std::array<void*, 512> held{};
        std::size_t count = 0;
        std::uintptr_t step = 0;
        while (count < held.size()) {
            held[count] = std::malloc(sizeof(void*));
            const auto at = reinterpret_cast<std::uintptr_t>(held[count]);
            if (count > 0)
                step = at - reinterpret_cast<std::uintptr_t>(held[count - 1]);
            ++count;
            if (step != 0 && (at + step) % kPage == kMisread)
                break;
        }
        m_placed = reinterpret_cast<std::uintptr_t>(slot()) % kPage == kMisread;
        for (std::size_t i = 0; i < count; ++i)
            std::free(held[i]);
        std::unique_lock lock(m_mutex);
        m_ready = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_release; });
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_ready = false;
    bool m_release = false;
    bool m_placed = false;
    std::thread m_thread;
};

TEST(PerTestLeakCheck, SurvivesADynamicTlsBlockSixteenBytesIntoAPage)
{
    const QByteArray path =
        (QCoreApplication::applicationDirPath() + "/libplatform_test_tls_module.so").toUtf8();
    void* module = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    const auto slot = reinterpret_cast<void** (*)()>(dlsym(module, "platformTestTlsSlot"));
    ASSERT_NE(slot, nullptr) << dlerror();
    bool placed = false;
    for (int attempt = 0; attempt < 20 && !placed; ++attempt) {
        const PlacedThread thread(slot);
        placed = thread.placed();
        if (placed)
            EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
    }
    EXPECT_TRUE(placed) << "no thread's block of the module started 16 bytes into a page";
    dlclose(module);
}

#endif

} // namespace
