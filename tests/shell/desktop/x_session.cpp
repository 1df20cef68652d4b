/*
 * Gives the tests a private X display with a real window manager, and measures and photographs
 * windows on it. The first call to Session() starts Xvfb, then openbox on the display number Xvfb
 * reports, and only then makes the QApplication, which connects to its display when constructed.
 * If a step fails, the reason is kept and the tests are skipped. Questions to the X server go out
 * as shell commands through Run, and their text is parsed. As the window manager works in its own
 * process, the waiting helpers poll until its answers stop changing.
 */
#include "x_session.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace desktop {
namespace {

// Without PATH the two usual folders are searched. Empty entries are passed over: "/usr/bin::/bin"
// tries two folders. When no colon is left, substr takes the whole remainder as the last entry.
bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        const std::string dir = rest.substr(0, colon);
        rest = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

// Starts `argv` with stdout on `out` (or the log) and stderr on the log; -1 on failure.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int out,
            const std::string& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The actions are carried out in the order they are added, so the log must be open on 2 before
    // 2 is duplicated onto 1.
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (out >= 0)
        posix_spawn_file_actions_adddup2(&actions, out, 1);
    else
        posix_spawn_file_actions_adddup2(&actions, 2, 1);
    // The pointers lead into the strings of argv and env, which outlive the spawn call. Both
    // arrays must end with a null pointer.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> vars;
    for (char** e = environ; *e; ++e)
        vars.push_back(*e);
    for (const std::string& e : env)
        vars.push_back(const_cast<char*>(e.c_str()));
    vars.push_back(nullptr);
    pid_t pid = -1;
    // The error comes back as the return value, not through errno, and pid means nothing then.
    const int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), vars.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

// Asks with SIGTERM, waits up to about 2 seconds (100 times 20 ms), then kills, and reaps the
// child either way. The pid is set to -1 so that a second call does nothing. The guard matters:
// kill with 0 or -1 would signal a whole group of processes.
void Stop(pid_t& pid) {
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        usleep(20000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

// A true answer also reaps the child, so it comes only once, and the caller must forget the pid
// afterwards.
bool Exited(pid_t pid) {
    return waitpid(pid, nullptr, WNOHANG) == pid;
}

} // namespace

XSession::XSession() {
    char folder[] = "/tmp/castorel-x-XXXXXX";
    // mkdtemp writes the final name into its argument, hence a writable array and not a literal.
    if (!mkdtemp(folder)) {
        reason_ = std::string("cannot make a temporary folder: ") + std::strerror(errno);
        return;
    }
    folder_ = folder;
    // Qt wants a private runtime folder; this one goes with the session.
    setenv("XDG_RUNTIME_DIR", folder, 1);
    for (const char* program : {"Xvfb", "openbox", "xprop"}) {
        if (!OnPath(program)) {
            reason_ = std::string(program) + " is not installed (scripts/setup installs it)";
            return;
        }
    }
    // The window manager needs display_, which StartServer sets. If only the second step fails,
    // the server keeps running until the destructor stops it.
    if (StartServer())
        StartWindowManager();
}

XSession::~XSession() {
    // The window manager is a client of the server, so it goes first. The folder goes last, as
    // both processes have their logs in it.
    Stop(manager_);
    Stop(server_);
    if (!folder_.empty()) {
        const std::string remove = "rm -rf '" + folder_ + "'";
        if (std::system(remove.c_str()) != 0) {
            // The folder stays behind in /tmp; nothing else depends on it.
        }
    }
}

bool XSession::StartServer() {
    int pipe_[2];
    if (pipe(pipe_) != 0) {
        reason_ = "cannot make a pipe for Xvfb";
        return false;
    }
    // With -displayfd 1 Xvfb picks a free display itself and writes its number and a newline to
    // stdout, here the pipe, once it is ready. So no number is fixed, and reading it also waits
    // for the start.
    server_ = Spawn(
        {"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24", "-noreset"},
        {}, pipe_[1], folder_ + "/xvfb.log");
    // While this process held the writing end too, a server that died early would never show as
    // end of file, and the read would wait for the full timeout.
    close(pipe_[1]);
    std::string number;
    if (server_ > 0) {
        pollfd p{pipe_[0], POLLIN, 0};
        char c = 0;
        // Stops at the newline, at end of file or after 10 seconds without a byte. "99" and a
        // newline give the display ":99"; nothing read counts as a failed start.
        while (poll(&p, 1, 10000) > 0 && read(pipe_[0], &c, 1) == 1 && c != '\n')
            number += c;
    }
    close(pipe_[0]);
    if (number.empty()) {
        reason_ = "Xvfb did not start (see " + folder_ + "/xvfb.log)";
        return false;
    }
    display_ = ":" + number;
    return true;
}

bool XSession::StartWindowManager() {
    // Its own configuration folder (none: the defaults), the usual font cache.
    manager_ = Spawn({"openbox", "--sm-disable"},
                     {"DISPLAY=" + display_, "XDG_CONFIG_HOME=" + folder_ + "/config"}, -1,
                     folder_ + "/openbox.log");
    // Up to 800 tries 25 ms apart, so 20 seconds plus the time the queries take. A failed spawn
    // skips the loop and goes straight to the reason.
    for (int i = 0; manager_ > 0 && i < 800; ++i) {
        if (WindowManagerReady())
            return true;
        if (Exited(manager_)) {
            // The process is already reaped and its pid may be given to another one, so Stop must
            // not signal it.
            manager_ = -1;
            break;
        }
        usleep(25000);
    }
    reason_ = "openbox did not start on " + display_ + " (see " + folder_ + "/openbox.log)";
    return false;
}

// Openbox names its theme on the root window once it has loaded it, just before it
// starts managing windows.
bool XSession::WindowManagerReady() const {
    // The answers are judged by their text as well as by exit status: a window id in the first, a
    // quoted name in the second.
    std::string check, theme;
    return Run("xprop -root _NET_SUPPORTING_WM_CHECK", &check) &&
           check.find("window id") != std::string::npos && Run("xprop -root _OB_THEME", &theme) &&
           theme.find('"') != std::string::npos;
}

bool XSession::Run(const std::string& command, std::string* output) const {
    // In a pipeline such as "xwininfo -root -tree | head -30" the display is set for the first
    // command only, and the redirection and the exit status belong to the last. The shell parses
    // the line, so callers must quote what needs it.
    const std::string line = "DISPLAY=" + display_ + " " + command + " 2>/dev/null";
    FILE* pipe = popen(line.c_str(), "r");
    if (!pipe)
        return false;
    std::array<char, 4096> buffer;
    std::string text;
    size_t n = 0;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        text.append(buffer.data(), n);
    const int status = pclose(pipe);
    // The output is handed over even when the command failed, so the return value has to be
    // checked before the text is relied on.
    if (output)
        *output = text;
    return status == 0;
}

namespace {

// Owns the session and the QApplication on its display for the whole test program; the
// application goes before the X server does.
class SessionEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        // Widgets cannot outlive the QApplication, so those still left are deleted first. There is
        // no application if no test asked for the session or it did not start.
        if (app_) {
            for (QWidget* w : QApplication::topLevelWidgets())
                delete w;
            app_.reset();
        }
        session_.reset();
    }

    XSession& Session() {
        // Started on first use and tried once: a session that failed is kept, so later tests are
        // skipped at once for the same reason.
        if (!session_) {
            session_ = std::make_unique<XSession>();
            if (session_->Running()) {
                // Qt reads these when the QApplication is constructed, so they must be set before
                // it.
                setenv("DISPLAY", session_->Display().c_str(), 1);
                setenv("QT_QPA_PLATFORM", "xcb", 1);
                unsetenv("WAYLAND_DISPLAY");
                // QApplication keeps references to argc and argv for as long as it lives, hence
                // the statics.
                static int argc = 1;
                static char name[] = "castorel-desktop-tests";
                static char* argv[] = {name, nullptr};
                app_ = std::make_unique<QApplication>(argc, argv);
            }
        }
        return *session_;
    }

private:
    std::unique_ptr<XSession> session_;
    std::unique_ptr<QApplication> app_;
};

// Registered during static initialisation, before the tests run. GoogleTest owns the object and
// calls its TearDown after the last test.
SessionEnvironment* const kEnvironment =
    static_cast<SessionEnvironment*>(::testing::AddGlobalTestEnvironment(new SessionEnvironment));

} // namespace

XSession& Session() {
    return kEnvironment->Session();
}

void DesktopTest::SetUp() {
    if (!Session().Running())
        GTEST_SKIP() << "no X session with a window manager: " << Session().Reason();
}

void DesktopTest::TearDown() {
    // TearDown also runs after a skipped SetUp, when there is no QApplication to ask for widgets.
    if (!Session().Running())
        return;
    for (QWidget* w : QApplication::topLevelWidgets())
        w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Settle(50);
}

// xwininfo gives the client area, and the extents, in the order left, right, top, bottom, are
// added around it. A client at 105,130 of 300 by 200 with extents 5, 5, 25, 5 gives a frame at
// 100,105 of 310 by 230. The result is a null rectangle when a query fails or the extents cannot
// be read, as before the window is managed.
QRect Frame(const QWidget* window) {
    const std::string id = std::to_string(window->winId());
    std::string info, extents;
    if (!Session().Run("xwininfo -id " + id, &info) ||
        !Session().Run("xprop -id " + id + " _NET_FRAME_EXTENTS", &extents))
        return {};
    auto number = [&info](const char* label) {
        const size_t at = info.find(label);
        return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + std::strlen(label));
    };
    const int x = number("Absolute upper-left X:"), y = number("Absolute upper-left Y:");
    const int width = number("Width:"), height = number("Height:");
    int left = 0, right = 0, top = 0, bottom = 0;
    const size_t equals = extents.find('=');
    if (equals == std::string::npos || std::sscanf(extents.c_str() + equals + 1, " %d, %d, %d, %d",
                                                   &left, &right, &top, &bottom) != 4)
        return {};
    return QRect(x - left, y - top, width + left + right, height + top + bottom);
}

void Settle(int milliseconds) {
    QTest::qWait(milliseconds);
}

bool WaitForFrame(QWidget* window) {
    if (!QTest::qWaitForWindowExposed(window, 10000)) {
        std::string tree, log;
        Session().Run("xwininfo -root -tree | head -30", &tree);
        Session().Run("cat " + Session().Folder() + "/openbox.log", &log);
        ADD_FAILURE() << "the window was not shown; visible " << window->isVisible() << "\n"
                      << tree << "\nopenbox: " << log;
        return false;
    }
    // The window manager reparents, moves and resizes in several steps.
    QRect last = Frame(window);
    QElapsedTimer clock;
    clock.start();
    for (int stable = 0; clock.elapsed() < 10000;) {
        QTest::qWait(20);
        const QRect now = Frame(window);
        // Three repeats are needed, so four equal readings about 20 ms apart. A change or a null
        // frame starts the count again, and after 10 seconds the wait fails.
        stable = now == last && !now.isNull() ? stable + 1 : 0;
        last = now;
        if (stable >= 3)
            return true;
    }
    ADD_FAILURE() << "the window's frame did not settle";
    return false;
}

// Returns at once; the timer fires later, inside the event loop of the dialog the caller opens
// next. act runs at most once. The count is shared through a pointer because the lambda's own
// copies are const.
void WhenModal(std::function<void(QWidget* dialog)> act) {
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, act = std::move(act)] {
        QWidget* dialog = QApplication::activeModalWidget();
        const bool ready = dialog != nullptr && dialog->isVisible() &&
                           dialog->windowHandle() != nullptr &&
                           dialog->windowHandle()->isExposed() && dialog->isActiveWindow();
        // Up to 500 ticks of 20 ms, about 10 seconds, before giving up.
        if (!ready && ++*tries < 500)
            return;
        // Stopped before anything else, because WaitForFrame and act run the event loop and a
        // further tick would enter here again.
        timer->stop();
        timer->deleteLater();
        if (!ready) {
            ADD_FAILURE() << "no modal dialog became active";
            // Closing it lets the caller's blocked open call return, so that the test fails
            // instead of hanging.
            if (dialog)
                dialog->close();
            return;
        }
        WaitForFrame(dialog);
        act(dialog);
    });
    timer->start();
}

// Each call overwrites the same file in the session's folder. The image is null when the capture
// fails.
QImage ScreenImage() {
    const std::string file = Session().Folder() + "/screen.png";
    if (!Session().Run("import -window root '" + file + "'"))
        return {};
    return QImage(QString::fromStdString(file));
}

bool SaveScreenshot(QWidget* window, const QString& name, int margin) {
    const QImage screen = ScreenImage();
    if (screen.isNull())
        return false;
    const QRect area = Frame(window).adjusted(-margin, -margin, margin, margin);
    const QString dir = QStringLiteral(CASTOREL_BINARY_DIR) + "/screenshots/desktop";
    QDir().mkpath(dir);
    // Cut to the screen first, since a frame or margin reaching past the edge would otherwise add
    // blank pixels to the picture.
    return screen.copy(area.intersected(screen.rect())).save(dir + "/" + name + ".png");
}

bool WaitForActive(QWidget* window) {
    if (QTest::qWaitForWindowActive(window, 10000))
        return true;
    ADD_FAILURE() << "the window did not become active";
    return false;
}

} // namespace desktop
