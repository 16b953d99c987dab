#include "quorvane/testing/run_to_end.h"
#include "quorvane/testing/widget_grab.h"
#include "quorvane_m/setups/file_formatter.h"
#include "quorvane_m/setups/sftp_login_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace setups {
namespace {

TEST(ReadableFileSize, CountsWholeUnitsAndKeepsAtMostTwoDecimals)
{
    const std::pair<qint64, const char*> cases[] = {
        {0, "0 B"},         {512, "512 B"},    {1023, "1,023 B"},
        {1024, "1 KiB"},    {1536, "1.5 KiB"}, {1048575, "1,024 KiB"},
        {1048576, "1 MiB"}, {-2048, "-2 KiB"}, {std::numeric_limits<qint64>::max(), "8 EiB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(FileFormatter::readableFileSize(bytes), QString::fromUtf8(text)) << bytes;
}

TEST(ModifiedDate, IsEnglishWithTheMonthInFull)
{
    EXPECT_EQ(FileFormatter::modifiedDate(QDateTime(QDate(2024, 3, 5), QTime(23, 59))),
              "March 5, 2024");
}

class SftpLoginDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_window.resize(800, 600);
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    }

    // Opens the dialog, lets `act` work on it, and returns its answer.
    std::optional<SftpLoginAnswer> run(const QString& prefilled,
                                       const std::function<void(QWidget&)>& act)
    {
        std::optional<std::optional<SftpLoginAnswer>> answer;
        const auto body = [&]() -> QCoro::Task<> {
            answer.emplace(co_await showSftpLoginDialog(&m_window, prefilled));
        };
        auto task = body();
        auto* dialog = m_window.findChild<QWidget*>(kSftpLoginDialogName);
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return std::nullopt;
        QCoreApplication::processEvents();
        act(*dialog);
        EXPECT_TRUE(testing_support::runToEnd(std::move(task), std::chrono::seconds(2)));
        return answer.value_or(std::nullopt);
    }

    static QLineEdit* field(QWidget& dialog, const char* name)
    {
        return dialog.findChild<QLineEdit*>(name);
    }
    static void press(QWidget& dialog, const QString& button)
    {
        auto* found = dialog.findChild<QPushButton*>(button);
        ASSERT_NE(found, nullptr) << button.toStdString();
        QTest::mouseClick(found, Qt::LeftButton);
    }

    QWidget m_window;
};

TEST_F(SftpLoginDialogTest, FocusesTheNameWithoutAPrefilledOneElseThePassword)
{
    run(QString(), [](QWidget& dialog) {
        EXPECT_TRUE(field(dialog, kSftpLoginUsernameField)->hasFocus());
        press(dialog, "CANCEL");
    });
    run(QStringLiteral("service"), [](QWidget& dialog) {
        EXPECT_EQ(field(dialog, kSftpLoginUsernameField)->text(), "service");
        EXPECT_TRUE(field(dialog, kSftpLoginPasswordField)->hasFocus());
        EXPECT_EQ(field(dialog, kSftpLoginPasswordField)->echoMode(), QLineEdit::Password);
        press(dialog, "CANCEL");
    });
}

TEST_F(SftpLoginDialogTest, RefusesABlankNameKeepsABlankPasswordAndTrimsTheName)
{
    const auto answer = run(QString(), [](QWidget& dialog) {
        auto* name = field(dialog, kSftpLoginUsernameField);
        auto* password = field(dialog, kSftpLoginPasswordField);
        QTest::keyClicks(name, "   ");
        // Enter in the name moves on to the password; nothing is checked yet.
        QTest::keyClick(name, Qt::Key_Return);
        EXPECT_TRUE(password->hasFocus());
        EXPECT_FALSE(dialog.findChild<QLabel*>(kSftpLoginUsernameError)->isVisible());
        QTest::keyClicks(password, "  ");
        QTest::keyClick(password, Qt::Key_Return);
        auto* nameError = dialog.findChild<QLabel*>(kSftpLoginUsernameError);
        EXPECT_TRUE(nameError->isVisible());
        EXPECT_EQ(nameError->text(), "Please enter a username!");
        EXPECT_FALSE(dialog.findChild<QLabel*>(kSftpLoginPasswordError)->isVisible());
        // A tap beside the card leaves it open.
        QTest::mouseClick(dialog.window(), Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_TRUE(dialog.isVisible());
        name->setText(QStringLiteral("  operator  "));
        press(dialog, "LOGIN");
    });
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->useDefault);
    EXPECT_EQ(answer->username, "operator");
    EXPECT_EQ(answer->password, "  ");
    EXPECT_EQ(answer->toString(),
              "SftpLoginAnswer(username: operator, password: ***, useDefault: false)");
}

TEST_F(SftpLoginDialogTest, AnEmptyPasswordIsRefusedAndTheDefaultUserNeedsNoFields)
{
    const auto refused = run(QStringLiteral("operator"), [](QWidget& dialog) {
        press(dialog, "LOGIN");
        auto* error = dialog.findChild<QLabel*>(kSftpLoginPasswordError);
        EXPECT_TRUE(error->isVisible());
        EXPECT_EQ(error->text(), "Please enter a password!");
        press(dialog, "CANCEL");
    });
    EXPECT_FALSE(refused);

    const auto chosen = run(QString(), [](QWidget& dialog) { press(dialog, "USE DEFAULT USER"); });
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(chosen->useDefault);
}

// The card keeps the size it opened with: the check texts have their room
// below the fields from the start and cover nothing when they show.
TEST_F(SftpLoginDialogTest, TheCheckTextsShowWholeBelowTheirFieldsAndCoverNothing)
{
    run(QString(), [](QWidget& dialog) {
        const QSize opened = dialog.size();
        press(dialog, "LOGIN");
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog.size(), opened);
        const auto rectOf = [&](const QWidget* widget) {
            return QRect(widget->mapTo(&dialog, QPoint(0, 0)), widget->size());
        };
        const std::pair<const char*, const char*> pairs[] = {
            {kSftpLoginUsernameField, kSftpLoginUsernameError},
            {kSftpLoginPasswordField, kSftpLoginPasswordError},
        };
        for (const auto& [fieldName, errorName] : pairs) {
            SCOPED_TRACE(errorName);
            const auto* input = field(dialog, fieldName);
            const auto* error = dialog.findChild<QLabel*>(errorName);
            ASSERT_TRUE(error && error->isVisible());
            const QRect text = rectOf(error);
            EXPECT_GT(text.top(), rectOf(input).bottom());
            EXPECT_GE(text.height(), error->sizeHint().height());
            EXPECT_GE(text.width(), error->sizeHint().width());
            EXPECT_TRUE(dialog.rect().contains(text));
            for (const auto* other : dialog.findChildren<QWidget*>()) {
                if (!other->isVisible() || other == error || other->isAncestorOf(error) ||
                    error->isAncestorOf(other))
                    continue;
                EXPECT_FALSE(text.intersects(rectOf(other)))
                    << "covers " << other->metaObject()->className() << " "
                    << other->objectName().toStdString();
            }
        }
        EXPECT_FALSE(
            testing_support::savePng(dialog.grab().toImage(), "sftp_login_check_texts").isEmpty());
        press(dialog, "CANCEL");
    });
}

} // namespace
} // namespace setups
