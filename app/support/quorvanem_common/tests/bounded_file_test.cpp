#include "quorvane/testing/pipe_file.h"
#include "quorvanem/common/bounded_file.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using common::FileRefusal;

constexpr qint64 kLimit = 4096;

struct SizeCase
{
    const char* name;
    qint64 size;
    bool reads;
};

class BoundedFileSizes : public testing::TestWithParam<SizeCase>
{};

TEST_P(BoundedFileSizes, ReadWithinTheLimitAndRefusedPastIt)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("file.bin"));
    // Past a few pages the file is sparse: it costs no disk and is never read.
    const bool written = GetParam().size <= kLimit + 1;
    QByteArray content(written ? static_cast<qsizetype>(GetParam().size) : 0, 'x');
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i % 251);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(content), content.size());
    if (!written)
        ASSERT_TRUE(file.resize(GetParam().size));
    file.close();

    const auto read = common::readBoundedFile(path, kLimit);
    if (GetParam().reads) {
        ASSERT_TRUE(read) << read.error.toStdString();
        EXPECT_EQ(*read.bytes, content);
        EXPECT_TRUE(read.error.isEmpty());
    } else {
        EXPECT_FALSE(read);
        EXPECT_EQ(read.refusal, FileRefusal::tooLarge);
        EXPECT_FALSE(read.error.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, BoundedFileSizes,
    testing::Values(SizeCase{"empty", 0, true}, SizeCase{"justUnder", kLimit - 1, true},
                    SizeCase{"atTheLimit", kLimit, true}, SizeCase{"justOver", kLimit + 1, false},
                    SizeCase{"fourGigabytes", qint64{4} << 30, false}),
    [](const testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

// A pipe without a writer: opening it the usual way waits for good.
TEST(BoundedFile, APipeIsRefusedWithoutWaitingForAWriter)
{
    QTemporaryDir folder;
    testing_support::PipeFile pipe(folder.filePath(QStringLiteral("pipe")));
    ASSERT_TRUE(pipe.made());
    const QString link = folder.filePath(QStringLiteral("link.qms"));
    ASSERT_TRUE(QFile::link(pipe.path(), link));
    for (const auto& path : {pipe.path(), link}) {
        const auto read = common::readBoundedFile(path, kLimit);
        EXPECT_FALSE(read);
        EXPECT_EQ(read.refusal, FileRefusal::notRegular) << path.toStdString();
    }
    EXPECT_FALSE(pipe.readerWaited());
}

TEST(BoundedFile, FoldersDevicesAndMissingFilesAreRefused)
{
    QTemporaryDir folder;
    const struct
    {
        QString path;
        FileRefusal refusal;
    } cases[] = {
        {folder.path(), FileRefusal::notRegular},
        {QStringLiteral("/dev/zero"), FileRefusal::notRegular},
        {folder.filePath(QStringLiteral("missing.json")), FileRefusal::unreadable},
        {QString(), FileRefusal::unreadable},
    };
    for (const auto& [path, refusal] : cases) {
        const auto read = common::readBoundedFile(path, kLimit);
        EXPECT_FALSE(read) << path.toStdString();
        EXPECT_EQ(read.refusal, refusal) << path.toStdString();
        EXPECT_FALSE(read.error.isEmpty()) << path.toStdString();
    }
}

} // namespace
