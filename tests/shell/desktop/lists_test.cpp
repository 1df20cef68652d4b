// The three lists change only through their click handlers, whatever key or mouse action
// Qt's list view would take on its own, so that what they show is what is recorded.
#include "shop_window.h"

#include <QListWidget>
#include <QMouseEvent>
#include <QTest>

#include <functional>
#include <sstream>

namespace desktop {
namespace {

// The name is the widget's Qt object name. A name that no child carries gives null, and the
// callers use the result straight away, so renaming a list in the window means renaming it here
// too.
QListWidget* List(shell::MainWindow& window, const char* name) {
    return window.findChild<QListWidget*>(name);
}

// Where the lists and the browser's records disagree; empty when they agree.
std::string Disagreement(shell::MainWindow& window) {
    const browser::Browser& session = window.Session();
    const browser::TableList& tables = session.Tables();
    std::ostringstream out;
    QListWidget* shown = List(window, "Tables");
    // Tables is compared whatever the current item is, as its records cover every item in it.
    for (int t = 0; t < shown->count(); ++t)
        if (shown->item(t)->isSelected() != tables.Selected(t))
            out << "Tables item " << t << "; ";
    const int t = session.Current();
    // The other two lists show the members of the current table. With no current item (a negative
    // index) or an item of another kind there is nothing to hold them against, so the answer rests
    // on Tables alone.
    if (t < 0 || tables.ItemData(t) != browser::kItemTable)
        return out.str();
    // Ties a member list to the query that tells what is recorded for one of its rows, so that the
    // same loop serves both lists.
    struct Member {
        const char* list;
        std::function<bool(int)> recorded;
    };
    const browser::Selection& choices = session.Choices();
    const Member members[] = {
        {"Fields", [&](int i) { return choices.IsFieldSelected(t, i); }},
        {"Indexes", [&](int i) { return choices.IsIndexSelected(t, i); }},
    };
    for (const Member& m : members) {
        QListWidget* list = List(window, m.list);
        // A member must be shown selected only while its table is selected as well. If field 1 is
        // recorded as chosen but table t is not selected, the expected state is false, and a
        // highlighted row 1 is reported.
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->isSelected() != (tables.Selected(t) && m.recorded(i)))
                out << m.list << " item " << i << " of table " << t << "; ";
    }
    return out.str();
}

// The point is in viewport coordinates, so the events made from it have to go to the list's
// viewport and not to the list itself.
QPoint At(QListWidget* list, int row) {
    return list->visualItemRect(list->item(row)).center();
}

// Takes the button that caused the event apart from the buttons held after it, which a drag needs:
// a press is Left with Left held, a move is NoButton with Left held, a release is Left with none
// held. The event is delivered before the call returns.
void Mouse(QListWidget* list, QEvent::Type type, int row, Qt::MouseButton button,
           Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = {}) {
    const QPoint local = At(list, row);
    QMouseEvent event(type, local, list->viewport()->mapToGlobal(local), button, buttons,
                      modifiers);
    QApplication::sendEvent(list->viewport(), &event);
}

TEST_F(DesktopTest, EveryKeyAndMouseActionLeavesListsAndRecordsInAgreement) {
    ShopWindow shop;
    ASSERT_TRUE(shop.Start());
    shell::MainWindow& window = *shop.window;
    QListWidget* tables = List(window, "Tables");
    QListWidget* fields = List(window, "Fields");
    QListWidget* indexes = List(window, "Indexes");
    // A table with several fields and indexes as the current item, one field left out.
    const int customers = window.Session().Find("Customers");
    ASSERT_GE(customers, 0);
    QTest::mouseClick(tables->viewport(), Qt::LeftButton, {}, At(tables, customers));
    QTest::mouseClick(tables->viewport(), Qt::LeftButton, {}, At(tables, customers));
    // The actions below use field rows 0 to 3 and index rows 0 and 1, hence at least four and two.
    ASSERT_GE(fields->count(), 4);
    ASSERT_GE(indexes->count(), 2);
    QTest::mouseClick(fields->viewport(), Qt::LeftButton, {}, At(fields, 1));
    // The starting state has to agree, or the first action would be blamed for a difference that
    // was there before it.
    ASSERT_EQ(Disagreement(window), "");

    // Returns the key press as a function to run later. The copies in the inner capture matter,
    // since the parameters are gone by the time the action runs.
    auto key = [](QListWidget* list, Qt::Key k, Qt::KeyboardModifiers m = {}) {
        return [=] {
            list->setFocus();
            QTest::keyClick(list, k, m);
        };
    };
    // The row's position is worked out when the action runs, not when the table is built, so it
    // follows any scrolling by the actions before it.
    auto click = [](QListWidget* list, int row, Qt::MouseButton b, Qt::KeyboardModifiers m) {
        return [=] { QTest::mouseClick(list->viewport(), b, m, At(list, row)); };
    };
    struct Action {
        const char* what;
        std::function<void()> act;
    };
    // The actions run in this order on one window with nothing reset between them, so each starts
    // from the selection, focus and current row that the earlier ones left. Moving or adding one
    // changes what the later ones exercise.
    const Action actions[] = {
        {"Ctrl+A in Fields", key(fields, Qt::Key_A, Qt::ControlModifier)},
        {"Ctrl+A in Indexes", key(indexes, Qt::Key_A, Qt::ControlModifier)},
        {"Shift+Space in Fields", key(fields, Qt::Key_Space, Qt::ShiftModifier)},
        {"Ctrl+Space in Fields", key(fields, Qt::Key_Space, Qt::ControlModifier)},
        {"Select key in Fields", key(fields, Qt::Key_Select)},
        {"Shift+Down in Fields", key(fields, Qt::Key_Down, Qt::ShiftModifier)},
        {"Shift+End in Fields", key(fields, Qt::Key_End, Qt::ShiftModifier)},
        {"Ctrl+Shift+Home in Indexes",
         key(indexes, Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier)},
        {"Down and Up in Fields",
         [&] {
             // The first call only makes the action; the empty parentheses after it run it.
             key(fields, Qt::Key_Down)();
             key(fields, Qt::Key_Up)();
         }},
        {"a letter in Fields", key(fields, Qt::Key_C)},
        {"drag over Fields",
         [&] {
             // Press on row 0, moves over rows 1, 2 and 3 with the button held, release on row 3.
             // Without the held button the moves would be mere hovering and not a drag selection.
             Mouse(fields, QEvent::MouseButtonPress, 0, Qt::LeftButton, Qt::LeftButton);
             for (int row = 1; row < 4; ++row)
                 Mouse(fields, QEvent::MouseMove, row, Qt::NoButton, Qt::LeftButton);
             Mouse(fields, QEvent::MouseButtonRelease, 3, Qt::LeftButton, Qt::NoButton);
         }},
        {"Shift+click in Fields", click(fields, 3, Qt::LeftButton, Qt::ShiftModifier)},
        {"Ctrl+click in Indexes", click(indexes, 1, Qt::LeftButton, Qt::ControlModifier)},
        {"double click in Fields",
         [&] { QTest::mouseDClick(fields->viewport(), Qt::LeftButton, {}, At(fields, 2)); }},
        {"right click in Fields", click(fields, 0, Qt::RightButton, {})},
        {"middle click in Indexes", click(indexes, 0, Qt::MiddleButton, {})},
        {"Ctrl+A in Tables", key(tables, Qt::Key_A, Qt::ControlModifier)},
        {"Shift+Space in Tables", key(tables, Qt::Key_Space, Qt::ShiftModifier)},
        {"Shift+End in Tables", key(tables, Qt::Key_End, Qt::ShiftModifier)},
        {"a letter in Tables", key(tables, Qt::Key_O)},
        {"drag over Tables",
         [&] {
             Mouse(tables, QEvent::MouseButtonPress, 0, Qt::LeftButton, Qt::LeftButton);
             for (int row = 1; row < 3; ++row)
                 Mouse(tables, QEvent::MouseMove, row, Qt::NoButton, Qt::LeftButton);
             Mouse(tables, QEvent::MouseButtonRelease, 2, Qt::LeftButton, Qt::NoButton);
         }},
        {"Shift+click in Tables", click(tables, customers, Qt::LeftButton, Qt::ShiftModifier)},
        {"Space in Fields after it all", key(fields, Qt::Key_Space)},
    };
    for (const Action& a : actions) {
        a.act();
        // A failure does not stop the loop. As the state carries over, one disagreement can be
        // reported again after later actions, so the first one reported points to the cause.
        EXPECT_EQ(Disagreement(window), "") << "after " << a.what;
    }
}

} // namespace
} // namespace desktop
