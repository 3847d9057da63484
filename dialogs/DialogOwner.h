#pragma once
// What the dialogs ask of the window that owns them: the maker's two pages, and opening an address in the user's
// web browser. The main window is that owner; a dialog without one opens nothing.

#include <string>

class QWidget;

class TDialogOwner {
public:
    virtual ~TDialogOwner() = default;
    // Does nothing for an empty address.
    virtual void OpenByBrowser(const std::string& URL) = 0;
    [[nodiscard]] virtual std::string HomePageURL() const = 0;
    [[nodiscard]] virtual std::string SupportBoardURL() const = 0;
};

// The dialog's owner (its parent window), or nullptr when that is no TDialogOwner.
[[nodiscard]] TDialogOwner* DialogOwnerOf(const QWidget& Dialog);
