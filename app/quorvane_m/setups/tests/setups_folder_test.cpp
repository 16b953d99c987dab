#include "quorvane_m/shell/setups_folder_cubit.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

namespace setups {
namespace {

using shell::ClearViewsOnNewConfig;
using shell::SetupsFolderChoice;
using shell::SetupsFolderCubit;
using shell::SetupsSource;

class SetupsFolder : public ::testing::Test
{
protected:
    std::unique_ptr<SetupsFolderCubit> loaded(SetupsFolderCubit::DocumentsProvider provider)
    {
        auto cubit = std::make_unique<SetupsFolderCubit>(m_repository, std::move(provider));
        EXPECT_FALSE(cubit->state().loaded);
        EXPECT_EQ(cubit->state().effectiveRoot(), QString());
        QCoro::waitFor(cubit->ready());
        EXPECT_TRUE(cubit->isReady());
        return cubit;
    }

    static QString docs() { return QStringLiteral("/docs/QuorvaneM"); }

    QTemporaryDir m_dir;
    platform::PreferencesStore m_store{m_dir.filePath(QStringLiteral("preferences.json"))};
    shell::LocalStorageRepository m_repository{m_store};
};

struct StoredCase
{
    const char* name;
    const char* choice; // nullptr: absent
    const char* customPath;
    SetupsFolderChoice expectedChoice;
    const char* expectedRoot;
};

class SetupsFolderStored : public SetupsFolder, public ::testing::WithParamInterface<StoredCase>
{};

TEST_P(SetupsFolderStored, LoadsAsTheTableSays)
{
    const auto& row = GetParam();
    if (row.choice)
        m_store.setString(QStringLiteral("setups_folder_choice"), QString::fromUtf8(row.choice));
    if (row.customPath)
        m_store.setString(QStringLiteral("setups_folder_custom_path"),
                          QString::fromUtf8(row.customPath));
    const auto cubit = loaded(&SetupsFolder::docs);
    EXPECT_TRUE(cubit->state().loaded);
    EXPECT_EQ(cubit->state().choice, row.expectedChoice);
    EXPECT_EQ(cubit->state().appDocumentsPath, docs());
    EXPECT_EQ(cubit->state().effectiveRoot(), QString::fromUtf8(row.expectedRoot));
}

INSTANTIATE_TEST_SUITE_P(
    Preferences, SetupsFolderStored,
    ::testing::Values(StoredCase{"Nothing", nullptr, nullptr, SetupsFolderChoice::appDocuments,
                                 "/docs/QuorvaneM"},
                      StoredCase{"Custom", "custom", "/mine", SetupsFolderChoice::custom, "/mine"},
                      StoredCase{"CustomWithoutPath", "custom", nullptr,
                                 SetupsFolderChoice::appDocuments, "/docs/QuorvaneM"},
                      StoredCase{"CustomWithEmptyPath", "custom", "",
                                 SetupsFolderChoice::appDocuments, "/docs/QuorvaneM"},
                      StoredCase{"WrongCase", "Custom", "/mine", SetupsFolderChoice::appDocuments,
                                 "/docs/QuorvaneM"},
                      StoredCase{"DefaultWithPath", "appDocuments", "/mine",
                                 SetupsFolderChoice::appDocuments, "/docs/QuorvaneM"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetupsFolder, AFailedLoadStillEndsWithTheDefaults)
{
    m_store.setString(QStringLiteral("setups_folder_choice"), QStringLiteral("custom"));
    m_store.setString(QStringLiteral("setups_folder_custom_path"), QStringLiteral("/mine"));
    const auto cubit = loaded([]() -> QString { throw std::runtime_error("no documents"); });
    EXPECT_TRUE(cubit->state().loaded);
    EXPECT_EQ(cubit->state().choice, SetupsFolderChoice::appDocuments);
    EXPECT_EQ(cubit->state().appDocumentsPath, QString());
    EXPECT_EQ(cubit->state().customPath, std::nullopt);
}

TEST_F(SetupsFolder, SelectionsAreStoredAndTheCustomPathIsKept)
{
    const auto cubit = loaded(&SetupsFolder::docs);
    cubit->selectCustomFolder(QStringLiteral("/mine"));
    EXPECT_EQ(cubit->state().effectiveRoot(), QStringLiteral("/mine"));
    EXPECT_EQ(m_store.getString(QStringLiteral("setups_folder_choice")), QStringLiteral("custom"));
    cubit->selectAppDocuments();
    EXPECT_EQ(cubit->state().customPath, QStringLiteral("/mine"));
    EXPECT_EQ(cubit->state().effectiveRoot(), docs());
    EXPECT_EQ(m_store.getString(QStringLiteral("setups_folder_choice")),
              QStringLiteral("appDocuments"));
    EXPECT_EQ(m_store.getString(QStringLiteral("setups_folder_custom_path")),
              QStringLiteral("/mine"));
    cubit->selectCustomFolder(QString());
    EXPECT_FALSE(m_store.getString(QStringLiteral("setups_folder_custom_path")));
    EXPECT_EQ(cubit->state().effectiveRoot(), docs());
}

TEST_F(SetupsFolder, SourcesAndClearViewsReadTheirBareNames)
{
    struct Row
    {
        const char* stored;
        SetupsSource source;
        ClearViewsOnNewConfig clearViews;
    };
    const std::vector<Row> rows{
        {nullptr, SetupsSource::device, ClearViewsOnNewConfig::ask},
        {"local", SetupsSource::local, ClearViewsOnNewConfig::ask},
        {"always", SetupsSource::device, ClearViewsOnNewConfig::always},
        {"never", SetupsSource::device, ClearViewsOnNewConfig::never},
        {"Local", SetupsSource::device, ClearViewsOnNewConfig::ask},
        {"ClearViewsOnNewConfig.never", SetupsSource::device, ClearViewsOnNewConfig::ask}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stored ? row.stored : "absent");
        if (row.stored) {
            m_store.setString(QStringLiteral("setups_source"), QString::fromUtf8(row.stored));
            m_store.setString(QStringLiteral("clear_views_on_new_config"),
                              QString::fromUtf8(row.stored));
        }
        EXPECT_EQ(m_repository.getSetupsSource(), row.source);
        EXPECT_EQ(m_repository.getClearViewsOnNewConfig(), row.clearViews);
    }
    m_repository.setSetupsSource(SetupsSource::local);
    m_repository.setClearViewsOnNewConfig(ClearViewsOnNewConfig::never);
    EXPECT_EQ(m_store.getString(QStringLiteral("setups_source")), QStringLiteral("local"));
    EXPECT_EQ(m_store.getString(QStringLiteral("clear_views_on_new_config")),
              QStringLiteral("never"));
}

} // namespace
} // namespace setups
