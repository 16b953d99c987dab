// The configuration section's rules that need no device: the option list and
// its field, the name dialog, the replies it reads and the texts it sends.

#include "quorvane/testing/run_to_end.h"
#include "quorvane/testing/widget_grab.h"
#include "quorvane_m/component_views/configuration_controls.h"
#include "quorvane_m/component_views/configuration_name_dialog.h"
#include "quorvane_m/component_views/configuration_section.h"
#include "quorvanem/common/json.h"
#include "quorvanem/ui_kit/theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace component_views {
namespace {

using detail::ConfigOption;

QStringList valuesOf(const std::vector<ConfigOption>& options)
{
    QStringList values;
    for (const auto& option : options)
        values << option.value;
    return values;
}

const QString kNew = QString(QChar(0)) + QStringLiteral("new");
const QString kUpload = QString(QChar(0)) + QStringLiteral("upload");

TEST(ConfigurationOptions, NamesRunningNameFilterAndTheTwoActionsLast)
{
    const QStringList names{"mysetup", "Setup2", "other"};
    struct Case
    {
        const char* what;
        QStringList names;
        std::optional<QString> running;
        QString text;
        QStringList expected;
    };
    const Case cases[] = {
        {"all, nothing typed",
         names,
         std::nullopt,
         "",
         {"mysetup", "Setup2", "other", kNew, kUpload}},
        {"a running name the list lacks comes after the names",
         {"a", "b"},
         QString("lab"),
         "",
         {"a", "b", "lab", kNew, kUpload}},
        {"a listed running name once",
         names,
         QString("other"),
         "",
         {"mysetup", "Setup2", "other", kNew, kUpload}},
        {"containment without regard to case",
         names,
         std::nullopt,
         "SET",
         {"mysetup", "Setup2", kNew, kUpload}},
        {"blanks around the query go",
         names,
         std::nullopt,
         "  set ",
         {"mysetup", "Setup2", kNew, kUpload}},
        {"exactly the running name shows all",
         names,
         QString("other"),
         "other",
         {"mysetup", "Setup2", "other", kNew, kUpload}},
        {"the running name in other case filters",
         names,
         QString("other"),
         "OTHER",
         {"other", kNew, kUpload}},
        {"no match leaves the actions", names, std::nullopt, "zzz", {kNew, kUpload}},
        {"no names at all", {}, std::nullopt, "", {kNew, kUpload}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(valuesOf(detail::configOptions(c.names, c.running, c.text)), c.expected)
            << c.what;

    const auto options = detail::configOptions({"a"}, std::nullopt, "");
    ASSERT_EQ(options.size(), 3u);
    EXPECT_EQ(options[0], (ConfigOption{"a", "a", false}));
    EXPECT_EQ(options[1], (ConfigOption{kNew, "New configuration\u2026", true}));
    EXPECT_EQ(options[2], (ConfigOption{kUpload, "Upload configuration\u2026", true}));
}

TEST(ConfigurationOptions, RepliesAndArgumentsTexts)
{
    // The list reply is a typed list's object; other kinds of value give no names.
    EXPECT_EQ(detail::configurationNamesOf(QVariant(QStringLiteral(
                  R"({"__type":"List","itemIntfID":"{D2ED1120-F7FF-556F-A98D-3F3EDF1A3874}",)"
                  R"("values":["cfg_a","Lab-1.x"]})"))),
              (QStringList{"cfg_a", "Lab-1.x"}));
    EXPECT_EQ(detail::configurationNamesOf(QVariant(QString())), QStringList());
    EXPECT_EQ(detail::configurationNamesOf(QVariant(true)), QStringList());
    for (const char* unreadable : {R"(["a","b"])", "not json", R"({"values":3})"})
        EXPECT_ANY_THROW(detail::configurationNamesOf(QVariant(QString(unreadable)))) << unreadable;

    EXPECT_EQ(detail::runningNameOf(QStringLiteral("  fast \n")), std::optional<QString>("fast"));
    EXPECT_EQ(detail::runningNameOf(QStringLiteral("fast*")), std::optional<QString>("fast"));
    EXPECT_EQ(detail::runningNameOf(QStringLiteral("fast**")), std::optional<QString>("fast*"));
    EXPECT_EQ(detail::runningNameOf(QStringLiteral("  ")), std::nullopt);
    EXPECT_EQ(detail::runningNameOf(QStringLiteral("*")), std::nullopt);

    // Names reach the device as JSON strings, whatever they hold.
    for (const QString& name : {QStringLiteral("cfg_a"), QStringLiteral("a\"b"),
                                QStringLiteral("back\\slash"), QStringLiteral("t\u00e9st")}) {
        const auto argument = detail::configurationNameArgument(name);
        const auto parsed = common::tryParseJson(argument.toStdString());
        ASSERT_TRUE(parsed && parsed->is_string()) << argument.toStdString();
        EXPECT_EQ(QString::fromStdString(parsed->get<std::string>()), name);
    }
    EXPECT_EQ(detail::configurationNameArgument("a\"b"), QStringLiteral(R"("a\"b")"));

    EXPECT_EQ(detail::exportStem(QString("lab"), "Dev/QV-1001"), "lab");
    EXPECT_EQ(detail::exportStem(std::nullopt, "Dev/QV-1001"), "QV-1001");
    EXPECT_EQ(detail::exportStem(std::nullopt, "Dev/GW/Dev/QV-2001"), "QV-2001");

    EXPECT_EQ(detail::configurationNameOfFile("/tmp/x/Setup.JSON"), "Setup");
    EXPECT_EQ(detail::configurationNameOfFile("/tmp/x/a.json.json"), "a.json");
    EXPECT_EQ(detail::configurationNameOfFile("/tmp/x/notes.txt"), "notes.txt");
    EXPECT_EQ(detail::configurationNameOfFile("/tmp/x/.json"), "");
}

class ConfigurationWidgets : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ui_kit::applyDarkTheme(*qApp); }

    void SetUp() override
    {
        m_window.resize(700, 500);
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    }

    static void press(QWidget* widget, int key)
    {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(widget, &down);
    }

    QWidget m_window;
};

TEST_F(ConfigurationWidgets, TheFieldOpensFiltersPicksAndForgetsTypedText)
{
    auto* field = new ConfigurationNameField(&m_window);
    field->move(20, 20);
    field->show();
    field->setConfigurations({"mysetup", "Setup2", "other"}, QString("lab"), false);
    EXPECT_EQ(field->lineEdit()->text(), "lab");
    EXPECT_EQ(field->size(), QSize(260, 40));
    QSignalSpy picked(field, &ConfigurationNameField::optionPicked);

    field->open();
    ASSERT_TRUE(QTest::qWaitFor([field] { return field->lineEdit()->hasFocus(); }, 20000));
    EXPECT_TRUE(field->isListOpen());
    EXPECT_LE(field->list()->height(), ConfigurationNameField::kListMaxHeight);
    EXPECT_EQ(valuesOf(field->options()),
              (QStringList{"mysetup", "Setup2", "other", "lab", kNew, kUpload}));
    auto* upload = field->list()->findChild<QLabel*>(
        QString::fromUtf8("ConfigurationOption:Upload configuration\u2026"));
    ASSERT_TRUE(upload);
    EXPECT_TRUE(upload->font().italic());
    EXPECT_FALSE(field->list()->findChild<QLabel*>("ConfigurationOption:mysetup")->font().italic());

    // Typing filters; Enter takes the first option, here a name.
    field->lineEdit()->setText("SET");
    EXPECT_EQ(valuesOf(field->options()), (QStringList{"mysetup", "Setup2", kNew, kUpload}));
    EXPECT_EQ(field->highlighted(), 0);
    press(field->lineEdit(), Qt::Key_Down);
    EXPECT_EQ(field->highlighted(), 1);
    press(field->lineEdit(), Qt::Key_Return);
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.at(0).at(0).toString(), "Setup2");
    EXPECT_FALSE(field->lineEdit()->hasFocus());
    EXPECT_FALSE(field->isListOpen());
    EXPECT_EQ(field->lineEdit()->text(), "lab");

    // Enter on a text that matches nothing is the new entry.
    field->open();
    ASSERT_TRUE(QTest::qWaitFor([field] { return field->lineEdit()->hasFocus(); }, 20000));
    field->lineEdit()->setText("nothing like it");
    press(field->lineEdit(), Qt::Key_Enter);
    ASSERT_EQ(picked.count(), 2);
    EXPECT_EQ(picked.at(1).at(0).toString(), kNew);

    // Leaving the field restores the running name and all options.
    field->open();
    ASSERT_TRUE(QTest::qWaitFor([field] { return field->lineEdit()->hasFocus(); }, 20000));
    field->lineEdit()->setText("oth");
    field->lineEdit()->clearFocus();
    EXPECT_EQ(field->lineEdit()->text(), "lab");
    EXPECT_EQ(field->options().size(), 6u);

    // A tap on a row picks it.
    field->open();
    ASSERT_TRUE(QTest::qWaitFor([field] { return field->isListOpen(); }, 20000));
    auto* other = field->list()->findChild<QLabel*>("ConfigurationOption:other");
    ASSERT_TRUE(other);
    QTest::mouseClick(other, Qt::LeftButton);
    ASSERT_EQ(picked.count(), 3);
    EXPECT_EQ(picked.at(2).at(0).toString(), "other");

    // Without a running name the field is empty and shows the hint in italics.
    field->setConfigurations({"a"}, std::nullopt, false);
    EXPECT_EQ(field->lineEdit()->text(), "");
    EXPECT_EQ(field->lineEdit()->placeholderText(), "Unnamed configuration");
    EXPECT_TRUE(field->lineEdit()->font().italic());

    // Read-only: it cannot be edited or opened.
    field->setReadOnly(true);
    field->open();
    QTest::qWait(20);
    EXPECT_FALSE(field->lineEdit()->hasFocus());
    EXPECT_FALSE(field->isListOpen());
    EXPECT_TRUE(field->lineEdit()->isReadOnly());
}

// Each opening is as high as its options want, up to the limit, whatever an
// earlier opening held: the action entries stay in sight.
TEST_F(ConfigurationWidgets, TheListOpensAtTheHeightOfItsCurrentOptions)
{
    auto* field = new ConfigurationNameField(&m_window);
    field->move(20, 20);
    field->show();
    const auto openedHeight = [field] {
        field->open();
        EXPECT_TRUE(QTest::qWaitFor([field] { return field->isListOpen(); }, 20000));
        QApplication::processEvents();
        const int height = field->list()->height();
        field->lineEdit()->clearFocus();
        EXPECT_FALSE(field->isListOpen());
        return height;
    };
    // The panel's border and margin around the rows.
    const auto rowsHeight = [](int rows) {
        return rows * ConfigurationNameField::kRowHeight;
    };
    field->setConfigurations({"alpha"}, QString("alpha"), false);
    const int three = openedHeight();
    EXPECT_GE(three, rowsHeight(3));
    const int chrome = three - rowsHeight(3);
    EXPECT_LE(chrome, 4);
    struct Case
    {
        QStringList names;
        int height;
    };
    for (const Case& c :
         {Case{{"alpha", "beta"}, rowsHeight(4) + chrome},
          Case{{"alpha", "beta", "cfg_a"}, rowsHeight(5) + chrome},
          Case{{"a", "b", "c", "d", "e", "f"}, ConfigurationNameField::kListMaxHeight},
          Case{{"alpha"}, rowsHeight(3) + chrome}}) {
        SCOPED_TRACE(c.names.join(",").toStdString());
        field->setConfigurations(c.names, c.names.first(), false);
        EXPECT_EQ(openedHeight(), c.height);
    }
    // The last row is inside the open list.
    field->setConfigurations({"alpha", "beta", "cfg_a"}, QString("cfg_a"), false);
    field->open();
    ASSERT_TRUE(QTest::qWaitFor([field] { return field->isListOpen(); }, 20000));
    auto* upload = field->list()->findChild<QLabel*>(
        QString::fromUtf8("ConfigurationOption:Upload configuration\u2026"));
    ASSERT_TRUE(upload);
    const QRect shown(upload->mapTo(field->list(), QPoint()), upload->size());
    EXPECT_TRUE(field->list()->rect().contains(shown));
    // A plain grab: the list closes when the window loses the focus.
    testing_support::savePng(m_window.grab().toImage(),
                             "configuration_option_list_after_a_new_name");
    field->lineEdit()->clearFocus();
}

TEST_F(ConfigurationWidgets, TheSaveMenuHoldsThreeItemsAndSaveNeedsARunningName)
{
    auto* button = new SaveSplitButton(&m_window);
    button->move(20, 20);
    button->show();
    QSignalSpy chosen(button, &SaveSplitButton::itemChosen);
    QSignalSpy main(button, &SaveSplitButton::mainClicked);
    button->mainPart()->click();
    EXPECT_EQ(main.count(), 1);

    button->menuArrow()->click();
    ASSERT_TRUE(button->isMenuOpen());
    for (const char* value : {"save", "saveAs", "export"}) {
        auto* item = button->menuItem(value);
        ASSERT_TRUE(item) << value;
        EXPECT_EQ(item->height(), SaveSplitButton::kItemHeight) << value;
    }
    EXPECT_GT(button->menu()->geometry().top(), button->geometry().bottom());
    EXPECT_FALSE(button->menuItem("save")->isEnabled());
    button->choose("save");
    EXPECT_EQ(chosen.count(), 0) << "disabled without a running name";
    button->choose("saveAs");
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toString(), "saveAs");
    EXPECT_FALSE(button->isMenuOpen());

    button->setSaveEnabled(true);
    button->openMenu();
    EXPECT_TRUE(button->menuItem("save")->isEnabled());
    // A press beside the menu closes it.
    QTest::mouseClick(&m_window, Qt::LeftButton, {}, QPoint(600, 450));
    EXPECT_FALSE(button->isMenuOpen());
}

TEST_F(ConfigurationWidgets, TheNameDialogChecksAsTheOperatorTypes)
{
    struct Case
    {
        QString typed;
        QString error;
    };
    const Case cases[] = {
        {"my setup", "Spaces are not allowed"},
        {QString(65, QLatin1Char('a')), "Use at most 64 characters"},
        {"a/b", "Use only letters, digits, _ - and ."},
        {"   ", "Please enter a configuration name!"},
        {"", "Please enter a configuration name!"},
    };
    for (const auto& c : cases) {
        std::optional<QString> answer = QString("unset");
        auto asking = [](QPointer<QWidget> screen,
                         std::optional<QString>& answer) -> QCoro::Task<> {
            answer = co_await askConfigurationName(screen);
        }(&m_window, answer);
        auto* field = m_window.findChild<QLineEdit*>(kConfigurationNameFieldName);
        ASSERT_TRUE(field);
        auto* save = m_window.findChild<QPushButton*>("SAVE");
        ASSERT_TRUE(save);
        EXPECT_FALSE(save->isEnabled());
        field->setText("x");
        EXPECT_TRUE(save->isEnabled());
        field->setText(c.typed);
        auto* error = m_window.findChild<QLabel*>(kConfigurationNameErrorName);
        EXPECT_EQ(error->text(), c.error) << c.typed.toStdString();
        EXPECT_FALSE(error->isHidden());
        EXPECT_FALSE(save->isEnabled()) << c.typed.toStdString();
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_TRUE(m_window.findChild<QLineEdit*>(kConfigurationNameFieldName))
            << "Enter keeps a refused name's dialog open";
        m_window.findChild<QPushButton*>("CANCEL")->click();
        ASSERT_TRUE(testing_support::runToEnd(std::move(asking)));
        EXPECT_EQ(answer, std::nullopt);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::optional<QString> answer;
    auto asking = [](QPointer<QWidget> screen, std::optional<QString>& answer) -> QCoro::Task<> {
        answer = co_await askConfigurationName(screen);
    }(&m_window, answer);
    auto* field = m_window.findChild<QLineEdit*>(kConfigurationNameFieldName);
    ASSERT_TRUE(field);
    field->setText(" name1 ");
    auto* save = m_window.findChild<QPushButton*>("SAVE");
    EXPECT_TRUE(save->isEnabled());
    EXPECT_TRUE(m_window.findChild<QLabel*>(kConfigurationNameErrorName)->isHidden());
    save->click();
    ASSERT_TRUE(testing_support::runToEnd(std::move(asking)));
    EXPECT_EQ(answer, std::optional<QString>("name1"));
}

} // namespace
} // namespace component_views
