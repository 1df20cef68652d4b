/*
 * Lets the user edit the generation settings and writes them back after OK. The dialog loads the
 * stored values while it is constructed; afterwards its widgets are the only place that holds
 * them, and Values() reads them from there. The buttons, Esc and the frame's close leave their
 * outcome in tag_ and unloaded_, which SettingsWindow checks after exec() to decide whether to
 * save and whether the dialog can be used again.
 */
#include "settings_dialog.h"

#include "ui_settings_dialog.h"

#include "settings/generation_settings_store.h"
#include "shell/form_look.h"
#include "shell/window_helpers.h"

#include <QCloseEvent>

namespace shell {

SettingsDialog::~SettingsDialog() = default;

SettingsDialog::SettingsDialog(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::Settings>()) {
    ui_->setupUi(this);
    ApplyFormFont(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());
    connect(ui_->OK, &QPushButton::clicked, this, &SettingsDialog::OK_Click);
    connect(ui_->Cancel, &QPushButton::clicked, this, &SettingsDialog::Cancel_Click);
    // Registered before Form_Load(), because PositionForm() looks at the list of loaded forms and
    // expects this one among them.
    RegisterForm(this);
    Form_Load();
}

void SettingsDialog::Form_Load() {
    PositionForm(this);
    SetValues(settings::LoadGenerationSettings());
}

settings::GenerationSettings SettingsDialog::Values() const {
    settings::GenerationSettings values;
    values.privateFunctions = ui_->Privt->isChecked();
    values.useDbcreateBas = ui_->AllInOne_1->isChecked();
    values.createFnameDatabase = ui_->No_Create_Database->isChecked();
    values.tableErrorText = ui_->ErrMsg_0->text().toStdString();
    values.queryErrorText = ui_->ErrMsg_1->text().toStdString();
    values.databaseErrorText = ui_->ErrMsg_2->text().toStdString();
    return values;
}

void SettingsDialog::SetValues(const settings::GenerationSettings& values) {
    ui_->Privt->setChecked(values.privateFunctions);
    (values.useDbcreateBas ? ui_->AllInOne_1 : ui_->AllInOne_0)->setChecked(true);
    ui_->No_Create_Database->setChecked(values.createFnameDatabase);
    ui_->ErrMsg_0->setText(QString::fromStdString(values.tableErrorText));
    ui_->ErrMsg_1->setText(QString::fromStdString(values.queryErrorText));
    ui_->ErrMsg_2->setText(QString::fromStdString(values.databaseErrorText));
}

// Hiding ends the exec() loop but leaves the object alive with its widgets filled, so Values() can
// still be read afterwards.
void SettingsDialog::OK_Click() {
    tag_ = "OK";
    hide();
    setResult(QDialog::Accepted);
}

void SettingsDialog::Cancel_Click() {
    tag_.clear();
    close();
}

// QDialog calls this for Esc; its own version would only hide the dialog, leaving it loaded with
// the abandoned edits.
void SettingsDialog::reject() {
    Cancel_Click();
}

// Cancel, Esc and the frame's close button all end here. The deletion is deferred, so unloaded_
// marks the object as finished for the time it still exists.
void SettingsDialog::closeEvent(QCloseEvent* event) {
    tag_.clear();
    unloaded_ = true;
    // Unloaded: destroyed once control is back in the event loop. (Not WA_DeleteOnClose:
    // exec() would then delete the dialog after OK as well.)
    deleteLater();
    event->accept(); // QDialog's own handling would run reject(), that is Cancel, again
}

// A dialog that is closed but not yet deleted counts as gone, so a new one is made from the stored
// settings.
SettingsDialog* SettingsWindow::Get() {
    if (dialog_.isNull() || dialog_->Unloaded()) {
        dialog_ = new SettingsDialog(owner_);
    }
    return dialog_.data();
}

void SettingsWindow::Edit() {
    ShowBusyPointer();
    // A QPointer, because the dialog may be destroyed while exec() runs its event loop; it is then
    // null instead of dangling.
    QPointer<SettingsDialog> dialog = Get();
    dialog->exec();
    if (!dialog.isNull() && !dialog->Unloaded() && dialog->Tag() == "OK")
        settings::SaveGenerationSettings(dialog->Values());
    ShowNormalPointer();
}

} // namespace shell
