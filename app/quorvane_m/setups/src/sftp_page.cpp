#include "quorvane_m/setups/sftp_page.h"

#include "quorvane/platform/file_dialogs.h"
#include "quorvane_m/setups/file_formatter.h"
#include "quorvane_m/setups/sftp_login_dialog.h"
#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/shell/error_handlers.h"
#include "quorvanem/ui_kit/busy_overlay.h"
#include "quorvanem/ui_kit/dialog_button.h"
#include "quorvanem/ui_kit/modal_overlay.h"
#include "quorvanem/ui_kit/notice_host.h"
#include "quorvanem/ui_kit/question_card.h"
#include "quorvanem/ui_kit/theme.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <memory>

namespace setups {

namespace {

using shell::AppLocalizations;
using Texts = shell::AppLocalizations;

constexpr int kLongPressMs = 500;
const char* const kSftpDeleteQuestionName = "sftpDeleteQuestion";

bool isParentEntry(const SftpItem& item)
{
    return sftpItemName(item) == QLatin1String("..");
}

bool isFolder(const SftpItem& item)
{
    return std::holds_alternative<SftpFolder>(item);
}

// One row: a tap, and a long press (or the context-menu click of a mouse).
class SftpRowWidget : public QWidget
{
public:
    SftpRowWidget(std::function<void()> onTap, std::function<void()> onLongPress, QWidget* parent)
        : QWidget(parent), m_onTap(std::move(onTap)), m_onLongPress(std::move(onLongPress))
    {
        m_hold.setSingleShot(true);
        m_hold.setInterval(kLongPressMs);
        QObject::connect(&m_hold, &QTimer::timeout, this, [this] {
            m_held = true;
            m_onLongPress();
        });
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return QWidget::mousePressEvent(event);
        m_held = false;
        m_hold.start();
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return QWidget::mouseReleaseEvent(event);
        const bool wasHeld = m_held || !m_hold.isActive();
        m_hold.stop();
        event->accept();
        if (!wasHeld && rect().contains(event->position().toPoint()))
            m_onTap();
    }
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        event->accept();
        m_hold.stop();
        m_onLongPress();
    }

private:
    std::function<void()> m_onTap;
    std::function<void()> m_onLongPress;
    QTimer m_hold;
    bool m_held = false;
};

// A one-line title that drops its start when too narrow: a path keeps its
// deepest folders in view.
class LeftElidedLabel : public QLabel
{
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        const QString shown =
            fontMetrics().elidedText(text(), Qt::ElideLeft, contentsRect().width());
        painter.drawText(contentsRect(), Qt::AlignCenter, shown);
    }
};

QPushButton* iconButton(const QString& glyph, const QString& name, const QString& tooltip,
                        QWidget* parent, const QColor& color = ui_kit::colors::white)
{
    auto* button = new QPushButton(glyph, parent);
    button->setObjectName(name);
    button->setFont(ui_kit::iconFont(24));
    button->setFlat(true);
    button->setToolTip(tooltip);
    button->setFixedSize(ui_kit::kTouchTarget, ui_kit::kTouchTarget);
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: transparent; border: none; }")
            .arg(color.name()));
    return button;
}

QLabel* iconLabel(const QString& glyph, QWidget* parent,
                  const QColor& color = ui_kit::colors::white)
{
    auto* label = new QLabel(glyph, parent);
    label->setFont(ui_kit::iconFont(28));
    label->setFixedSize(ui_kit::kTouchTarget, ui_kit::kTouchTarget);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name()));
    return label;
}

QLabel* whiteText(const QString& text, int pixelSize, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(
        QStringLiteral("color: white; background: transparent; font-size: %1px;").arg(pixelSize));
    return label;
}

// A card over the screen's window with a title row and buttons below the body.
struct PopupCard
{
    QWidget* card;
    QVBoxLayout* body;
    QHBoxLayout* buttons;
};

PopupCard popupCard(const QString& name, const QString& glyph, const QString& title,
                    int windowWidth)
{
    auto* card = new QWidget;
    card->setObjectName(name);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 8px; }")
                            .arg(name, ui_kit::colors::card.name()));
    card->setMinimumWidth(std::min(360, std::max(240, windowWidth - 48)));
    card->setMaximumWidth(520);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 20, 16, 12);
    column->setSpacing(12);
    if (!glyph.isEmpty())
        column->addWidget(iconLabel(glyph, card), 0, Qt::AlignHCenter);
    auto* heading = whiteText(title, 20, card);
    heading->setObjectName("sftpPopupTitle");
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    auto* body = new QVBoxLayout;
    column->addLayout(body);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    column->addLayout(buttons);
    return {card, body, buttons};
}

struct EntryButtons
{
    QPushButton* remove;
    QPushButton* download;
};

// An entry's "DELETE" (none on a read-only entry) and "DOWNLOAD" in the popup's button row.
EntryButtons addEntryButtons(const PopupCard& popup, bool readOnly)
{
    QPushButton* remove = nullptr;
    if (!readOnly) {
        remove = ui_kit::dialogButton(AppLocalizations::deleteCaps, AppLocalizations::deleteCaps,
                                      popup.card);
        popup.buttons->addWidget(remove);
    }
    auto* download = ui_kit::dialogButton(AppLocalizations::downloadCaps,
                                          AppLocalizations::downloadCaps, popup.card);
    popup.buttons->addWidget(download);
    return {remove, download};
}

void makeRed(QPushButton* button)
{
    if (button)
        button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; "
                                             "border: none; font-weight: 600; }")
                                  .arg(ui_kit::colors::red.name()));
}

// Two-answer question whose yes ("DELETE") is drawn red.
QCoro::Task<bool> askToDelete(QPointer<QWidget> screen, QString title, QString text)
{
    if (!screen)
        co_return false;
    QPointer<QWidget> window = screen->window();
    auto asking =
        ui_kit::askQuestion(screen, std::move(title), std::move(text), AppLocalizations::cancelCaps,
                            AppLocalizations::deleteCaps, kSftpDeleteQuestionName);
    if (auto* card = window ? window->findChild<QWidget*>(kSftpDeleteQuestionName) : nullptr)
        makeRed(card->findChild<QPushButton*>(AppLocalizations::deleteCaps));
    co_return co_await std::move(asking);
}

} // namespace

QCoro::Task<bool> askTrustNewHostKey(QPointer<QWidget> screen, SftpRepository& repository,
                                     QString host)
{
    const bool trust = co_await ui_kit::askQuestion(
        screen, AppLocalizations::trustNewHostKey, AppLocalizations::trustNewHostKeyMessage(host),
        AppLocalizations::cancelCaps, AppLocalizations::trustCaps,
        QStringLiteral("sftpTrustHostKeyQuestion"));
    if (!trust || !screen)
        co_return false;
    if (!repository.forgetHostKey(host)) {
        ui_kit::NoticeHost::of(screen)->show(AppLocalizations::hostKeyChanged(host, QString()),
                                             ui_kit::NoticeColor::red);
        co_return false;
    }
    co_return true;
}

SftpPage::SftpPage(connection::OpenDAQDevice device, SftpBloc& bloc, platform::FileDialogs& dialogs,
                   QWidget* parent)
    : QWidget(parent), m_device(std::move(device)), m_bloc(bloc), m_dialogs(dialogs)
{
    setObjectName("SftpPage");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("#SftpPage { background: %1; }").arg(ui_kit::colors::background.name()));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_busy = new ui_kit::BusyOverlay(this);
    // A reopened page first shows what the last state and listing give.
    m_lastStateName = sftpStateName(m_bloc.state());
    m_bloc.listen(this, [this](const SftpState& state) { onState(state); });
    // The current state only chooses the view: its reaction belonged to the page that saw it.
    showState(m_bloc.state());
}

SftpPage::~SftpPage() = default;

void SftpPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    QTimer::singleShot(0, this, [this] { connectDevice(false); });
}

void SftpPage::onState(const SftpState& state)
{
    const QString name = sftpStateName(state);
    qDebug().noquote() << "oldState: " + m_lastStateName + ", newState: " + name;
    m_lastStateName = name;
    showState(state);
    react(state);
}

void SftpPage::showState(const SftpState& state)
{
    bool dimmed = false;
    std::visit(
        [&](const auto& kind) {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, SftpResetState>) {
                m_view = View::login;
                m_message = m_hostKeyRefusal
                                ? AppLocalizations::hostKeyChanged(m_hostKeyRefusal->host,
                                                                   m_hostKeyRefusal->fingerprint)
                                : AppLocalizations::sftpConnectionReset;
            } else if constexpr (std::is_same_v<Kind, SftpCheckCredentialsFailureState>) {
                m_view = View::login;
                m_message = AppLocalizations::notConnected;
            } else if constexpr (std::is_same_v<Kind, SftpCheckCredentialsLoadingState>) {
                m_view = View::loading;
                m_message = AppLocalizations::checkingCredentials;
            } else if constexpr (std::is_same_v<Kind, SftpBrowseFailureState>) {
                m_view = View::login;
                m_message = AppLocalizations::errorBrowsingDeviceFiles;
            } else if constexpr (std::is_same_v<Kind, SftpBrowseLoadingState>) {
                m_view = View::loading;
                m_message = kind.path;
            } else {
                m_view = View::list;
                m_message.clear();
                dimmed = std::is_same_v<Kind, SftpDeleteFileLoadingState> ||
                         std::is_same_v<Kind, SftpCreateFolderLoadingState> ||
                         std::is_same_v<Kind, SftpUploadFileLoadingState> ||
                         std::is_same_v<Kind, SftpDownloadFileLoadingState>;
            }
        },
        state);
    rebuild();
    m_busy->setBusy(dimmed);
}

// The reactions may publish further states, which arrive after this one.
void SftpPage::react(const SftpState& state)
{
    std::visit(
        [&](const auto& kind) {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, SftpCheckCredentialsSuccessState> ||
                          std::is_same_v<Kind, SftpSetCredentialsState>) {
                m_bloc.add(SftpBrowseEvent{QStringLiteral("/"), false});
            } else if constexpr (std::is_same_v<Kind, SftpBrowseFailureState>) {
                if (kind.hostKeyChanged)
                    m_hostKeyRefusal = kind.hostKeyChanged;
                m_bloc.add(SftpResetEvent{});
            } else if constexpr (std::is_same_v<Kind, SftpDeleteFileSuccessState>) {
                m_selection.clear();
                refresh();
            } else if constexpr (std::is_same_v<Kind, SftpCreateFolderSuccessState> ||
                                 std::is_same_v<Kind, SftpUploadFileSuccessState>) {
                refresh();
            } else if constexpr (std::is_same_v<Kind, SftpDeleteFileFailureState>) {
                notice(AppLocalizations::failedToDelete, ui_kit::NoticeColor::red);
            } else if constexpr (std::is_same_v<Kind, SftpCreateFolderFailureState>) {
                const auto* denied = std::get_if<SftpPermissionException>(&kind.failure.exception);
                notice(denied ? AppLocalizations::createFolderNoPermission(denied->path)
                              : AppLocalizations::failedToCreateFolder,
                       ui_kit::NoticeColor::red);
            } else if constexpr (std::is_same_v<Kind, SftpUploadFileFailureState>) {
                notice(AppLocalizations::failedToUploadFile, ui_kit::NoticeColor::red);
            } else if constexpr (std::is_same_v<Kind, SftpDownloadFileFailureState>) {
                notice(AppLocalizations::failedToDownload(kind.name), ui_kit::NoticeColor::red);
            } else if constexpr (std::is_same_v<Kind, SftpDownloadFileSuccessState>) {
                shell::fireAndForget(saveDownload(kind.name, kind.bytes));
            }
        },
        state);
}

void SftpPage::notice(const QString& text, ui_kit::NoticeColor color)
{
    ui_kit::NoticeHost::of(this)->show(text, color);
}

void SftpPage::rebuild()
{
    QWidget* next = nullptr;
    switch (m_view) {
    case View::login:
        next = buildLogin();
        break;
    case View::loading:
        next = buildLoading(m_message);
        break;
    case View::list:
        next = buildFileList();
        break;
    }
    if (m_content) {
        m_column->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = next;
    m_column->addWidget(next);
    next->show();
    m_busy->raise();
}

QWidget* SftpPage::buildTitleBar(QWidget* parent)
{
    auto* bar = new QWidget(parent);
    bar->setObjectName("sftpTitleBar");
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(
        QStringLiteral("#sftpTitleBar { background: %1; }").arg(ui_kit::colors::bar.name()));
    bar->setMinimumHeight(56);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 4, 8, 4);
    row->setSpacing(4);
    const bool selecting = m_view == View::list && !m_selection.empty();
    if (selecting) {
        auto* close = iconButton(QStringLiteral("close"), "sftpClearSelection", QString(), bar);
        connect(close, &QPushButton::clicked, this, [this] {
            m_selection.clear();
            rebuild();
        });
        row->addWidget(close);
    } else {
        auto* back = iconButton(QStringLiteral("arrow_back"), "sftpBack", QString(), bar);
        connect(back, &QPushButton::clicked, this, [this] { onBackRequested(); });
        row->addWidget(back);
    }
    QString titleText = AppLocalizations::sftpTitle;
    if (m_view == View::list)
        titleText = selecting ? AppLocalizations::selectedCount(int(m_selection.size()))
                              : m_bloc.repository().currentPath();
    auto* title = new LeftElidedLabel(titleText, bar);
    title->setStyleSheet(QStringLiteral("color: white; background: transparent; font-size: 18px;"));
    title->setObjectName(kTitleName);
    title->setAlignment(Qt::AlignCenter);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(title, 1);
    if (m_view != View::list) {
        // Keeps the title centred against the back button.
        row->addSpacing(ui_kit::kTouchTarget);
        return bar;
    }
    if (selecting) {
        auto* all = iconButton(QStringLiteral("select_all"), "sftpSelectAll",
                               AppLocalizations::selectAll, bar);
        connect(all, &QPushButton::clicked, this, [this] { selectAll(); });
        row->addWidget(all);
        auto* remove = iconButton(QStringLiteral("delete"), "sftpDeleteSelected",
                                  AppLocalizations::deleteSelected, bar, ui_kit::colors::red);
        connect(remove, &QPushButton::clicked, this,
                [this] { shell::fireAndForget(deleteSelected()); });
        row->addWidget(remove);
        return bar;
    }
    auto* hidden = iconButton(
        m_showHidden ? QStringLiteral("visibility") : QStringLiteral("visibility_off"),
        "sftpHiddenFiles",
        m_showHidden ? AppLocalizations::hideHiddenFiles : AppLocalizations::showHiddenFiles, bar);
    connect(hidden, &QPushButton::clicked, this, [this] {
        m_showHidden = !m_showHidden;
        rebuild();
    });
    row->addWidget(hidden);
    auto* create = iconButton(QStringLiteral("create_new_folder"), "sftpCreateFolder",
                              AppLocalizations::createFolder, bar);
    connect(create, &QPushButton::clicked, this,
            [this] { shell::fireAndForget(showCreateFolderDialog()); });
    row->addWidget(create);
    auto* upload = new QPushButton(AppLocalizations::uploadCaps, bar);
    upload->setObjectName("sftpUpload");
    upload->setFlat(true);
    upload->setMinimumHeight(ui_kit::kTouchTarget);
    upload->setStyleSheet(QStringLiteral("QPushButton { color: white; background: transparent; "
                                         "border: none; font-weight: 600; padding: 0 8px; }"));
    connect(upload, &QPushButton::clicked, this, [this] { shell::fireAndForget(this->upload()); });
    row->addWidget(upload);
    auto* user = new QPushButton(m_bloc.repository().username(), bar);
    user->setObjectName("sftpUser");
    user->setFlat(true);
    user->setMinimumHeight(ui_kit::kTouchTarget);
    user->setStyleSheet(QStringLiteral("QPushButton { color: white; background: transparent; "
                                       "border: none; padding: 0 8px; }"));
    connect(user, &QPushButton::clicked, this, [this] { shell::fireAndForget(promptLogin()); });
    row->addWidget(iconLabel(QStringLiteral("person"), bar));
    row->addWidget(user);
    auto* signOut =
        iconButton(QStringLiteral("logout"), "sftpSignOut", AppLocalizations::signOutOfSftp, bar);
    connect(signOut, &QPushButton::clicked, this, [this] {
        m_bloc.add(SftpSignOutEvent{});
        m_bloc.add(SftpCheckCredentialsEvent{resolveHost(), 22});
    });
    row->addWidget(signOut);
    return bar;
}

QWidget* SftpPage::buildLogin()
{
    auto* view = new QWidget(this);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(buildTitleBar(view));
    column->addStretch(1);
    auto* card = new QWidget(view);
    card->setObjectName("sftpLoginCard");
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#sftpLoginCard { background: white; border-radius: 20px; }"
                                       "QLabel { color: black; background: transparent; }"));
    // As wide as 75 % of the window, at most 400.
    const int width = std::min(400, std::max(200, this->width() * 3 / 4));
    card->setFixedWidth(width);
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(20, 20, 20, 16);
    inner->setSpacing(12);
    // A fingerprint is one long word: let it break anywhere.
    QString shown = m_message;
    if (m_hostKeyRefusal && !m_hostKeyRefusal->fingerprint.isEmpty()) {
        QString breakable;
        for (int i = 0; i < m_hostKeyRefusal->fingerprint.size(); ++i)
            breakable += (i % 8 == 7 ? QString(m_hostKeyRefusal->fingerprint[i]) + QChar(0x200B)
                                     : QString(m_hostKeyRefusal->fingerprint[i]));
        shown.replace(m_hostKeyRefusal->fingerprint, breakable);
    }
    auto* message = new QLabel(shown, card);
    message->setObjectName("sftpLoginMessage");
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignCenter);
    message->setStyleSheet(QStringLiteral("font-size: 16px;"));
    // A wrapped text in a card of fixed width asks for its height itself.
    message->ensurePolished();
    message->setMinimumHeight(message->heightForWidth(width - 40));
    inner->addWidget(message);
    const auto addButton = [&](const QString& text, auto onClick) {
        auto* button = ui_kit::dialogButton(text, text, card);
        connect(button, &QPushButton::clicked, this, onClick);
        inner->addWidget(button);
    };
    if (m_hostKeyRefusal)
        addButton(AppLocalizations::trustNewKeyCaps,
                  [this] { shell::fireAndForget(trustNewKey()); });
    addButton(AppLocalizations::retryCaps, [this] { connectDevice(true); });
    addButton(AppLocalizations::loginAs, [this] { shell::fireAndForget(promptLogin()); });
    column->addWidget(card, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return view;
}

QWidget* SftpPage::buildLoading(const QString& text)
{
    auto* view = new QWidget(this);
    auto* column = new QVBoxLayout(view);
    column->addStretch(1);
    auto* mark = new QWidget(view);
    mark->setFixedSize(48, 48);
    (new ui_kit::BusyOverlay(mark))->setBusy(true);
    column->addWidget(mark, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    auto* label = whiteText(AppLocalizations::loadingWith(text), 16, view);
    label->setObjectName("sftpLoadingText");
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    column->addWidget(label);
    column->addStretch(1);
    return view;
}

std::vector<const SftpItem*> SftpPage::visibleItems() const
{
    std::vector<const SftpItem*> visible;
    for (const auto& item : m_bloc.repository().items()) {
        const QString name = sftpItemName(item);
        if (!m_showHidden && name.startsWith(QLatin1Char('.')) && name != QLatin1String(".."))
            continue;
        visible.push_back(&item);
    }
    return visible;
}

QStringList SftpPage::visibleNames() const
{
    QStringList names;
    if (m_view != View::list)
        return names;
    for (const auto* item : visibleItems())
        names << sftpItemName(*item);
    return names;
}

bool SftpPage::isDimmed() const
{
    return m_busy->isBusy();
}

bool SftpPage::isSelected(const QString& name) const
{
    return std::any_of(m_selection.begin(), m_selection.end(),
                       [&](const auto& entry) { return entry.first == name; });
}

QWidget* SftpPage::buildFileList()
{
    qDebug().noquote() << "default: " + m_lastStateName;
    auto* view = new QWidget(this);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildTitleBar(view));
    auto* scroll = new QScrollArea(view);
    scroll->setObjectName("sftpList");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* rows = new QWidget(scroll);
    rows->setObjectName("sftpRows");
    rows->setStyleSheet(QStringLiteral("#sftpRows { background: transparent; }"));
    auto* rowColumn = new QVBoxLayout(rows);
    rowColumn->setContentsMargins(0, 0, 0, 0);
    rowColumn->setSpacing(0);
    bool first = true;
    for (const auto* item : visibleItems()) {
        if (!first) {
            auto* line = new QWidget(rows);
            line->setFixedHeight(1);
            line->setAttribute(Qt::WA_StyledBackground);
            line->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 120);"));
            rowColumn->addWidget(line);
        }
        first = false;
        rowColumn->addWidget(buildRow(*item, rows));
    }
    rowColumn->addStretch(1);
    scroll->setWidget(rows);
    column->addWidget(scroll, 1);
    return view;
}

QWidget* SftpPage::buildRow(const SftpItem& item, QWidget* parent)
{
    const SftpItem entry = item;
    const QString name = sftpItemName(entry);
    auto* row = new SftpRowWidget([this, entry] { tapEntry(entry); },
                                  [this, entry] { longPressEntry(entry); }, parent);
    row->setObjectName(kRowName);
    row->setProperty("entryName", name);
    row->setAttribute(Qt::WA_StyledBackground);
    const bool selected = isSelected(name);
    row->setStyleSheet(
        QStringLiteral("#%1 { background: %2; }")
            .arg(QLatin1String(kRowName), selected ? QStringLiteral("rgba(33, 150, 243, 90)")
                                                   : QStringLiteral("transparent")));
    row->setMinimumHeight(56);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(8, 4, 4, 4);
    line->setSpacing(8);
    const bool selecting = !m_selection.empty();
    if (selecting && !isParentEntry(entry)) {
        auto* box = new QCheckBox(row);
        box->setObjectName("sftpRowCheck");
        box->setChecked(selected);
        box->setFixedSize(ui_kit::kTouchTarget, ui_kit::kTouchTarget);
        box->setStyleSheet(
            QStringLiteral(
                "QCheckBox::indicator { width: 22px; height: 22px; border: 2px solid white; "
                "border-radius: 3px; background: transparent; }"
                "QCheckBox::indicator:checked { background: %1; border-color: %1; }")
                .arg(ui_kit::colors::primary.name()));
        connect(box, &QCheckBox::clicked, this, [this, entry] { toggleSelection(entry); });
        line->addWidget(box);
    } else {
        line->addWidget(iconLabel(
            isFolder(entry) ? QStringLiteral("folder") : QStringLiteral("insert_drive_file"), row));
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = whiteText(name, 16, row);
    title->setObjectName("sftpRowName");
    texts->addWidget(title);
    if (const auto* file = std::get_if<SftpFFile>(&entry)) {
        QString detail = FileFormatter::readableFileSize(file->size);
        if (file->modified)
            detail += QStringLiteral(" ... ") + FileFormatter::modifiedDate(*file->modified);
        auto* sub = new QLabel(detail, row);
        sub->setObjectName("sftpRowDetail");
        sub->setStyleSheet(QStringLiteral("color: %1; background: transparent; font-size: 13px;")
                               .arg(ui_kit::colors::hint.name(QColor::HexArgb)));
        texts->addWidget(sub);
    }
    line->addLayout(texts, 1);
    // ".." has no dialog: it would offer the parent folder for deletion.
    if (!selecting && !isParentEntry(entry)) {
        auto* more = iconButton(QStringLiteral("more_vert"), "sftpRowMore", QString(), row);
        connect(more, &QPushButton::clicked, this, [this, entry] {
            if (const auto* file = std::get_if<SftpFFile>(&entry))
                shell::fireAndForget(showFilePopup(*file));
            else
                shell::fireAndForget(showFolderPopup(std::get<SftpFolder>(entry)));
        });
        line->addWidget(more);
    }
    return row;
}

std::optional<QString> SftpPage::resolveHost() const
{
    return m_device.sftpHost();
}

void SftpPage::connectDevice(bool force, std::optional<SftpLoginAnswer> identity)
{
    const auto host = resolveHost();
    if (!host) {
        ui_kit::NoticeHost::of(this)->show(AppLocalizations::deviceHasNoIpAddress,
                                           ui_kit::NoticeColor::red);
        return;
    }
    m_hostKeyRefusal.reset();
    m_bloc.add(SftpConnectEvent{*host, 22, force, std::move(identity)});
}

QCoro::Task<> SftpPage::promptLogin()
{
    QPointer<SftpPage> self(this);
    auto answer = co_await showSftpLoginDialog(this, m_bloc.repository().username());
    if (!self || !answer)
        co_return;
    connectDevice(false, std::move(answer));
}

QCoro::Task<> SftpPage::trustNewKey()
{
    QPointer<SftpPage> self(this);
    const auto host = resolveHost();
    if (!host)
        co_return;
    const bool trusted = co_await askTrustNewHostKey(this, m_bloc.repository(), *host);
    if (!self || !trusted)
        co_return;
    connectDevice(true);
}

void SftpPage::refresh()
{
    m_bloc.add(SftpBrowseEvent{m_bloc.getCurrentPath(), true});
}

void SftpPage::tapEntry(const SftpItem& item)
{
    if (!m_selection.empty()) {
        if (!isParentEntry(item))
            toggleSelection(item);
        return;
    }
    if (const auto* file = std::get_if<SftpFFile>(&item)) {
        shell::fireAndForget(showFilePopup(*file));
        return;
    }
    m_bloc.add(SftpBrowseEvent{sftpItemName(item), false});
}

void SftpPage::longPressEntry(const SftpItem& item)
{
    if (isParentEntry(item))
        return;
    if (m_selection.empty()) {
        toggleSelection(item);
        return;
    }
    if (isFolder(item))
        m_bloc.add(SftpDownloadEvent{sftpItemName(item), true});
}

void SftpPage::toggleSelection(const SftpItem& item)
{
    const QString name = sftpItemName(item);
    const auto found = std::find_if(m_selection.begin(), m_selection.end(),
                                    [&](const auto& entry) { return entry.first == name; });
    if (found != m_selection.end())
        m_selection.erase(found);
    else
        m_selection.emplace_back(name, isFolder(item));
    rebuild();
}

void SftpPage::selectAll()
{
    std::vector<std::pair<QString, bool>> candidates;
    for (const auto* item : visibleItems())
        if (!isParentEntry(*item))
            candidates.emplace_back(sftpItemName(*item), isFolder(*item));
    const bool allSelected = m_selection.size() == candidates.size();
    m_selection.clear();
    if (!allSelected)
        m_selection = std::move(candidates);
    rebuild();
}

void SftpPage::onBackRequested()
{
    if (!m_selection.empty()) {
        m_selection.clear();
        rebuild();
        return;
    }
    const QString path = m_bloc.getCurrentPath();
    if (!path.isEmpty() && path != QLatin1String("/")) {
        m_bloc.add(SftpBrowseEvent{QStringLiteral(".."), false});
        return;
    }
    if (auto* stack = ui_kit::NavigationStack::of(this); stack && stack->top() == this)
        stack->pop();
}

QCoro::Task<> SftpPage::upload()
{
    QPointer<SftpPage> self(this);
    const auto path = co_await m_dialogs.pickFile(this, platform::FileKind::any);
    if (!self || !path)
        co_return;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        notice(AppLocalizations::failedToUploadFile, ui_kit::NoticeColor::red);
        co_return;
    }
    QByteArray bytes = file.readAll();
    m_bloc.add(SftpUploadEvent{QFileInfo(*path).fileName(), std::move(bytes)});
}

QCoro::Task<> SftpPage::saveDownload(QString name, QByteArray bytes)
{
    QPointer<SftpPage> self(this);
    const auto saved = co_await m_dialogs.saveFile(this, AppLocalizations::saveFileTitle(name),
                                                   name, std::move(bytes));
    if (!self)
        co_return;
    if (saved.saved())
        notice(AppLocalizations::downloadedTo(*saved.path), ui_kit::NoticeColor::green);
    else if (saved.failed())
        notice(AppLocalizations::failedToSaveFile + QStringLiteral(": ") + saved.error,
               ui_kit::NoticeColor::red);
}

QCoro::Task<> SftpPage::showFilePopup(SftpFFile file)
{
    const auto popup = popupCard(QStringLiteral("sftpFileDialog"),
                                 QStringLiteral("insert_drive_file"), file.name, window()->width());
    auto* size = whiteText(AppLocalizations::fileSizeBytes(file.size), 15, popup.card);
    size->setAlignment(Qt::AlignCenter);
    popup.body->addWidget(size);
    // The card is complete before the layer opens, which sizes it once.
    const auto [remove, download] = addEntryButtons(popup, file.readOnly);
    auto* overlay = ui_kit::OverlayDialog::open(window(), popup.card);
    if (remove)
        connect(remove, &QPushButton::clicked, overlay, [this, overlay, name = file.name] {
            m_bloc.add(SftpDeleteEvent{name});
            overlay->finish(true);
        });
    connect(download, &QPushButton::clicked, overlay, [this, overlay, name = file.name] {
        m_bloc.add(SftpDownloadEvent{name, false});
        overlay->finish(true);
    });
    co_await overlay->result();
}

QCoro::Task<> SftpPage::showFolderPopup(SftpFolder folder)
{
    const auto popup = popupCard(QStringLiteral("sftpFolderDialog"), QStringLiteral("folder"),
                                 folder.name, window()->width());
    const auto [remove, download] = addEntryButtons(popup, folder.readOnly);
    QPointer<ui_kit::ModalOverlay> overlay = ui_kit::OverlayDialog::open(window(), popup.card);
    if (remove)
        connect(remove, &QPushButton::clicked, overlay, [this, overlay, name = folder.name] {
            shell::fireAndForget([](QPointer<SftpPage> page, QPointer<ui_kit::ModalOverlay> dialog,
                                    QString folderName) -> QCoro::Task<> {
                const bool confirmed =
                    co_await askToDelete(page.data(), AppLocalizations::deleteFolderTitle,
                                         AppLocalizations::deleteFolderMessage(folderName));
                if (!confirmed || !page || !dialog || dialog->isFinished())
                    co_return;
                page->m_bloc.add(SftpDeleteFolderEvent{folderName});
                dialog->finish(true);
            }(this, overlay, name));
        });
    connect(download, &QPushButton::clicked, overlay, [this, overlay, name = folder.name] {
        m_bloc.add(SftpDownloadEvent{name, true});
        overlay->finish(true);
    });
    co_await overlay->result();
}

QCoro::Task<> SftpPage::showCreateFolderDialog()
{
    const auto popup = popupCard(QStringLiteral("sftpCreateFolderDialog"), QString(),
                                 AppLocalizations::newFolder, window()->width());
    auto* caption = new QLabel(AppLocalizations::folderNameCaps, popup.card);
    caption->setStyleSheet(QStringLiteral("color: %1; background: transparent; font-size: 12px;")
                               .arg(ui_kit::colors::hint.name(QColor::HexArgb)));
    popup.body->addWidget(caption);
    auto* field = new QLineEdit(popup.card);
    field->setObjectName("sftpFolderName");
    field->setMinimumHeight(ui_kit::kTouchTarget);
    field->setStyleSheet(QStringLiteral("QLineEdit { color: white; background: transparent; "
                                        "border: none; border-bottom: 2px solid %1; "
                                        "font-size: 16px; }")
                             .arg(ui_kit::colors::primary.name()));
    popup.body->addWidget(field);
    auto* cancel = ui_kit::dialogButton(AppLocalizations::cancelCaps, AppLocalizations::cancelCaps,
                                        popup.card);
    auto* create = ui_kit::dialogButton(AppLocalizations::createCaps, AppLocalizations::createCaps,
                                        popup.card);
    popup.buttons->addWidget(cancel);
    popup.buttons->addWidget(create);
    auto* overlay = ui_kit::OverlayDialog::open(window(), popup.card);
    const auto submit = [this, field, overlay] {
        const QString name = field->text().trimmed();
        // A blank name or one with "/" keeps the dialog open.
        if (name.isEmpty() || name.contains(QLatin1Char('/')))
            return;
        overlay->finish(true);
        m_bloc.add(SftpCreateFolderEvent{name});
    };
    connect(cancel, &QPushButton::clicked, overlay, [overlay] { overlay->cancel(); });
    connect(create, &QPushButton::clicked, overlay, submit);
    connect(field, &QLineEdit::returnPressed, overlay, submit);
    field->setFocus(Qt::OtherFocusReason);
    QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
    co_await overlay->result();
}

QCoro::Task<> SftpPage::deleteSelected()
{
    QPointer<SftpPage> self(this);
    const int count = int(m_selection.size());
    const bool confirmed = co_await askToDelete(this, AppLocalizations::deleteItemsTitle(count),
                                                AppLocalizations::deleteItemsMessage(count));
    if (!confirmed || !self)
        co_return;
    const auto chosen = std::move(m_selection);
    m_selection.clear();
    rebuild();
    SftpRepository& repository = m_bloc.repository();
    int failures = 0;
    for (const auto& [name, folder] : chosen) {
        SftpResult<bool> result = SftpFailure{};
        if (folder)
            result = co_await repository.deleteFolder(name);
        else
            result = co_await repository.deleteFile(name);
        if (!isSuccess(result))
            ++failures;
    }
    if (!self)
        co_return;
    if (failures > 0)
        notice(AppLocalizations::failedToDeleteItems(failures), ui_kit::NoticeColor::red);
    refresh();
}

} // namespace setups
