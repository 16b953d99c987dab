#pragma once

// A shown window that edit dialogs open over, for the dialog tests: the open
// dialog, its controls, its answer and the window's notices.

#include <QTest>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <qcoro/qcorotask.h>
#include <quorvane/testing/widget_grab.h>
#include <quorvanem/common/async.h>
#include <quorvanem/ui_kit/modal_overlay.h>
#include <quorvanem/ui_kit/notice_host.h>

namespace property_editing::testing {

class DialogWindowTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        m_window.resize(800, 700);
        m_window.show();
    }
    void TearDown() override { testing_support::drainEvents(); }

    // The dialog that is open and not closing.
    ui_kit::ModalOverlay* overlay()
    {
        for (auto* open : m_window.findChildren<ui_kit::ModalOverlay*>())
            if (!open->isFinished())
                return open;
        return nullptr;
    }
    template <typename T>
    T* inDialog(const QString& name = {})
    {
        return overlay() ? overlay()->findChild<T*>(name) : nullptr;
    }
    // Opens a dialog, lets `act` work it and waits for its answer.
    template <typename T>
    std::optional<T> run(QCoro::Task<std::optional<T>> task, const std::function<void()>& act,
                         int timeoutMs = 20000)
    {
        std::optional<std::optional<T>> out;
        common::runDetached(
            [](QCoro::Task<std::optional<T>> task,
               std::optional<std::optional<T>>& out) -> QCoro::Task<> {
                out.emplace(co_await std::move(task));
            }(std::move(task), out),
            {});
        act();
        EXPECT_TRUE(QTest::qWaitFor([&] { return out.has_value(); }, timeoutMs));
        return out.value_or(std::nullopt);
    }
    ui_kit::NoticeHost& notices() { return *ui_kit::NoticeHost::of(&m_window); }
    QString noticeText() { return notices().isShowing() ? notices().text() : QString(); }

    QWidget m_window;
};

} // namespace property_editing::testing
