#include "quorvane_m/live_views/view_transfer.h"

#include "live_texts.h"
#include "quorvane/platform/file_dialogs.h"
#include "quorvane_m/connection/opendaq_device_repository.h"
#include "quorvane_m/setups/qms_archive.h"
#include "quorvane_m/setups/qms_image_utils.h"
#include "quorvane_m/setups/qms_parse_exception.h"
#include "quorvane_m/shell/error_handlers.h"
#include "quorvanem/common/bounded_file.h"
#include "quorvanem/common/json_nesting.h"
#include "quorvanem/common/utf8.h"
#include "quorvanem/ui_kit/notice_host.h"
#include "quorvanem/ui_kit/notification_dialogs.h"

#include <QDebug>
#include <QUuid>
#include <chrono>

namespace live_views {

namespace {

using namespace std::chrono_literals;

const char* const kNestedType = "serializableMultiSplitView";
// Far past a view at the deepest split tree it may hold (three JSON levels a
// split, and its instruments).
constexpr int kMaxViewFileNesting = 512;

std::string bareUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

// Every view of the file as one more view: 0 without views, the count when
// the last view holds something, else the empty last view's place.
int importIndex(const std::vector<ControlLayout>& views)
{
    if (views.empty())
        return 0;
    const int count = static_cast<int>(views.size());
    return views.back().isEmpty() ? count - 1 : count;
}

// Only a regular file within the reader's limit; anything else is refused
// before it is read.
std::optional<QByteArray> readPicked(const QString& path, qint64 maxBytes)
{
    auto read = common::readBoundedFile(path, maxBytes);
    if (!read)
        qDebug().noquote() << "LiveMenuItems: cannot read" << path << read.error;
    return std::move(read.bytes);
}

// Gives the area and every area below it a new id, in place.
void reassignInPlace(common::Json& area)
{
    if (!area.is_object())
        return;
    const auto data = area.find("data");
    if (data == area.end() || !data->is_object())
        return;
    (*data)["id"] = bareUuid();
    const auto type = data->find("type");
    const auto areas = data->find("areas");
    if (type != data->end() && type->is_string() &&
        type->get_ref<const std::string&>() == kNestedType && areas != data->end() &&
        areas->is_array()) {
        for (auto& inner : *areas)
            reassignInPlace(inner);
    }
}

} // namespace

common::Json reassignAreaIds(const common::Json& area)
{
    common::Json copy = area;
    reassignInPlace(copy);
    return copy;
}

common::Json reassignWidgetIds(const common::Json& view)
{
    common::Json copy = view;
    if (!copy.is_object())
        return copy;
    const auto areas = copy.find("areas");
    if (areas != copy.end() && areas->is_array()) {
        for (auto& area : *areas)
            reassignInPlace(area);
    }
    return copy;
}

std::vector<common::Json> parseQmsViewsJson(const QByteArray& bytes)
{
    const auto archive = setups::openQms(bytes);
    auto views = setups::readQmsViewMaps(archive, setups::QmsParseErrorCode::readError);
    setups::QmsImageUtils::restoreWidgetImages(archive, views);
    return views;
}

QString viewExportFileName(const QString& viewName)
{
    // A "/" or "\" would be taken for a folder, a control character is no
    // file name at all; the view keeps its name.
    QString name;
    name.reserve(viewName.size());
    for (const QChar c : viewName) {
        const bool unusable =
            c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control;
        name += unusable ? QLatin1Char('_') : c;
    }
    return QStringLiteral("export_") + name + QStringLiteral(".json");
}

std::optional<connection::OpenDAQDevice>
retargetDestination(const connection::OpenDAQDeviceRepository& devices)
{
    auto device = devices.device();
    if (!device || device->isGroupedDevice)
        return std::nullopt;
    return device;
}

void showViewTransferMessage(QWidget* screen, const QString& text)
{
    if (auto* host = screen ? ui_kit::NoticeHost::of(screen) : nullptr)
        host->show(text, ui_kit::NoticeColor::red, 3s);
}

QCoro::Task<> exportCurrentView(QPointer<QWidget> section, ViewTransferDeps deps)
{
    const auto* view = deps.views.currentView();
    if (!section || !view)
        co_return;
    const QByteArray bytes = QByteArray::fromStdString(common::writeJson(view->toJson()));
    const QString fileName = viewExportFileName(view->name());
    // The notice goes to the window, which stays when the menu closes.
    QPointer<QWidget> window = section->window();
    const auto saved = co_await deps.fileDialogs.saveFile(
        section, Texts::save_view_export_title(fileName), fileName, bytes);
    if (saved.failed()) {
        qDebug().noquote() << "LiveMenuItems: export failed:" << saved.error;
        if (window)
            showViewTransferMessage(window, Texts::viewExportFailed);
    }
}

QCoro::Task<> importViewFromFile(QPointer<QWidget> section, ViewTransferDeps deps)
{
    if (!section)
        co_return;
    QPointer<QWidget> window = section->window();
    const auto fail = [&window] {
        if (window)
            showViewTransferMessage(window, Texts::errorReadingFile);
    };
    const auto path = co_await deps.fileDialogs.pickFile(section, platform::FileKind::any);
    if (!path || !section)
        co_return;
    const auto bytes = readPicked(*path, kMaxViewFileBytes);
    const auto text = bytes ? common::tryDecodeUtf8(std::string_view(
                                  bytes->data(), static_cast<std::size_t>(bytes->size())))
                            : std::nullopt;
    if (!text) {
        fail();
        co_return;
    }
    const auto resolved =
        co_await setups::resolveViewsForDevice(section, retargetDestination(deps.devices), *text);
    if (!resolved || !section)
        co_return;
    try {
        const auto bytes = common::encodeUtf8(resolved->json);
        // Refused before it is parsed: copies and writes of it recurse.
        if (common::jsonNestsDeeperThan(bytes, kMaxViewFileNesting))
            throw common::JsonError("The file nests deeper than any view");
        const auto map = common::parseJson(bytes);
        if (!map.is_object())
            throw common::JsonError("The file holds no view");
        checkSplitTreeBounds(map);
        auto reassigned = reassignWidgetIds(map);
        reassigned["index"] = importIndex(deps.views.getViewsFromRepo());
        auto view = ControlLayout::fromJson(reassigned, deps.views.deps());
        co_await deps.views.importView(std::move(view));
        if (deps.views.holds<ViewsImportFailureState>())
            throw std::runtime_error("The imported view could not be stored");
    } catch (const std::exception& error) {
        qDebug().noquote() << "LiveMenuItems: could not import the view:" << error.what();
        if (section)
            fail();
    }
}

QCoro::Task<> importViewsFromQms(QPointer<QWidget> section, ViewTransferDeps deps)
{
    if (!section)
        co_return;
    QPointer<QWidget> window = section->window();
    const auto message = [&window](const QString& text) {
        if (window)
            showViewTransferMessage(window, text);
    };
    const auto path = co_await deps.fileDialogs.pickFile(section, platform::FileKind::setupArchive);
    if (!path)
        co_return;
    if (path->isEmpty()) {
        message(Texts::couldNotReadQmsFile);
        co_return;
    }
    if (!section)
        co_return;
    std::vector<common::Json> maps;
    try {
        const auto bytes = readPicked(*path, setups::QmsLimits{}.maxTotalBytes);
        if (!bytes)
            throw setups::QmsParseException(setups::QmsParseErrorCode::readError);
        const auto resolved = co_await setups::resolveQmsForDevice(
            section, retargetDestination(deps.devices), *bytes, deps.subdevices);
        if (!resolved || !section)
            co_return;
        maps = parseQmsViewsJson(resolved->bytes);
    } catch (const setups::QmsParseException& error) {
        message(setups::qmsParseMessage(error));
        co_return;
    } catch (const std::exception& error) {
        qDebug().noquote() << "LiveMenuItems: could not read the picked .qms:" << error.what();
        message(Texts::errorReadingQmsFile);
        co_return;
    }
    if (maps.empty()) {
        message(Texts::qmsFileContainsNoScreens);
        co_return;
    }
    // One view that cannot be built fails the archive's views as a whole.
    const auto readerDeps = deps.views.deps();
    auto views = std::make_shared<std::vector<ControlLayout>>();
    try {
        for (const auto& map : maps) {
            checkSplitTreeBounds(map);
            auto reassigned = reassignWidgetIds(map);
            // The view's place among the new views, which its instruments record.
            reassigned["index"] = static_cast<int>(views->size());
            views->push_back(ControlLayout::fromJson(reassigned, readerDeps));
        }
    } catch (const std::exception& error) {
        qDebug().noquote() << "LiveMenuItems: a view of the picked .qms cannot be built:"
                           << error.what();
        message(setups::qmsParseMessage(
            setups::QmsParseException(setups::QmsParseErrorCode::invalidViews)));
        co_return;
    }
    if (!section)
        co_return;
    QPointer<ViewsCubit> cubit(&deps.views);
    std::function<void()> onConfirm = [cubit, views] {
        if (cubit)
            shell::fireAndForget(cubit->loadConfig(std::move(*views)));
    };
    const ui_kit::ConfirmationButtons buttons;
    co_await ui_kit::showConfirmationNotification(section, Texts::replaceCurrentScreens,
                                                  std::move(onConfirm),
                                                  Texts::replaceCurrentScreensMessage, buttons);
}

} // namespace live_views
