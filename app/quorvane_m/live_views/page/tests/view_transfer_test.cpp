// Views exported to a file and imported from one or from a setup archive,
// through the menu's routines with the dialogs answered by script.

#include "live_bench.h"
#include "quorvane/testing/pipe_file.h"
#include "quorvane_m/live_views/view_transfer.h"
#include "quorvane_m/setups/qms_archive.h"
#include "quorvane_m/setups/qms_encoder.h"
#include "quorvane_m/setups/qms_parse_exception.h"
#include "quorvanem/ui_kit/notice_host.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>

namespace live_views {
namespace {

using testing::run;

// Every "id" under "data", at any depth.
void collectIds(const common::Json& areas, std::vector<std::string>& ids)
{
    for (const auto& area : areas) {
        const auto& data = area.at("data");
        ids.push_back(data.at("id").get<std::string>());
        if (data.contains("areas"))
            collectIds(data.at("areas"), ids);
    }
}

common::Json viewWithNested()
{
    return common::parseJson(
        R"({"version":"1","index":4,"name":"N","locked":false,"axis":"Axis.vertical","areas":[)"
        R"({"data":)" +
        common::writeJson(testing::barMap("bar_1")) +
        R"(,"flex":100.0},{"data":{"type":"serializableMultiSplitView","id":"nested-1",)"
        R"("axis":"Axis.horizontal","areas":[{"data":)" +
        common::writeJson(testing::barMap("bar_2")) + R"(,"flex":1.0},{"data":)" +
        common::writeJson(testing::barMap("bar_3")) + R"(,"flex":2.0}]},"flex":100.0}]})");
}

TEST(ReassignWidgetIds, GivesEveryInstrumentAndNestedSplitANewBareId)
{
    const auto view = viewWithNested();
    const auto once = reassignWidgetIds(view);
    const auto twice = reassignWidgetIds(view);
    std::vector<std::string> before, first, second;
    collectIds(view.at("areas"), before);
    collectIds(once.at("areas"), first);
    collectIds(twice.at("areas"), second);
    ASSERT_EQ(first.size(), 4u);
    const QRegularExpression v4(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    std::set<std::string> all(before.begin(), before.end());
    for (const auto& id : first) {
        EXPECT_TRUE(v4.match(QString::fromStdString(id)).hasMatch()) << id;
        all.insert(id);
    }
    all.insert(second.begin(), second.end());
    EXPECT_EQ(all.size(), 12u) << "no id is shared";
    // Nothing but the ids changed.
    auto stripped = [](common::Json json) {
        std::function<void(common::Json&)> strip = [&](common::Json& areas) {
            for (auto& area : areas) {
                area["data"].erase("id");
                if (area["data"].contains("areas"))
                    strip(area["data"]["areas"]);
            }
        };
        strip(json["areas"]);
        return json;
    };
    EXPECT_EQ(stripped(once), stripped(view));
    EXPECT_EQ(view.at("index"), 4);
}

class ViewTransfer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(900, 600);
        window.show();
        run(live.cubit().getViews());
    }

    ViewTransferDeps deps()
    {
        return ViewTransferDeps{live.cubit(), live.views.devices, live.dialogs,
                                setups::noSubdeviceListing()};
    }
    QString notice()
    {
        auto* host = ui_kit::NoticeHost::of(&window);
        return host->isShowing() ? host->text() : QString();
    }
    QString write(const QString& name, const QByteArray& bytes)
    {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
    QPushButton* button(const char* text)
    {
        return window.findChild<QPushButton*>(QString::fromLatin1(text));
    }
    std::vector<std::string> instrumentIds()
    {
        std::vector<std::string> ids;
        for (const auto& view : live.cubit().getViewsFromRepo())
            for (const auto& widget : collectWidgets(*view.controller()))
                ids.push_back(widget->id());
        return ids;
    }

    testing::LiveBench live;
    QTemporaryDir folder;
    QWidget window;
};

TEST_F(ViewTransfer, ANonAsciiViewGoesOutAndComesBackTwiceWithDistinctIds)
{
    auto& views = live.cubit();
    ASSERT_TRUE(run(views.renameView(0, QStringLiteral("Prüfstand °C"))));
    ASSERT_TRUE(run(views.addWidgetToView(0, testing::bar("bar_grad"))));
    const QString path = folder.filePath(QStringLiteral("out.json"));
    live.dialogs.answer(path);
    ASSERT_TRUE(run(exportCurrentView(&window, deps())));
    ASSERT_EQ(live.dialogs.requests().size(), 1u);
    const auto& request = live.dialogs.requests().front();
    EXPECT_EQ(request.proposedName, QStringLiteral("export_Prüfstand °C.json"));
    EXPECT_EQ(request.title, QStringLiteral("Save export_Prüfstand °C.json"));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    ASSERT_FALSE(bytes.startsWith("\xEF\xBB\xBF")) << "no byte-order mark";
    EXPECT_EQ(bytes.toStdString(), common::writeJson(views.currentView()->toJson()))
        << "compact, UTF-8";
    EXPECT_TRUE(bytes.contains("Prüfstand °C"));
    EXPECT_EQ(notice(), QString());

    // Onto the device's only view, which holds the original: appended twice.
    live.dialogs.answer(path);
    ASSERT_TRUE(run(importViewFromFile(&window, deps())));
    live.dialogs.answer(path);
    ASSERT_TRUE(run(importViewFromFile(&window, deps())));
    ASSERT_EQ(views.getViewsFromRepo().size(), 3u);
    EXPECT_EQ(views.getViewsFromRepo()[2].name(), QStringLiteral("Prüfstand °C"));
    EXPECT_EQ(views.getCurrentPage(), 2);
    const auto ids = instrumentIds();
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 3u);
    EXPECT_EQ(notice(), QString());
}

// The proposed name cannot point into a folder or hold control characters;
// the file keeps the view's own name.
TEST_F(ViewTransfer, TheProposedFileNameHasNoSlashesOrControlCharacters)
{
    struct Case
    {
        QString view;
        QString file;
    };
    const Case cases[] = {
        {QStringLiteral("ünï °C/x"), QStringLiteral("export_ünï °C_x.json")},
        {QStringLiteral("a\\b"), QStringLiteral("export_a_b.json")},
        {QStringLiteral("tab\there\nnow\x7f"), QStringLiteral("export_tab_here_now_.json")},
        {QString::fromUtf8("c1\xC2\x85"
                           "end"),
         QStringLiteral("export_c1_end.json")},
        {QStringLiteral("plain.name"), QStringLiteral("export_plain.name.json")},
    };
    auto& views = live.cubit();
    ASSERT_TRUE(run(views.addWidgetToView(0, testing::bar("bar_named"))));
    for (const auto& [viewName, fileName] : cases) {
        ASSERT_TRUE(run(views.renameView(0, viewName)));
        const QString path = folder.filePath(fileName);
        live.dialogs.answer(path);
        ASSERT_TRUE(run(exportCurrentView(&window, deps())));
        const auto& request = live.dialogs.requests().back();
        EXPECT_EQ(request.proposedName, fileName) << viewName.toStdString();
        EXPECT_EQ(request.title, QStringLiteral("Save ") + fileName);
        QFile written(path);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << fileName.toStdString();
        const auto json = common::parseJson(written.readAll().toStdString());
        EXPECT_EQ(QString::fromStdString(json.at("name").get<std::string>()), viewName);
    }
    EXPECT_EQ(notice(), QString());
}

TEST_F(ViewTransfer, AnImportReplacesAnEmptyLastView)
{
    const QString path = write(QStringLiteral("one.json"),
                               QByteArray::fromStdString(common::writeJson(viewWithNested())));
    live.dialogs.answer(path);
    ASSERT_TRUE(run(importViewFromFile(&window, deps())));
    const auto& views = live.cubit().getViewsFromRepo();
    ASSERT_EQ(views.size(), 1u) << "View1 was empty";
    EXPECT_EQ(views[0].name(), QStringLiteral("N"));
    EXPECT_EQ(views[0].index(), 0);
    EXPECT_EQ(instrumentIds().size(), 3u);
}

TEST_F(ViewTransfer, AFailedExportSaysSoAndLeavesTheFileWhole)
{
    ASSERT_TRUE(run(live.cubit().addWidgetToView(0, testing::bar("bar_1"))));
    QFile version(QStringLiteral("/proc/version"));
    ASSERT_TRUE(version.open(QIODevice::ReadOnly));
    const QByteArray before = version.readAll();
    version.close();
    // Nothing can be created beside it, not even by root.
    live.dialogs.answer(QStringLiteral("/proc/version"));
    ASSERT_TRUE(run(exportCurrentView(&window, deps())));
    EXPECT_EQ(notice(), QStringLiteral("Export failed"));
    EXPECT_EQ(ui_kit::NoticeHost::of(&window)->color(), ui_kit::NoticeColor::red);
    ASSERT_TRUE(version.open(QIODevice::ReadOnly));
    EXPECT_EQ(version.readAll(), before);
}

TEST_F(ViewTransfer, CancelledDialogsDoNothing)
{
    ASSERT_TRUE(run(exportCurrentView(&window, deps())));
    ASSERT_TRUE(run(importViewFromFile(&window, deps())));
    ASSERT_TRUE(run(importViewsFromQms(&window, deps())));
    EXPECT_EQ(notice(), QString());
    EXPECT_EQ(live.cubit().getViewsFromRepo().size(), 1u);
    ASSERT_EQ(live.dialogs.requests().size(), 3u);
    EXPECT_EQ(live.dialogs.requests()[2].kind, platform::ScriptedFileDialogs::Kind::setupArchive);
}

struct BadFile
{
    const char* name;
    QByteArray bytes;
};

class ViewImportErrors : public ViewTransfer, public ::testing::WithParamInterface<BadFile>
{};

TEST_P(ViewImportErrors, SayErrorReadingFile)
{
    live.dialogs.answer(write(QStringLiteral("bad.json"), GetParam().bytes));
    const auto before = live.views.storedText(QStringLiteral("control_layouts_test"));
    ASSERT_TRUE(run(importViewFromFile(&window, deps())));
    EXPECT_EQ(notice(), QStringLiteral("Error reading file"));
    EXPECT_EQ(live.cubit().getViewsFromRepo().size(), 1u);
    EXPECT_EQ(live.views.storedText(QStringLiteral("control_layouts_test")), before);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ViewImportErrors,
    ::testing::Values(BadFile{"list", R"([{"name":"x","areas":[]}])"},
                      BadFile{"notJson", "views, but not as JSON"},
                      BadFile{"notUtf8", "{\"name\":\"\xC3\x28\",\"areas\":[]}"},
                      BadFile{"noName", R"({"areas":[]})"}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

struct SizedFile
{
    const char* name;
    qint64 size;
    bool loads;
};

void PrintTo(const SizedFile& file, std::ostream* out)
{
    *out << file.name;
}

class ViewFileSizes : public ViewTransfer, public ::testing::WithParamInterface<SizedFile>
{};

// A view padded with blanks to the size: at the bound it comes in, past it
// the file is refused before it is read. (Reading just under the bound is the
// file reader's own table; a file this size takes seconds in a debug build.)
TEST_P(ViewFileSizes, LoadUpToTheBoundAndAreRefusedPastIt)
{
    const QByteArray view = R"({"name":"Sized","areas":[]})";
    const QByteArray bytes = view + QByteArray(GetParam().size - view.size(), ' ');
    live.dialogs.answer(write(QStringLiteral("sized.json"), bytes));
    const auto before = live.views.storedText(QStringLiteral("control_layouts_test"));
    ASSERT_TRUE(run(importViewFromFile(&window, deps())));
    ASSERT_EQ(live.cubit().getViewsFromRepo().size(), 1u);
    if (GetParam().loads) {
        EXPECT_EQ(notice(), QString());
        EXPECT_EQ(live.cubit().getViewsFromRepo()[0].name(), QStringLiteral("Sized"));
        return;
    }
    EXPECT_EQ(notice(), QStringLiteral("Error reading file"));
    EXPECT_EQ(live.cubit().getViewsFromRepo()[0].name(), QStringLiteral("View1"));
    EXPECT_EQ(live.views.storedText(QStringLiteral("control_layouts_test")), before);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ViewFileSizes,
                         ::testing::Values(SizedFile{"atTheBound", kMaxViewFileBytes, true},
                                           SizedFile{"justOver", kMaxViewFileBytes + 1, false}),
                         [](const ::testing::TestParamInfo<SizedFile>& info) {
                             return std::string(info.param.name);
                         });

// What a pick may find besides a view file; none of it is read, and nothing
// waits on a pipe.
TEST_F(ViewTransfer, HostileFilesAreRefusedWithNothingStored)
{
    const auto named = [](qsizetype length) {
        return QByteArray(R"({"name":")") + QByteArray(length, 'n') + R"(","areas":[]})";
    };
    testing_support::PipeFile pipe(folder.filePath(QStringLiteral("pipe.json")));
    ASSERT_TRUE(pipe.made());
    QFile sparse(folder.filePath(QStringLiteral("sparse.json")));
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly) && sparse.resize(qint64{4} << 30));
    sparse.close();
    const QString qmsCases[] = {pipe.path(), QStringLiteral("/dev/zero"), sparse.fileName(),
                                folder.path()};
    const QString viewCases[] = {
        write(QStringLiteral("name50MB.json"), named(50 << 20)),
        write(QStringLiteral("nameOver.json"), named(qsizetype(kMaxViewTextBytes) + 1)),
        pipe.path(),
        QStringLiteral("/dev/zero"),
        sparse.fileName(),
        folder.path()};
    const auto before = live.views.storedText(QStringLiteral("control_layouts_test"));
    const auto expectNothingChanged = [&](const QString& path) {
        ASSERT_EQ(live.cubit().getViewsFromRepo().size(), 1u) << path.toStdString();
        EXPECT_EQ(live.cubit().getViewsFromRepo()[0].name(), QStringLiteral("View1"));
        EXPECT_EQ(live.views.storedText(QStringLiteral("control_layouts_test")), before);
        ui_kit::NoticeHost::of(&window)->hide();
    };
    for (const auto& path : viewCases) {
        live.dialogs.answer(path);
        ASSERT_TRUE(run(importViewFromFile(&window, deps())));
        EXPECT_EQ(notice(), QStringLiteral("Error reading file")) << path.toStdString();
        expectNothingChanged(path);
    }
    for (const auto& path : qmsCases) {
        live.dialogs.answer(path);
        ASSERT_TRUE(run(importViewsFromQms(&window, deps())));
        EXPECT_EQ(notice(), QStringLiteral("Error reading QMS file")) << path.toStdString();
        EXPECT_EQ(button("CONFIRM"), nullptr);
        expectNothingChanged(path);
    }
    EXPECT_FALSE(pipe.readerWaited()) << "a reader waited for the pipe's writer";
}

QByteArray archiveWith(std::optional<QByteArray> views)
{
    setups::QmsArchive archive;
    archive.addFile(QStringLiteral("config.json"), R"({"serialNumber":"QV-1001"})");
    if (views)
        archive.addFile(QStringLiteral("views.json"), *views);
    return setups::encodeZip(archive);
}

struct BadArchive
{
    const char* name;
    QByteArray bytes;
    const char* message;
};

class QmsImportErrors : public ViewTransfer, public ::testing::WithParamInterface<BadArchive>
{};

TEST_P(QmsImportErrors, SayWhatIsWrong)
{
    live.dialogs.answer(write(QStringLiteral("bad.qms"), GetParam().bytes));
    const auto before = live.views.storedText(QStringLiteral("control_layouts_test"));
    ASSERT_TRUE(run(importViewsFromQms(&window, deps())));
    EXPECT_EQ(notice(), QString::fromUtf8(GetParam().message));
    EXPECT_EQ(button("CONFIRM"), nullptr);
    ASSERT_EQ(live.cubit().getViewsFromRepo().size(), 1u);
    EXPECT_EQ(live.cubit().getViewsFromRepo()[0].name(), QStringLiteral("View1"));
    EXPECT_EQ(live.views.storedText(QStringLiteral("control_layouts_test")), before);
}

// A newer instrument than this reader knows: the one view cannot be built.
QByteArray archiveWithOneUnreadableView()
{
    auto newer = testing::barMap("bar_new");
    newer["version"] = 2;
    const std::string good = R"({"name":"Good","areas":[{"data":)" +
                             common::writeJson(testing::barMap("bar_ok")) + R"(,"flex":1.0}]})";
    const std::string bad =
        R"({"name":"Bad","areas":[{"data":)" + common::writeJson(newer) + R"(,"flex":1.0}]})";
    return archiveWith(QByteArray::fromStdString("[" + good + "," + bad + "]"));
}

INSTANTIATE_TEST_SUITE_P(
    Archives, QmsImportErrors,
    ::testing::Values(BadArchive{"noViews", archiveWith(std::nullopt), "Invalid QMS file"},
                      BadArchive{"oneUnreadableView", archiveWithOneUnreadableView(),
                                 "Setup file contains invalid views (views.json)"},
                      BadArchive{"viewsNotAList", archiveWith(R"({"a":1})"),
                                 "Error reading QMS file"},
                      BadArchive{"noScreens", archiveWith("[]"), "QMS file contains no screens"},
                      BadArchive{"notZip", "PK? not at all", "Error reading QMS file"}),
    [](const ::testing::TestParamInfo<BadArchive>& info) { return std::string(info.param.name); });

struct DeepView
{
    const char* name;
    int depth;
    bool loads;
    // What the import from a setup archive says; none where it shows nothing.
    const char* qmsMessage;
};

// Views nested to and past the deepest split tree a view may hold: within the
// bound they come in whole, past it they are refused with the views and the
// stored record left as they were.
class DeepViewImports : public ViewTransfer, public ::testing::WithParamInterface<DeepView>
{
protected:
    void SetUp() override
    {
        ViewTransfer::SetUp();
        ASSERT_TRUE(run(live.cubit().addWidgetToView(0, testing::bar("bar_0"))));
        before = live.views.storedText(QStringLiteral("control_layouts_test"));
    }
    void expectUnchanged()
    {
        const auto& views = live.cubit().getViewsFromRepo();
        ASSERT_EQ(views.size(), 1u);
        EXPECT_EQ(views[0].name(), QStringLiteral("View1"));
        EXPECT_EQ(instrumentIds(), (std::vector<std::string>{"bar_0"}));
        EXPECT_EQ(live.views.storedText(QStringLiteral("control_layouts_test")), before);
    }

    std::string before;
};

TEST_P(DeepViewImports, FromAFile)
{
    const auto text = testing::deepViewText(GetParam().depth);
    live.dialogs.answer(write(QStringLiteral("deep.json"), QByteArray::fromStdString(text)));
    ASSERT_TRUE(run(importViewFromFile(&window, deps())));
    if (!GetParam().loads) {
        EXPECT_EQ(notice(), QStringLiteral("Error reading file"));
        expectUnchanged();
        return;
    }
    EXPECT_EQ(notice(), QString());
    const auto& views = live.cubit().getViewsFromRepo();
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[1].name(), QStringLiteral("Deep"));
    EXPECT_EQ(splitDepth(*views[1].controller()), GetParam().depth);
    const auto ids = instrumentIds();
    EXPECT_EQ(ids.size(), 2u);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "deep_bar"), 0) << "ids reassigned";
    EXPECT_NE(live.views.storedText(QStringLiteral("control_layouts_test")), before);
}

TEST_P(DeepViewImports, FromASetupArchive)
{
    const auto views = "[" + testing::deepViewText(GetParam().depth) + "]";
    live.dialogs.answer(
        write(QStringLiteral("deep.qms"), archiveWith(QByteArray::fromStdString(views))));
    auto importing = importViewsFromQms(&window, deps());
    if (!GetParam().loads) {
        ASSERT_TRUE(run(std::move(importing)));
        EXPECT_EQ(button("CONFIRM"), nullptr) << "nothing to replace the views with";
        EXPECT_EQ(notice(), QString::fromUtf8(GetParam().qmsMessage));
        expectUnchanged();
        return;
    }
    ASSERT_TRUE(testing::waitUntil([&] { return button("CONFIRM") != nullptr; }));
    button("CONFIRM")->click();
    ASSERT_TRUE(run(std::move(importing)));
    ASSERT_TRUE(testing::waitUntil([&] {
        const auto& now = live.cubit().getViewsFromRepo();
        return now.size() == 1u && now[0].name() == QStringLiteral("Deep");
    }));
    EXPECT_EQ(splitDepth(*live.cubit().getViewsFromRepo()[0].controller()), GetParam().depth);
    EXPECT_EQ(notice(), QString());
}

INSTANTIATE_TEST_SUITE_P(
    Depths, DeepViewImports,
    ::testing::Values(DeepView{"justUnder", kMaxSplitDepth - 1, true, nullptr},
                      DeepView{"atTheBound", kMaxSplitDepth, true, nullptr},
                      DeepView{"justOver", kMaxSplitDepth + 1, false,
                               "Setup file contains invalid views (views.json)"},
                      DeepView{"deep3000", 3000, false, "Error reading QMS file"},
                      DeepView{"deep100000", 100000, false, "Error reading QMS file"}),
    [](const ::testing::TestParamInfo<DeepView>& info) { return std::string(info.param.name); });

TEST_F(ViewTransfer, ASetupArchiveReplacesTheViewsOnlyWhenConfirmed)
{
    setups::QuorvaneMSetup setup;
    setup.name = QStringLiteral("bench");
    setup.configJson = QStringLiteral(R"({"serialNumber":"QV-1001"})");
    setup.views = {viewWithNested(), common::parseJson(R"({"name":"Second","areas":[]})")};
    const QString path =
        write(QStringLiteral("setup.qms"), setups::encodeQms(setup, QStringLiteral("none")));
    const auto before = live.views.storedText(QStringLiteral("control_layouts_test"));

    live.dialogs.answer(path);
    auto cancelled = importViewsFromQms(&window, deps());
    ASSERT_TRUE(testing::waitUntil([&] { return button("CANCEL") != nullptr; }));
    button("CANCEL")->click();
    ASSERT_TRUE(run(std::move(cancelled)));
    EXPECT_EQ(live.cubit().getViewsFromRepo().size(), 1u);
    EXPECT_EQ(live.views.storedText(QStringLiteral("control_layouts_test")), before);
    testing::settle();

    live.dialogs.answer(path);
    auto confirmed = importViewsFromQms(&window, deps());
    ASSERT_TRUE(testing::waitUntil([&] { return button("CONFIRM") != nullptr; }));
    button("CONFIRM")->click();
    ASSERT_TRUE(run(std::move(confirmed)));
    ASSERT_TRUE(testing::waitUntil([&] { return live.cubit().getViewsFromRepo().size() == 2u; }));
    const auto& views = live.cubit().getViewsFromRepo();
    EXPECT_EQ(views[0].name(), QStringLiteral("N"));
    EXPECT_EQ(views[1].name(), QStringLiteral("Second"));
    // The file said 4 for the first: positions win, instruments' pages too.
    EXPECT_EQ(views[0].index(), 0);
    EXPECT_EQ(views[1].index(), 1);
    for (const auto& widget : collectWidgets(*views[0].controller()))
        EXPECT_EQ(live.views.hub.widgetPageIndex(widget->id()), 0) << widget->id();
    EXPECT_EQ(live.cubit().getCurrentPage(), 0);
    const auto ids = instrumentIds();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "bar_1"), 0) << "ids reassigned";
    EXPECT_NE(live.views.storedText(QStringLiteral("control_layouts_test")), before);
}

} // namespace
} // namespace live_views
