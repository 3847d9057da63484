#include "dialogs/InputDlg.h"

#include "app/qt/Prompts.h"
#include "app/qt/QtConvert.h"
#include "platform/text/CodePage.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QShowEvent>

#include <string>

int InputDlgImeMode = imDontCare;

namespace {

constexpr int BoxWidth = 537;
constexpr int BoxHeight = 36;
constexpr int LineWidth = 489;
constexpr int Gap = 2;

// Whether the input method is open, as far as the platform tells; closed where it does not.
bool ImeOpen()
{
    return QGuiApplication::inputMethod()->isVisible();
}

// The mode acts only where the user's locale is East Asian, as the input-method switch always has.
void SetImeMode(int mode)
{
    const QLocale::Language language = QLocale::system().language();
    if (language != QLocale::Korean && language != QLocale::Japanese && language != QLocale::Chinese)
        return;
    if (mode == imClose)
        QGuiApplication::inputMethod()->hide();
    else if (mode == imOpen)
        QGuiApplication::inputMethod()->show();
}

} // namespace

TInputDlg::TInputDlg(QWidget* Owner)
    : QDialog(Owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("InputDlg"));
    setWindowTitle(QStringLiteral("찾기"));
    setFixedSize(BoxWidth, BoxHeight);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    InputPanel = new QWidget(this);
    InputPanel->setObjectName(QStringLiteral("InputPanel"));
    layout->addWidget(InputPanel);

    // The line and the button share the box's width side by side: a button laid over the line's end would
    // hide the end of a long address and the caret behind it.
    auto* panelLayout = new QHBoxLayout(InputPanel);
    panelLayout->setContentsMargins(Gap, Gap, Gap, Gap);
    panelLayout->setSpacing(Gap);
    Edit = new QLineEdit(InputPanel);
    Edit->setObjectName(QStringLiteral("Edit"));
    Edit->setFixedWidth(LineWidth);
    panelLayout->addWidget(Edit);
    Button = new QPushButton(QStringLiteral("확인"), InputPanel);
    Button->setObjectName(QStringLiteral("Button"));
    Button->setAutoDefault(false);
    // Narrower than the style's usual button, which would not fit beside the line.
    Button->setFixedWidth(BoxWidth - LineWidth - 3 * Gap);
    panelLayout->addWidget(Button);

    Edit->installEventFilter(this);
    connect(Button, &QPushButton::clicked, this, [this] { ButtonClick(); });
    FormCreate();
}

void TInputDlg::FormCreate()
{
    if (QWidget* owner = parentWidget())
        move(owner->pos());
    Edit->setCompleter(nullptr);
}

void TInputDlg::FormShow()
{
    const std::string text = FromQString(Edit->text());
    if (text.size() > MaxShownBytes) {
        // Cut before a character that would lose its tail, not in the middle of it.
        size_t cut = MaxShownBytes;
        while (cut > 0 && platform::IsTrailByteAt(text.data(), text.data() + cut))
            --cut;
        Edit->setText(ToQString(text.substr(0, cut)));
    }
    Edit->selectAll();
    Edit->setFocus();
    SetImeMode(InputDlgImeMode);
}

void TInputDlg::ButtonClick()
{
    done(InputDlgAccepted);
}

void TInputDlg::SaveImeState()
{
    InputDlgImeMode = ImeOpen() ? imOpen : imClose;
    SetImeMode(imClose);
}

void TInputDlg::done(int Result)
{
    SaveImeState();
    QDialog::done(Result);
}

void TInputDlg::reject()
{
    done(mrCancel);
}

void TInputDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TInputDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TInputDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Edit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            done(InputDlgAccepted);
            return true;
        }
        if (key == Qt::Key_Escape) {
            done(InputDlgEscaped);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
