// A private X server (Xvfb) with the openbox window manager on it, for tests of windows as
// a real window manager frames, places and activates them. One session per test program:
// DesktopTest starts it before the first test, with the QApplication on its display, and
// stops both programs by their pids when the program ends.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QRect>
#include <QString>

#include <functional>

#include <string>
#include <sys/types.h>

class QWidget;

#include <ostream>

// Readable Qt texts in test failures.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace desktop {

class XSession {
public:
    XSession();
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // False when Xvfb or openbox is missing or did not start; Reason() says which.
    bool Running() const { return reason_.empty(); }
    const std::string& Reason() const { return reason_; }
    // ":N", the display the session runs on.
    const std::string& Display() const { return display_; }
    // A temporary folder of the session's own.
    const std::string& Folder() const { return folder_; }
    // Runs a program of the X utilities on the session's display; false when it fails.
    bool Run(const std::string& command, std::string* output = nullptr) const;

private:
    bool StartServer();
    bool StartWindowManager();
    bool WindowManagerReady() const;

    std::string folder_;
    std::string display_;
    std::string reason_;
    pid_t server_ = -1;
    pid_t manager_ = -1;
};

// The session of this test program (started on first use).
XSession& Session();

// Tests that need the session: skipped, with the reason, when it cannot run.
class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// The window's frame on screen as the X server and the window manager report it (xwininfo
// and _NET_FRAME_EXTENTS), not as the program believes it; null when unknown.
QRect Frame(const QWidget* window);

// Waits until the window manager has framed and mapped `window` and it has settled.
bool WaitForFrame(QWidget* window);
// Waits until `window` is the active window (the window manager gave it the focus).
bool WaitForActive(QWidget* window);
// Lets the window manager and the program exchange their pending events.
void Settle(int milliseconds = 150);

// Runs act(dialog) once a modal dialog is open, framed and active; call it just before the
// code that opens the dialog and waits for it. Fails the test when none comes.
void WhenModal(std::function<void(QWidget* dialog)> act);

// The screen as shown, through ImageMagick's `import -window root`; a null image when
// import is missing or fails.
QImage ScreenImage();
// Saves the part of the screen around `window` (its frame and `margin` pixels about it)
// under <build>/screenshots/desktop, for review; false when import is missing.
bool SaveScreenshot(QWidget* window, const QString& name, int margin = 12);

} // namespace desktop
