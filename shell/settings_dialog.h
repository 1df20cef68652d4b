// The Settings dialog: it holds the generation settings of the running program. Created
// (hidden) on first use with the values of ORVEX.INI; OK keeps it with the new values,
// Cancel or closing its frame unloads it and the values are read afresh next time.
#pragma once

#include "settings/generation_settings.h"

#include <QDialog>

#include <QPointer>
#include <memory>

namespace Ui {
class Settings;
}

namespace shell {

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit SettingsDialog(QWidget* parent = nullptr);
    ~SettingsDialog() override;

    settings::GenerationSettings Values() const;
    void SetValues(const settings::GenerationSettings& values);
    // "OK" after OK; empty otherwise.
    const QString& Tag() const { return tag_; }
    // True once Cancel or the frame's close unloaded the dialog.
    bool Unloaded() const { return unloaded_; }

public slots:
    void OK_Click();
    void Cancel_Click();
    void reject() override; // Esc

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Load();

    std::unique_ptr<Ui::Settings> ui_;
    QString tag_;
    bool unloaded_ = false;
};

// The one Settings dialog of the program.
class SettingsWindow {
public:
    // The dialog is a child of owner, which destroys it at the end.
    explicit SettingsWindow(QWidget* owner) : owner_(owner) {}

    // The dialog, created hidden when it does not exist.
    SettingsDialog* Get();
    // The values the generators use: those last confirmed with OK, or the file's.
    settings::GenerationSettings Values() { return Get()->Values(); }
    // File > Settings...: shows the dialog modally and saves the values after OK.
    void Edit();

private:
    QWidget* owner_;
    QPointer<SettingsDialog> dialog_;
};

} // namespace shell
