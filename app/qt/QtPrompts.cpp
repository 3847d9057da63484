/*
 * Implements the platform prompts as modal Qt dialogs: message boxes, a save-file dialog, a folder
 * browser and a colour picker, each parented to the active modal dialog or else the active window.
 * Every text crosses the widget boundary through the code-page conversions. The constructor
 * registers CloseOpenDialogs as both a program-end hook and an end-signal hook, and the destructor
 * removes both, so visible QDialog windows are rejected when the program starts to end.
 */
#include "app/qt/QtPrompts.h"

#include "app/qt/QtConvert.h"
#include "platform/kernel/EndSignals.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

#include <utility>
#include <vector>

namespace {

// Prefers the topmost modal dialog, so a box opened from a dialog stays above it; with no active
// window this returns null and the box has no parent.
QWidget* DialogParent()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

// Message texts break lines with CR LF, CR or LF; a label wants LF.
QString MessageText(const std::string& msg)
{
    // Example: "a\r\nb\rc" becomes "a\nb\nc"; CR LF is replaced first so that it yields one break,
    // not two.
    QString text = ToQString(msg);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// "label|pattern|label|pattern" to Qt's "label (pattern);;label (pattern)".
QString NameFilters(const std::string& filter)
{
    const QStringList parts = ToQString(filter).split(QLatin1Char('|'));
    QStringList filters;
    // Parts are read in pairs, and a trailing label without a pattern is dropped. Example:
    // "Text|*.txt;*.log" gives "Text (*.txt *.log)", while a label already ending in "(*.txt
    // *.log)" is kept as it is.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString patterns = parts[i + 1].split(QLatin1Char(';')).join(QLatin1Char(' '));
        if (parts[i].contains(QLatin1Char('(') + patterns + QLatin1Char(')')))
            filters << parts[i];
        else
            filters << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}

} // namespace

void CloseOpenDialogs()
{
    // Only visible top-level QDialog widgets are rejected; reject() ends a running exec() with
    // QDialog::Rejected.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
            dialog->reject();
}

// The hook ids are kept so that the destructor can unregister both hooks.
TQtPrompts::TQtPrompts()
    : m_endHook(platform::AddProgramEndHook(CloseOpenDialogs))
    , m_signalHook(platform::AddEndSignalHook(CloseOpenDialogs))
{
}

TQtPrompts::~TQtPrompts()
{
    platform::RemoveProgramEndHook(m_endHook);
    platform::RemoveEndSignalHook(m_signalHook);
}

int TQtPrompts::MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons)
{
    QMessageBox box(DialogParent());
    QString title;
    switch (DlgType) {
    case TMsgDlgType::mtWarning:
        box.setIcon(QMessageBox::Warning);
        title = QStringLiteral("경고");
        break;
    case TMsgDlgType::mtError:
        box.setIcon(QMessageBox::Critical);
        title = QStringLiteral("오류");
        break;
    case TMsgDlgType::mtInformation:
        box.setIcon(QMessageBox::Information);
        title = QStringLiteral("정보");
        break;
    case TMsgDlgType::mtConfirmation:
        box.setIcon(QMessageBox::Question);
        title = QStringLiteral("확인");
        break;
    // mtCustom sets no icon and takes the application name as its title.
    case TMsgDlgType::mtCustom:
        title = QApplication::applicationName();
        break;
    }
    box.setWindowTitle(title);
    box.setText(MessageText(Msg));

    // Maps each button flag to Qt's standard button and to the modal result returned when that
    // button is clicked.
    const std::vector<std::pair<TMsgDlgButtons, std::pair<QMessageBox::StandardButton, int>>> map = {
        { mbYes, { QMessageBox::Yes, mrYes } },
        { mbNo, { QMessageBox::No, mrNo } },
        { mbOK, { QMessageBox::Ok, mrOk } },
        { mbCancel, { QMessageBox::Cancel, mrCancel } },
        { mbAbort, { QMessageBox::Abort, mrAbort } },
        { mbRetry, { QMessageBox::Retry, mrRetry } },
        { mbIgnore, { QMessageBox::Ignore, mrIgnore } },
    };
    QMessageBox::StandardButtons standard;
    for (const auto& [flag, button] : map)
        if (Buttons & flag)
            standard |= button.first;
    // When Buttons holds none of the mapped flags, an OK button is still shown so the box can be
    // closed.
    if (!standard)
        standard = QMessageBox::Ok;
    box.setStandardButtons(standard);
    // A value that matches no mapped button falls through to mrCancel.
    const auto clicked = static_cast<QMessageBox::StandardButton>(box.exec());
    for (const auto& [flag, button] : map)
        if (button.first == clicked)
            return button.second;
    return mrCancel;
}

void TQtPrompts::ShowMessage(const std::string& Msg)
{
    QMessageBox box(DialogParent());
    box.setWindowTitle(QApplication::applicationName());
    box.setText(MessageText(Msg));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

std::optional<std::string> TQtPrompts::SaveFileDialog(const TSaveDialogOptions& Options)
{
    QFileDialog dialog(DialogParent());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The dialog itself does not ask before an existing file is overwritten.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setDirectory(ToQString(Options.InitialDir));
    // Example: DefaultExt ".mp4" becomes the suffix "mp4", which the dialog appends to a name
    // typed without one.
    QString ext = ToQString(Options.DefaultExt);
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    dialog.setDefaultSuffix(ext);
    if (!Options.Filter.empty())
        dialog.setNameFilter(NameFilters(Options.Filter));
    dialog.selectFile(ToQString(Options.FileName));
    // Cancelling, or accepting with no selection, returns no value.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return FromQString(dialog.selectedFiles().constFirst());
}

std::optional<std::string> TQtPrompts::BrowseForFolder(const std::string& Title, const std::string& StartFolder)
{
    const QString folder = QFileDialog::getExistingDirectory(DialogParent(), ToQString(Title), ToQString(StartFolder));
    // The static dialog returns an empty string on cancel, which is mapped to no value.
    if (folder.isEmpty())
        return std::nullopt;
    return FromQString(folder);
}

std::optional<TColor> TQtPrompts::ChooseColor(TColor Initial)
{
    const QColor chosen = QColorDialog::getColor(ToQColor(Initial), DialogParent());
    // An invalid colour means the picker was cancelled.
    if (!chosen.isValid())
        return std::nullopt;
    return FromQColor(chosen);
}

void TQtPrompts::MessageBeep(uint32_t Type)
{
    QApplication::beep();
}
