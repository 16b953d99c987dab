#include "quorvane_m/property_editing/callable_arguments.h"

#include "editor_widgets.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <quorvane_m/shell/app_localizations.h>
#include <quorvanem/common/json.h>
#include <quorvanem/common/number_text.h>
#include <quorvanem/common/utf8.h>
#include <quorvanem/ui_kit/modal_overlay.h>
#include <quorvanem/ui_kit/theme.h>

namespace property_editing {

namespace {

using Texts = shell::AppLocalizations;

// A sign and decimal digits, blanks around allowed: no "0x" here.
std::optional<std::int64_t> wholeNumber(const QString& text)
{
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    const QString trimmed = text.trimmed();
    if (!digits.match(trimmed).hasMatch())
        return std::nullopt;
    return common::parseIntegerText(trimmed.toStdString());
}

std::optional<double> argumentNumber(const QString& text)
{
    return common::parseNumberText(common::encodeUtf8(text.trimmed()));
}

std::optional<bool> argumentBoolean(const QString& text)
{
    const QString lower = text.trimmed().toLower();
    if (lower == QLatin1String("true"))
        return true;
    if (lower == QLatin1String("false"))
        return false;
    return std::nullopt;
}

common::Json argumentJson(const CallableArgumentValue& value)
{
    struct Visitor
    {
        common::Json operator()(std::int64_t number) const { return number; }
        common::Json operator()(double number) const { return number; }
        common::Json operator()(bool flag) const { return flag; }
        common::Json operator()(const QString& text) const { return common::encodeUtf8(text); }
        common::Json operator()(const bridge::DaqTypePtr& model) const
        {
            return model ? model->toMap() : common::Json(nullptr);
        }
    };
    return std::visit(Visitor{}, value);
}

Qt::InputMethodHints hintsFor(const QString& type)
{
    if (type == QLatin1String("integer"))
        return Qt::ImhFormattedNumbersOnly;
    if (type == QLatin1String("float"))
        return Qt::ImhFormattedNumbersOnly;
    return Qt::ImhNone;
}

// The message of an arguments-dialog field, empty when it passes.
QString argumentMessage(const QString& text, const QString& type)
{
    if (text.isEmpty())
        return Texts::valueRequired;
    if (type == QLatin1String("integer") && !wholeNumber(text))
        return Texts::notAValidInteger;
    if (type == QLatin1String("float") && !parseCallableArgument(text, type))
        return Texts::notAValidDouble;
    return {};
}

QString coreTypeWord(bridge::CoreType type)
{
    static const char* const words[] = {"Bool",   "Int",         "Float",    "String",
                                        "List",   "Dict",        "Ratio",    "Proc",
                                        "Object", "BinaryData",  "Func",     "ComplexNumber",
                                        "Struct", "Enumeration", "Undefined"};
    const auto index = static_cast<std::size_t>(type);
    return index < std::size(words) ? QString::fromLatin1(words[index])
                                    : QStringLiteral("Undefined");
}

// The message of an embedded-form field, empty when it passes.
QString infoFieldMessage(const QString& text, bridge::CoreType type)
{
    if (text.isEmpty())
        return Texts::valueRequired;
    switch (type) {
    case bridge::CoreType::ctInt:
        return wholeNumber(text) ? QString() : Texts::notAValidInteger;
    case bridge::CoreType::ctFloat:
        return argumentNumber(text) ? QString() : Texts::notAValidFloat;
    case bridge::CoreType::ctBool:
        return argumentBoolean(text) ? QString() : Texts::notAValidBoolean;
    default:
        return {};
    }
}

// Every argument keeps its place: the kinds without a field of their own go
// as the text typed for them.
bridge::DaqTypePtr infoFieldValue(const QString& text, bridge::CoreType type)
{
    switch (type) {
    case bridge::CoreType::ctInt:
        return std::make_shared<const bridge::DaqInteger>(*wholeNumber(text));
    case bridge::CoreType::ctFloat:
        return std::make_shared<const bridge::DaqFloat>(*argumentNumber(text));
    case bridge::CoreType::ctBool:
        return bridge::DaqBoolean::make(*argumentBoolean(text));
    default:
        return std::make_shared<const bridge::DaqString>(text);
    }
}

// Shows the message under its field, or hides it; true when there is none. The
// messages make the fields taller: the area grows up to its bound, and the first
// message is scrolled into view when it cannot.
bool showMessage(QLabel* label, const QString& message)
{
    detail::showFieldMessage(label, message);
    return message.isEmpty();
}

} // namespace

std::optional<CallableArgumentValue> parseCallableArgument(const QString& text, const QString& type)
{
    if (type == QLatin1String("integer")) {
        if (const auto number = wholeNumber(text))
            return CallableArgumentValue(*number);
        return std::nullopt;
    }
    if (type == QLatin1String("float")) {
        QString replaced = text;
        replaced.replace(QLatin1Char(','), QLatin1Char('.'));
        if (const auto number = argumentNumber(replaced))
            return CallableArgumentValue(*number);
        return std::nullopt;
    }
    if (type == QLatin1String("boolean")) {
        if (const auto flag = argumentBoolean(text))
            return CallableArgumentValue(*flag);
        return std::nullopt;
    }
    return CallableArgumentValue(text);
}

QString encodeCallableArguments(const CallableArgumentValues& values)
{
    if (values.empty())
        return {};
    if (values.size() == 1)
        return common::decodeUtf8(common::writeJson(argumentJson(values.front())));
    // Every value in its place, whatever its kind: a dropped one would move
    // the later arguments to the wrong positions.
    common::Json array = common::Json::array();
    for (const auto& value : values)
        array.push_back(argumentJson(value));
    return common::decodeUtf8(common::writeJson(array));
}

// ---- The arguments dialog

CallableArgumentsForm::CallableArgumentsForm(
    QString callableName, bridge::CallableArgumentList arguments,
    const QMap<QString, QString>& initialValues,
    std::function<void(std::optional<CallableArgumentValues>)> onDone, QWidget* parent)
    : QWidget(parent), m_arguments(std::move(arguments)), m_onDone(std::move(onDone))
{
    setObjectName(QStringLiteral("CallableArgumentsForm"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(detail::dialogTitle(callableName, this));
    column->addWidget(detail::dialogDivider(this));

    auto* body = new QWidget;
    body->setFixedWidth(kWidth);
    auto* inner = new QVBoxLayout(body);
    inner->setContentsMargins(0, 0, 0, 0);
    QLineEdit* first = nullptr;
    for (int i = 0; i < m_arguments.size(); ++i) {
        const auto& argument = m_arguments[i];
        const QString caption = argument.name + QStringLiteral(" (") + argument.type + ')';
        const QString initial = initialValues.value(argument.name);
        if (argument.type == QLatin1String("boolean")) {
            const bool on = initial.trimmed().toLower() == QLatin1String("true");
            auto* toggle = new QCheckBox(caption, body);
            toggle->setObjectName(QStringLiteral("argument_toggle_%1").arg(i));
            toggle->setMinimumHeight(ui_kit::kTouchTarget);
            toggle->setChecked(on);
            inner->addWidget(toggle);
            m_fields.push_back(nullptr);
            m_messages.push_back(nullptr);
            m_boolValues.push_back(on);
            connect(toggle, &QCheckBox::toggled, this,
                    [this, i](bool checked) { m_boolValues[std::size_t(i)] = checked; });
            continue;
        }
        const auto field = detail::makeEditorField(
            body, inner, QStringLiteral("argument_field_%1").arg(i), initial, caption);
        field.edit->setInputMethodHints(hintsFor(argument.type));
        connect(field.edit, &QLineEdit::returnPressed, this, [this] { confirm(); });
        if (i == 0)
            first = field.edit;
        m_fields.push_back(field.edit);
        m_messages.push_back(field.message);
        m_boolValues.push_back(false);
    }
    inner->addStretch(1);
    const int limit = std::max(120, detail::screenSizeFor(parent ? parent : this).height() - 280);
    m_area = detail::boundedArea(body, 0, limit, false, this);
    column->addWidget(m_area);

    column->addSpacing(20);
    auto* buttons = new QHBoxLayout;
    auto* cancelButton =
        detail::textButton(Texts::cancel, QStringLiteral("arguments_cancel"), this);
    auto* okButton = detail::raisedButton(Texts::ok, QStringLiteral("arguments_ok"), this);
    buttons->addWidget(cancelButton);
    buttons->addStretch(1);
    buttons->addWidget(okButton);
    column->addLayout(buttons);
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    connect(okButton, &QPushButton::clicked, this, [this] { confirm(); });
    if (first) {
        first->setFocus(Qt::OtherFocusReason);
        QTimer::singleShot(0, first, [first] { first->setFocus(Qt::OtherFocusReason); });
    }
}

void CallableArgumentsForm::confirm()
{
    bool valid = true;
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        if (!m_fields[i])
            continue;
        valid = showMessage(m_messages[i],
                            argumentMessage(m_fields[i]->text(), m_arguments[qsizetype(i)].type)) &&
                valid;
    }
    if (!valid)
        return;
    CallableArgumentValues values;
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        if (!m_fields[i]) {
            values.emplace_back(bool(m_boolValues[i]));
            continue;
        }
        const QString text = m_fields[i]->text();
        values.push_back(parseCallableArgument(text, m_arguments[qsizetype(i)].type)
                             .value_or(CallableArgumentValue(text)));
    }
    m_onDone(std::move(values));
}

void CallableArgumentsForm::cancel()
{
    m_onDone(std::nullopt);
}

QCoro::Task<std::optional<CallableArgumentValues>>
showCallableArgumentsDialog(QPointer<QWidget> screen, QString callableName,
                            bridge::CallableArgumentList arguments,
                            QMap<QString, QString> initialValues)
{
    if (!screen)
        co_return std::nullopt;
    QWidget* host = screen->window();
    auto* card = new QWidget(host);
    detail::styleDialogCard(card, kCallableArgumentsDialogName);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(20, 16, 20, 12);
    auto answer = std::make_shared<std::optional<CallableArgumentValues>>();
    auto overlay = std::make_shared<QPointer<ui_kit::ModalOverlay>>();
    auto* form = new CallableArgumentsForm(
        std::move(callableName), std::move(arguments), initialValues,
        [answer, overlay](std::optional<CallableArgumentValues> values) {
            *answer = std::move(values);
            if (*overlay)
                (*overlay)->finish(true);
        },
        card);
    column->addWidget(form);
    *overlay = ui_kit::OverlayDialog::open(host, card, false);
    co_await (*overlay)->result();
    co_return std::move(*answer);
}

// ---- The embedded argument form

QString EditCallableInfoValue::fieldLabel(const bridge::DaqArgumentInfo& argument)
{
    return QLatin1Char('(') + coreTypeWord(argument.type()) + QLatin1Char(')') + argument.name();
}

EditCallableInfoValue::EditCallableInfoValue(
    std::shared_ptr<const bridge::DaqCallableInfo> callableInfo,
    std::function<void(std::optional<QString>)> onResult, bridge::CoreType coreType,
    QWidget* parent)
    : QWidget(parent), m_callableInfo(std::move(callableInfo)), m_onResult(std::move(onResult)),
      m_coreType(coreType)
{
    setObjectName(QStringLiteral("EditCallableInfoValue"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget;
    auto* inner = new QVBoxLayout(body);
    inner->setContentsMargins(0, 0, 0, 0);
    const auto& arguments = m_callableInfo
                                ? m_callableInfo->arguments()
                                : std::vector<std::shared_ptr<const bridge::DaqArgumentInfo>>{};
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const auto field =
            detail::makeEditorField(body, inner, QStringLiteral("callable_field_%1").arg(i),
                                    QString(), fieldLabel(*arguments[i]));
        connect(field.edit, &QLineEdit::returnPressed, this, [this] { run(); });
        m_fields.push_back(field.edit);
        m_messages.push_back(field.message);
    }
    inner->addStretch(1);
    m_area = detail::boundedArea(body, kListMinHeight, kListMaxHeight, false, this);
    column->addWidget(m_area);

    column->addSpacing(12);
    auto* buttons = new QHBoxLayout;
    auto* closeButton = detail::textButton(Texts::close, QStringLiteral("callable_close"), this);
    auto* runButton = detail::raisedButton(Texts::runCaps, QStringLiteral("callable_run"), this);
    runButton->setIcon(detail::glyphIcon(QStringLiteral("play_arrow"), 22, Qt::white));
    buttons->addWidget(closeButton);
    buttons->addStretch(1);
    buttons->addWidget(runButton);
    column->addLayout(buttons);
    connect(closeButton, &QPushButton::clicked, this, [this] { closeForm(); });
    connect(runButton, &QPushButton::clicked, this, [this] { run(); });
}

void EditCallableInfoValue::run()
{
    static const std::vector<std::shared_ptr<const bridge::DaqArgumentInfo>> none;
    const auto& arguments = m_callableInfo ? m_callableInfo->arguments() : none;
    bool valid = true;
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        valid = showMessage(m_messages[i],
                            infoFieldMessage(m_fields[i]->text(), arguments[i]->type())) &&
                valid;
    }
    if (!valid)
        return;
    CallableArgumentValues values;
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        values.emplace_back(infoFieldValue(m_fields[i]->text(), arguments[i]->type()));
    if (m_coreType == bridge::CoreType::ctProc || m_coreType == bridge::CoreType::ctFunc)
        m_onResult(encodeCallableArguments(values));
}

void EditCallableInfoValue::closeForm()
{
    m_onResult(std::nullopt);
}

} // namespace property_editing
