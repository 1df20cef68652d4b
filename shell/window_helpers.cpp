#include "window_helpers.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <cmath>
#include <vector>

namespace shell {
namespace {

std::vector<QPointer<QWidget>>& Registry() {
    static std::vector<QPointer<QWidget>> forms;
    return forms;
}

// A window's frame is known once the platform window exists.
void EnsureCreated(const QWidget* form) {
    if (!form->testAttribute(Qt::WA_WState_Created))
        const_cast<QWidget*>(form)->winId();
}

bool IsNormal(const QWidget* form) {
    return !(form->windowState() &
             (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

// Sets the outer geometry of a window (twips) in one step.
void SetFormTwips(QWidget* form, const QRect& outer) {
    const QRect frame = form->frameGeometry();
    const QRect inner = form->geometry();
    const int extraWidth = frame.width() - inner.width();
    const int extraHeight = frame.height() - inner.height();
    const QRect pixels = TwipsToPixels(outer);
    form->resize(std::max(0, pixels.width() - extraWidth),
                 std::max(0, pixels.height() - extraHeight));
    form->move(pixels.topLeft());
}

} // namespace

int PixelsToTwips(int pixels) {
    return pixels * kTwipsPerPixel;
}

int TwipsToPixels(double twips) {
    return static_cast<int>(std::lround(twips / kTwipsPerPixel));
}

QRect TwipsToPixels(const QRect& twips) {
    const int left = TwipsToPixels(twips.x());
    const int top = TwipsToPixels(twips.y());
    const int right = TwipsToPixels(double(twips.x()) + twips.width());
    const int bottom = TwipsToPixels(double(twips.y()) + twips.height());
    return QRect(left, top, right - left, bottom - top);
}

void RegisterForm(QWidget* form) {
    auto& forms = Registry();
    std::erase_if(forms, [form](const QPointer<QWidget>& p) { return p.isNull() || p == form; });
    forms.emplace_back(form);
}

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

QRect ScreenTwips(const QWidget* form) {
    const QScreen* screen =
        form && form->screen() ? form->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 640, 480);
    return QRect(PixelsToTwips(area.x()), PixelsToTwips(area.y()), PixelsToTwips(area.width()),
                 PixelsToTwips(area.height()));
}

QRect FormTwips(const QWidget* form) {
    EnsureCreated(form);
    const QRect frame = form->frameGeometry();
    return QRect(PixelsToTwips(frame.x()), PixelsToTwips(frame.y()), PixelsToTwips(frame.width()),
                 PixelsToTwips(frame.height()));
}

void CenterForm(QWidget* form) {
    const QRect screen = ScreenTwips(form);
    const QRect outer = FormTwips(form);
    const int left = screen.x() + screen.width() / 2 - outer.width() / 2;
    const int top = screen.y() + screen.height() / 2 - outer.height() / 2;
    form->move(TwipsToPixels(left), TwipsToPixels(top));
}

void PositionForm(QWidget* form) {
    const QList<QWidget*> forms = LoadedForms();
    if (QApplication::activeWindow() == form || (forms.size() == 1 && forms.front() == form) ||
        forms.isEmpty()) {
        CenterForm(form);
        return;
    }
    CenterOverForm(forms.value(FindParentFormIndex(form), forms.front()), form);
}

void CenterOverForm(QWidget* parent, QWidget* form) {
    if (form->windowState() & Qt::WindowMinimized)
        form->setWindowState(form->windowState() & ~Qt::WindowMinimized);
    const QRect p = FormTwips(parent);
    const QRect w = FormTwips(form);
    const int left = static_cast<int>(std::lround(p.x() + p.width() / 2.0 - w.width() / 2.0));
    const int top = static_cast<int>(std::lround(p.y() + p.height() / 2.0 - w.height() / 2.0));
    MoveFormWithin(form, left, top, -1, -1);
}

int FindParentFormIndex(QWidget*) {
    const int index = LoadedForms().indexOf(QApplication::activeWindow());
    return index < 0 ? 0 : index;
}

void MoveFormWithin(QWidget* form, int left, int top, int width, int height) {
    const QRect screen = ScreenTwips(form);
    const QRect current = FormTwips(form);
    // The screen's origin may be off (0, 0) when a panel takes its top or left edge.
    left -= screen.x();
    top -= screen.y();
    if (height < 0)
        height = current.height();
    else if (height > screen.height())
        height = screen.height();
    if (width < 0)
        width = current.width();
    else if (width > screen.width())
        width = screen.width();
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
    if (outer != before)
        SetFormTwips(form, outer);
}

void ShowBusyPointer() {
    if (QWidget* active = QApplication::activeWindow())
        active->setCursor(Qt::WaitCursor);
}

void ShowNormalPointer() {
    if (QWidget* active = QApplication::activeWindow())
        active->unsetCursor();
}

} // namespace shell
