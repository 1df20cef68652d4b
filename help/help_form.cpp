/*
 * Shows the tutorial window and keeps the stored flag for it. Loading the form writes the flag as
 * true; OK_Click, which reject also calls, writes false and closes.
 */
#include "help_form.h"

#include "ui_help_form.h"

#include "settings/profile_settings.h"
#include "shell/form_look.h"
#include "shell/window_helpers.h"

#include <QCloseEvent>
#include <QPointer>

namespace help {

bool TutorialFlag() {
    return settings::ReadSetting("Tutorial", "Show", settings::kBooleanTrue).AsBoolean();
}

void SetTutorialFlag(bool show) {
    settings::WriteSetting("Tutorial", "Show", show);
}

HelpForm::~HelpForm() = default;

HelpForm::HelpForm(QWidget* mainWindow) : QDialog(nullptr), ui_(std::make_unique<Ui::HelpForm>()) {
    ui_->setupUi(this);
    shell::ApplyFormFont(this);
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(shell::ApplicationIcon());
    connect(ui_->OK, &QPushButton::clicked, this, &HelpForm::OK_Click);
    shell::RegisterForm(this);
    Form_Load(mainWindow);
}

void HelpForm::Form_Load(QWidget* mainWindow) {
    // Becomes null if the main window is destroyed, which the placement callback checks before
    // using it.
    QPointer<QWidget> main = mainWindow;
    shell::PlaceWhenFramed(
        this,
        [this, main] {
            if (!main)
                return;
            const QRect outer = shell::FormTwips(main);
            // A main window at x 1000 and 9000 wide puts this one's left edge at 10000.
            shell::MoveFormWithin(this, outer.x() + outer.width(), outer.y() + 300, -1, -1);
        },
        mainWindow);
    SetTutorialFlag(true);
}

void HelpForm::OK_Click() {
    SetTutorialFlag(false);
    close();
}

void HelpForm::reject() {
    OK_Click();
}

// QDialog's own handler calls reject, which here would clear the flag; accepting the event
// directly avoids that.
void HelpForm::closeEvent(QCloseEvent* event) {
    event->accept();
}

} // namespace help
