/*
 * Places, sizes and tracks the program's top-level windows, measuring them in twips with their
 * frames included. Geometry is read and set through FormTwips() and SetFormTwips(), which convert
 * to pixels and add or remove the frame margins. Since a frame may be unknown until a window is
 * exposed, PlaceWhenFramed() runs a placement at once and, if needed, again after exposure. The
 * registry of loaded forms supplies the window over which a new one is centered. Separate helpers
 * switch the wait cursor and, on X11, ask for a border without a title.
 */
#include "window_helpers.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#if CASTOREL_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace shell {
namespace {

// The list doesn't own the forms. A QPointer turns null when its widget is destroyed, so readers
// must skip null entries until RegisterForm() next removes them.
std::vector<QPointer<QWidget>>& Registry() {
    static std::vector<QPointer<QWidget>> forms;
    return forms;
}

#if CASTOREL_HAVE_XCB
// The X connection when the program runs on X11, else null.
xcb_connection_t* XcbConnection() {
    // A program built with XCB can still run on another Qt platform, where there is no X
    // connection to ask for.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

// Waits for the server's answer. The 0 passed as only_if_exists makes the server create a name it
// doesn't know yet; a failed request gives XCB_ATOM_NONE. The reply is allocated by xcb and must
// be freed here.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}
#endif

// A window's frame is known once the platform window exists.
void EnsureCreated(const QWidget* form) {
    // winId() forces Qt to create the native window. It isn't const, hence the cast for callers
    // that only want to measure.
    if (!form->testAttribute(Qt::WA_WState_Created))
        const_cast<QWidget*>(form)->winId();
}

bool IsNormal(const QWidget* form) {
    return !(form->windowState() &
             (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

// The widths of the frame the window manager draws around the window. An X11 window
// manager reports them in _NET_FRAME_EXTENTS once it manages the window; Qt's own idea of
// the frame is read from the window tree once and may predate the reparenting.
QMargins FrameMargins(const QWidget* form) {
#if CASTOREL_HAVE_XCB
    if (xcb_connection_t* connection = XcbConnection()) {
        const xcb_atom_t extents = Atom(connection, "_NET_FRAME_EXTENTS");
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, static_cast<xcb_window_t>(form->winId()), extents,
                             XCB_ATOM_CARDINAL, 0, 4),
            nullptr);
        if (reply != nullptr) {
            // Only four 32-bit values, 16 bytes in all, are accepted. If the property is missing
            // or has another shape, the margins come from Qt's geometry below.
            const bool known = reply->format == 32 && xcb_get_property_value_length(reply) == 16;
            uint32_t v[4] = {0, 0, 0, 0};
            if (known)
                std::memcpy(v, xcb_get_property_value(reply), sizeof v);
            std::free(reply);
            // left, right, top, bottom
            if (known)
                return QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
        }
    }
#endif
    const QRect frame = form->frameGeometry();
    const QRect inner = form->geometry();
    // Each margin is the distance between matching edges: a frame starting at x 100 around a
    // client area starting at x 104 gives a left margin of 4.
    return QMargins(inner.left() - frame.left(), inner.top() - frame.top(),
                    frame.right() - inner.right(), frame.bottom() - inner.bottom());
}

QRect OuterPixels(const QWidget* form) {
    EnsureCreated(form);
    return form->geometry().marginsAdded(FrameMargins(form));
}

// Sets the outer geometry of a window (twips) in one step, by the position and size of its
// client area, which do not depend on what the toolkit knows of the frame.
void SetFormTwips(QWidget* form, const QRect& outer) {
    EnsureCreated(form);
    const QMargins frame = FrameMargins(form);
    const QRect pixels = TwipsToPixels(outer);
    // setGeometry() takes the client area, so the frame comes off first. With margins of 4 left,
    // right and below and 30 above, an outer size of 300 x 200 pixels leaves 292 x 166. A size
    // smaller than its frame would turn negative and is held at 0.
    const QRect inner = pixels.marginsRemoved(frame);
    form->setGeometry(inner.x(), inner.y(), std::max(0, inner.width()),
                      std::max(0, inner.height()));
}

// A window manager reparents a window into its frame before it maps it, so by the first
// exposure the outer geometry is the one the window manager draws. (Earlier geometry
// events of the showing come and go with guesses.)
QWindow* WindowOf(QWidget* form) {
    EnsureCreated(form);
    return form->windowHandle();
}

// Places a window again once it and the window its placement reads have both been
// exposed: one move, by frames that are known.
class FrameWatcher : public QObject {
public:
    // Being a child of the form, the watcher is destroyed with it, so place_ can't run later on a
    // deleted form.
    FrameWatcher(QWidget* form, std::function<void()> place, QWidget* reference)
        : QObject(form), own_(WindowOf(form)), place_(std::move(place)) {
        Watch(own_);
        if (reference && reference != form)
            Watch(WindowOf(reference));
    }

    bool Waiting() const { return !pending_.empty(); }

protected:
    // Waits for the first exposure of each pending window and places the form when the last one
    // arrives. It returns false on every path, so the window still handles its own events.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = qobject_cast<QWindow*>(watched);
        const auto found = std::find(pending_.begin(), pending_.end(), window);
        if (window == nullptr || found == pending_.end() || event->type() != QEvent::Expose ||
            !window->isExposed())
            return false;
        // Each window counts once: later exposures must not move a form that the user may have
        // dragged elsewhere.
        window->removeEventFilter(this);
        pending_.erase(found);
        if (!pending_.empty())
            return false;
        if (window == own_) {
            place_();
            deleteLater();
        } else {
            // After the other window's own handlers have placed it.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    place_();
                    deleteLater();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    // A window that is already exposed has a known frame and needs no waiting; if that holds for
    // both, pending_ stays empty and the watcher is not needed.
    void Watch(QWindow* window) {
        if (window == nullptr || window->isExposed())
            return;
        window->installEventFilter(this);
        pending_.emplace_back(window);
    }

    QPointer<QWindow> own_;
    std::function<void()> place_;
    std::vector<QPointer<QWindow>> pending_;
};

std::vector<QPointer<QWidget>>& BusyForms() {
    static std::vector<QPointer<QWidget>> forms;
    return forms;
}

} // namespace

// place may run twice, so it must work out its result afresh from the current geometry. It is
// called before being moved into the watcher, which deletes itself after the second run or is
// deleted here when there is nothing to wait for.
void PlaceWhenFramed(QWidget* form, std::function<void()> place, QWidget* reference) {
    place();
    auto* watcher = new FrameWatcher(form, std::move(place), reference);
    if (!watcher->Waiting())
        delete watcher;
}

int PixelsToTwips(int pixels) {
    return pixels * kTwipsPerPixel;
}

int TwipsToPixels(double twips) {
    return static_cast<int>(std::lround(twips / kTwipsPerPixel));
}

// Rounds the edges, not the size, so that rectangles sharing an edge in twips share it in pixels.
// At 15 twips a pixel, x 5 and width 5 give edges 0 and 1, a width of 1, where the width alone
// would round to 0. The sums are made in double so that they can't overflow an int.
QRect TwipsToPixels(const QRect& twips) {
    const int left = TwipsToPixels(twips.x());
    const int top = TwipsToPixels(twips.y());
    const int right = TwipsToPixels(double(twips.x()) + twips.width());
    const int bottom = TwipsToPixels(double(twips.y()) + twips.height());
    return QRect(left, top, right - left, bottom - top);
}

void RegisterForm(QWidget* form) {
    auto& forms = Registry();
    // Drops destroyed forms and any earlier entry for this one, so a form registered again moves
    // to the end and is never listed twice.
    std::erase_if(forms, [form](const QPointer<QWidget>& p) { return p.isNull() || p == form; });
    forms.emplace_back(form);
}

// Registered forms come first, in order of registration and even when hidden; then visible
// windows, dialogs and tool windows that never registered. Indexes from FindParentFormIndex()
// refer to this order, so they hold only while the set of forms is unchanged.
QList<QWidget*> LoadedForms() {
    QList<QWidget*> result;
    for (const auto& form : Registry())
        if (!form.isNull())
            result.append(form.data());
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = widget->windowType();
        if (widget->isVisible() && !result.contains(widget) &&
            (type == Qt::Window || type == Qt::Dialog || type == Qt::Tool))
            result.append(widget);
    }
    return result;
}

// Uses the available area, which leaves out panels and docks, so its origin need not be (0, 0).
// Without a form or its screen the primary screen counts, and without that an assumed 640 x 480
// pixels.
QRect ScreenTwips(const QWidget* form) {
    const QScreen* screen =
        form && form->screen() ? form->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 640, 480);
    return QRect(PixelsToTwips(area.x()), PixelsToTwips(area.y()), PixelsToTwips(area.width()),
                 PixelsToTwips(area.height()));
}

QRect FormTwips(const QWidget* form) {
    const QRect frame = OuterPixels(form);
    return QRect(PixelsToTwips(frame.x()), PixelsToTwips(frame.y()), PixelsToTwips(frame.width()),
                 PixelsToTwips(frame.height()));
}

// On a screen 12000 twips wide starting at 0, a form 6000 wide gets left = 6000 - 3000 = 3000. The
// result isn't limited to the screen, so a larger form extends past both sides equally.
void CenterForm(QWidget* form) {
    const QRect screen = ScreenTwips(form);
    const QRect outer = FormTwips(form);
    const int left = screen.x() + screen.width() / 2 - outer.width() / 2;
    const int top = screen.y() + screen.height() / 2 - outer.height() / 2;
    SetFormTwips(form, QRect(left, top, outer.width(), outer.height()));
}

// Centers the form on the screen when it is the active window, the only loaded form, or no form is
// loaded; otherwise it is centered over the parent found below.
void PositionForm(QWidget* form) {
    const QList<QWidget*> forms = LoadedForms();
    if (QApplication::activeWindow() == form || (forms.size() == 1 && forms.front() == form) ||
        forms.isEmpty()) {
        PlaceWhenFramed(form, [form] { CenterForm(form); });
        return;
    }
    // The parent is the window active now, while the dialog loads.
    QPointer<QWidget> parent = forms.value(FindParentFormIndex(form), forms.front());
    PlaceWhenFramed(
        form,
        [form, parent] {
            // The second run comes after exposure, when the parent may already be destroyed; the
            // QPointer then leaves the form where the first run put it.
            if (parent)
                CenterOverForm(parent, form);
        },
        parent);
}

void CenterOverForm(QWidget* parent, QWidget* form) {
    if (form->windowState() & Qt::WindowMinimized)
        form->setWindowState(form->windowState() & ~Qt::WindowMinimized);
    const QRect p = FormTwips(parent);
    const QRect w = FormTwips(form);
    const int left = static_cast<int>(std::lround(p.x() + p.width() / 2.0 - w.width() / 2.0));
    const int top = static_cast<int>(std::lround(p.y() + p.height() / 2.0 - w.height() / 2.0));
    // The two -1 arguments keep the current width and height, so only the position changes,
    // limited to the screen.
    MoveFormWithin(form, left, top, -1, -1);
}

// Falls back to the first loaded form when no window is active or the active one isn't listed. The
// argument plays no part in the choice.
int FindParentFormIndex(QWidget*) {
    const int index = LoadedForms().indexOf(QApplication::activeWindow());
    return index < 0 ? 0 : index;
}

void MoveFormWithin(QWidget* form, int left, int top, int width, int height) {
    const QRect screen = ScreenTwips(form);
    const QRect current = FormTwips(form);
    // The screen's origin may be off (0, 0) when a panel takes its top or left edge.
    left -= screen.x();
    // From here on left and top are relative to the available area; its origin is added back in
    // the last line.
    top -= screen.y();
    if (height < 0)
        height = current.height();
    else if (height > screen.height())
        height = screen.height();
    if (width < 0)
        width = current.width();
    else if (width > screen.width())
        width = screen.width();
    // Right and bottom are corrected before left and top, so a form too big for the screen keeps
    // its top left corner in view. On a screen 9600 wide, left 8000 with width 3000 becomes 6600;
    // a kept width of 10000 first gives -400, then 0.
    if (left + width > screen.width())
        left = screen.width() - width;
    if (left < 0)
        left = 0;
    if (top + height > screen.height())
        top = screen.height() - height;
    if (top < 0)
        top = 0;
    SetFormTwips(form, QRect(screen.x() + left, screen.y() + top, width, height));
}

// Qt's minimum applies to the client area, so the frame is subtracted from the outer limits. The
// subtraction is repeated after exposure, when the real margins are known.
void SetMinimumFormSize(QWidget* form, int minWidth, int minHeight) {
    PlaceWhenFramed(form, [form, minWidth, minHeight] {
        const QMargins frame = FrameMargins(form);
        form->setMinimumSize(std::max(0, TwipsToPixels(minWidth) - frame.left() - frame.right()),
                             std::max(0, TwipsToPixels(minHeight) - frame.top() - frame.bottom()));
    });
}

// A limit of 0 or less is ignored. The minimum is checked after the maximum and so wins if the two
// conflict. Minimized, maximized and full-screen windows keep their size.
void LimitFormSize(QWidget* form, int minWidth, int maxWidth, int minHeight, int maxHeight) {
    if (!IsNormal(form))
        return;
    QRect outer = FormTwips(form);
    const QRect before = outer;
    if (maxWidth > 0 && outer.width() > maxWidth)
        outer.setWidth(maxWidth);
    if (minWidth > 0 && outer.width() < minWidth)
        outer.setWidth(minWidth);
    if (maxHeight > 0 && outer.height() > maxHeight)
        outer.setHeight(maxHeight);
    if (minHeight > 0 && outer.height() < minHeight)
        outer.setHeight(minHeight);
    // Setting an unchanged geometry is avoided, since converting it to pixels and back through the
    // frame could only cause needless resize events.
    if (outer != before)
        SetFormTwips(form, outer);
}

// The window is remembered because another one may be active by the time the pointer is reset.
void ShowBusyPointer() {
    if (QWidget* active = QApplication::activeWindow()) {
        active->setCursor(Qt::WaitCursor);
        BusyForms().emplace_back(active);
    }
}

// One call resets every remembered window, however many busy calls came before; calls don't nest.
void ShowNormalPointer() {
    for (const QPointer<QWidget>& form : BusyForms())
        if (form)
            form->unsetCursor();
    BusyForms().clear();
}

void ShowBorderWithoutTitle(QWidget* form) {
#if CASTOREL_HAVE_XCB
    xcb_connection_t* connection = XcbConnection();
    if (connection == nullptr)
        return;
    const xcb_atom_t hintsAtom = Atom(connection, "_MOTIF_WM_HINTS");
    // flags: functions and decorations given; functions: all; decorations: the border.
    const uint32_t hints[5] = {0x1 | 0x2, 0x1, 0x2, 0, 0};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(form->winId()),
                        hintsAtom, hintsAtom, 32, 5, hints);
    // xcb only queues the property change; flushing sends it now instead of with some later
    // request.
    xcb_flush(connection);
#else
    (void)form;
#endif
}

} // namespace shell
