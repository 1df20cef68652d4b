#include "main_window.h"

#include "help/about.h"
#include "help/help_form.h"
#include "jet/model/system_object.h"
#include "settings/generation_settings_store.h"
#include "shell/form_look.h"
#include "shell/main_layout.h"
#include "shell/simple_list_box.h"
#include "shell/window_helpers.h"
#include "sqlgen/memo_form.h"
#include "sqlgen/sql_definition.h"
#include "vbgen/create_module_command.h"

#include <algorithm>

#include <QCloseEvent>
#include <QFontMetrics>

#include <optional>

namespace shell {
namespace {

// The label caption shows a name literally: "&" would otherwise mark an access key.
QString Literal(QString text) {
    return text.replace('&', "&&");
}

// Sets a vertical span by its edges, so that spans that end together in twips also end
// together in pixels.
void SetVertical(QWidget* widget, int topTwips, int heightTwips) {
    const int top = TwipsToPixels(topTwips);
    const int bottom = TwipsToPixels(double(topTwips) + heightTwips);
    QRect g = widget->geometry();
    g.setTop(top);
    g.setHeight(std::max(0, bottom - top));
    widget->setGeometry(g);
}

void SetHorizontal(QWidget* widget, int leftTwips, int widthTwips) {
    QRect g = widget->geometry();
    g.moveLeft(TwipsToPixels(leftTwips));
    g.setWidth(std::max(0, TwipsToPixels(widthTwips)));
    widget->setGeometry(g);
}

} // namespace

MainWindow::MainWindow(Prompts& prompts, ThreeDPlatform& threeD, PlainDatabaseOpener opener)
    : MainWindow(prompts, threeD,
                 [plain = std::move(opener)](const std::string& path,
                                             const std::optional<std::string>& password) {
                     if (password)
                         throw jet::PasswordError();
                     return plain(path);
                 }) {}

MainWindow::MainWindow(Prompts& prompts, ThreeDPlatform& threeD, DatabaseOpener opener)
    : prompts_(prompts), threeD_(threeD), opener_(std::move(opener)), settings_(this) {
    ui_.setupUi(this);
    ApplyFormFont(this);
    tableList_ = WidgetTableList(ui_.Tables);
    setWindowIcon(ApplicationIcon());
    // The design size of the client area, below the menu bar.
    resize(TwipsToPixels(5175), TwipsToPixels(6165) + menuBar()->sizeHint().height());
    RegisterForm(this);

    connect(ui_.mFile, &QMenu::aboutToShow, this, &MainWindow::mFile_Click);
    connect(ui_.mFileOpen, &QAction::triggered, this, &MainWindow::mFileOpen_Click);
    connect(ui_.mFileClose, &QAction::triggered, this, &MainWindow::mFileClose_Click);
    connect(ui_.mFileSettings, &QAction::triggered, this, &MainWindow::mFileSettings_Click);
    connect(ui_.mFileCreate, &QAction::triggered, this, &MainWindow::mFileCreate_Click);
    connect(ui_.mGenerateSQL_1, &QAction::triggered, this, [this] { mGenerateSQL_Click(1); });
    connect(ui_.mGenerateSQL_2, &QAction::triggered, this, [this] { mGenerateSQL_Click(2); });
    connect(ui_.mFileExit, &QAction::triggered, this, &MainWindow::mFileExit_Click);
    connect(ui_.mHelpTutorial, &QAction::triggered, this, &MainWindow::mHelpTutorial_Click);
    connect(ui_.mHelpAbout, &QAction::triggered, this, &MainWindow::mHelpAbout_Click);
    connect(ui_.Tables, &SimpleListBox::Click, this, &MainWindow::Tables_Click);
    connect(ui_.Fields, &SimpleListBox::Click, this, &MainWindow::Fields_Click);
    connect(ui_.Indexes, &SimpleListBox::Click, this, &MainWindow::Indexes_Click);
    UpdateFileMenu();
}

MainWindow::~MainWindow() {
    delete tutorial_.data();
    if (database_) {
        try {
            database_->Close();
        } catch (const std::exception&) {
        }
    }
}

// ---- start-up, layout and shut-down

void MainWindow::Form_Load(const CommandLine& commandLine) {
    CenterForm(this);
    SetMainCaption();
    threeD_.Register3DControls(commandLine.noCtl3d, commandLine.ctl3d);
    if (help::TutorialFlag()) {
        ShowTutorial();
        show();
        activateWindow();
        raise();
    }
    if (!commandLine.fileToOpen.empty())
        OpenDatabaseFile(commandLine.fileToOpen);
    if (!isVisible())
        show();
}

void MainWindow::SetMainCaption() {
    setWindowTitle(kMainCaption);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    Form_Resize();
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        Form_Resize();
}

void MainWindow::Form_Resize() {
    if (isMinimized())
        return;
    LimitFormSize(this, kMainMinWidth, 0, kMainMinHeight, 0);

    MainLayoutInput in;
    in.clientWidth = PixelsToTwips(ui_.centralwidget->width());
    in.clientHeight = PixelsToTwips(ui_.centralwidget->height());
    in.margin = PixelsToTwips(ui_.Tables->x());
    in.listTop = PixelsToTwips(ui_.Tables->y());
    in.copyrightLeft = PixelsToTwips(ui_.Copyright->x());
    in.copyrightHeight = PixelsToTwips(ui_.Copyright->height());
    in.indexesLabelHeight = PixelsToTwips(ui_.Indexeslabel->height());
    in.lineHeight = PixelsToTwips(QFontMetrics(font()).height());
    const MainLayout out = ComputeMainLayout(in);

    SetHorizontal(ui_.Copyright, in.copyrightLeft, out.copyrightWidth);
    for (QWidget* w : {static_cast<QWidget*>(ui_.Tables), static_cast<QWidget*>(ui_.Fields),
                       static_cast<QWidget*>(ui_.Indexes), static_cast<QWidget*>(ui_.TableName),
                       static_cast<QWidget*>(ui_.Indexeslabel), static_cast<QWidget*>(ui_.SQL)})
        SetHorizontal(w, w == ui_.Tables ? in.margin : out.rightLeft, out.columnWidth);
    SetVertical(ui_.Tables, in.listTop, out.tablesHeight);
    SetVertical(ui_.Fields, in.listTop, out.fieldsHeight);
    SetVertical(ui_.SQL, in.listTop, out.tablesHeight);
    SetVertical(ui_.Indexes, out.indexesTop, out.indexesHeight);
    SetVertical(ui_.Indexeslabel, out.indexesLabelTop, in.indexesLabelHeight);
    SetVertical(ui_.Copyright, out.copyrightTop, in.copyrightHeight);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    Form_Unload();
    event->accept();
}

void MainWindow::Form_Unload() {
    if (unloaded_)
        return;
    unloaded_ = true;
    threeD_.Unregister3DControls();
    CloseDatabase();
    emit Unloaded();
}

void MainWindow::mFileExit_Click() {
    QList<QPointer<QWidget>> forms;
    for (QWidget* form : LoadedForms())
        forms.append(form);
    for (qsizetype i = forms.size() - 1; i >= 1; --i)
        if (!forms[i].isNull() && forms[i] != this)
            forms[i]->close();
    close();
}

// ---- help

void MainWindow::ShowTutorial() {
    if (tutorial_.isNull())
        tutorial_ = new help::HelpForm(this);
    tutorial_->show();
    tutorial_->raise();
}

void MainWindow::mHelpTutorial_Click() {
    ShowTutorial();
    show();
    activateWindow();
    raise();
}

void MainWindow::mHelpAbout_Click() {
    ShowBusyPointer();
    help::About about(this);
    about.exec();
    ShowNormalPointer();
}

// ---- the File menu

void MainWindow::UpdateFileMenu() {
    ui_.mFileClose->setEnabled(databaseOpen_);
    ui_.mFileCreate->setEnabled(databaseOpen_);
}

void MainWindow::mFile_Click() {
    UpdateFileMenu();
}

void MainWindow::mFileOpen_Click() {
    CloseDatabase();
    OpenDatabaseFile({});
}

void MainWindow::mFileClose_Click() {
    CloseDatabase();
}

void MainWindow::mFileSettings_Click() {
    settings_.Edit();
}

void MainWindow::mFileCreate_Click() {
    if (!database_)
        return;
    vbgen::CreateModuleCommand(prompts_, *database_, tableList_, selection_, settings_.Values(),
                               [] { return settings::ReadPrivateFunctionsSetting(); });
}

void MainWindow::mGenerateSQL_Click(int index) {
    const auto dialect = index == 2 ? sqlgen::SqlDialect::SqlServer : sqlgen::SqlDialect::MsAccess;
    // Without a database the list is empty, and so is the text.
    std::string text;
    if (database_)
        text =
            sqlgen::BuildSqlDefinition(*database_, tableList_, selection_, dialect).DisplayText();
    sqlgen::ShowSqlDefinition(this, text);
}

// ---- opening and closing

void MainWindow::OpenDatabaseFile(const std::string& fileName) {
    std::string file = fileName;
    bool cancelled = false;
    std::optional<std::string> failure;
    if (file.empty()) {
        FileDialogRequest request;
        request.flags = kOpenFlags;
        request.filter = kOpenFilter;
        request.defaultExtension = "mdb";
        file = prompts_.OpenFile(request);
        cancelled = file.empty();
    }
    std::unique_ptr<jet::Database> opened;
    if (!cancelled) {
        try {
            try {
                opened = opener_(file, std::nullopt);
            } catch (const jet::PasswordError&) {
                // The file has a database password: ask for it once. Cancel ends the open
                // like a cancelled dialog; a wrong password gives the engine's message.
                std::optional<std::string> password = prompts_.AskPassword(file);
                if (!password) {
                    cancelled = true;
                } else {
                    struct Wipe {
                        std::string& text;
                        ~Wipe() { std::fill(text.begin(), text.end(), '\0'); }
                    } wipe{*password};
                    opened = opener_(file, password);
                }
            }
        } catch (const std::exception& e) {
            failure = e.what();
        }
    }
    if (!opened) {
        databaseOpen_ = false;
        UpdateFileMenu();
        if (!cancelled)
            prompts_.Message(failure.value_or("The file '" + file + "' could not be opened."),
                             kStyleExclamation, kOpenFailedTitle);
        return;
    }
    database_ = std::move(opened);
    databaseOpen_ = true;
    UpdateFileMenu();
    FillTableList();
    for (int t = 0; t < ui_.Tables->count(); ++t) {
        selection_.fields.SetAllSelected(t);
        selection_.indexes.SetAllSelected(t);
        SetListSelected(ui_.Tables, t, true);
    }
    FillFieldList();
    FillIndexList();
}

void MainWindow::CloseDatabase() {
    ui_.Tables->clear();
    ui_.Fields->clear();
    ui_.Indexes->clear();
    if (database_) {
        try {
            database_->Close();
        } catch (const std::exception&) {
        }
        database_.reset();
    }
    databaseOpen_ = false;
    UpdateFileMenu();
}

// ---- the three lists

void MainWindow::FillTableList() {
    std::optional<std::string> failure;
    try {
        const std::vector<jet::TableListingRow> rows = database_->ListTables();
        ui_.Tables->clear();
        for (const jet::TableListingRow& row : rows) {
            if (static_cast<uint32_t>(row.attributes) & jet::kSystemObjectMask)
                continue;
            const bool query = (row.tableType & jet::kTableTypeQuery) == jet::kTableTypeQuery;
            AddListItem(ui_.Tables, QString::fromStdString(row.name),
                        query ? browser::kItemQuery : browser::kItemTable);
        }
    } catch (const jet::EngineError& e) {
        failure = e.what();
    }
    if (failure)
        prompts_.Message(*failure, kStylePlain, "");
}

void MainWindow::FillFieldList() {
    const QString name = SelectedListText(ui_.Tables);
    const int t = ui_.Tables->currentRow();
    ui_.Fields->clear();
    if (t >= 0 && ItemData(ui_.Tables, t) != browser::kItemTable) {
        ui_.TableName->setText("QueryDef '" + Literal(name) + "':");
        ui_.SQL->setVisible(true);
        try {
            ui_.SQL->setText(
                QString::fromStdString(database_->OpenQueryDef(name.toStdString()).sql));
        } catch (const jet::EngineError&) {
            // The label keeps its text.
        }
        ui_.Fields->setVisible(false);
        return;
    }
    ui_.Fields->setVisible(true);
    ui_.SQL->setVisible(false);
    if (t < 0) {
        ui_.TableName->clear();
        return;
    }
    ui_.TableName->setText("Fi&elds in table '" + Literal(name) + "':");
    try {
        const jet::TableDef table = database_->TableDefs(name.toStdString());
        const bool tableSelected = ListSelected(ui_.Tables, t);
        for (int i = 0; i < static_cast<int>(table.fields.size()); ++i) {
            AddListItem(ui_.Fields, QString::fromStdString(table.fields[i].name), 0);
            if (tableSelected)
                SetListSelected(ui_.Fields, i, selection_.IsFieldSelected(t, i));
        }
    } catch (const jet::EngineError&) {
        // The fields read so far stay.
    }
}

void MainWindow::FillIndexList() {
    const QString name = SelectedListText(ui_.Tables);
    const int t = ui_.Tables->currentRow();
    ui_.Indexes->clear();
    if (t >= 0 && ItemData(ui_.Tables, t) != browser::kItemTable) {
        ui_.Indexeslabel->setVisible(false);
        ui_.Indexes->setVisible(false);
        return;
    }
    ui_.Indexeslabel->setVisible(true);
    ui_.Indexes->setVisible(true);
    if (t < 0)
        return;
    try {
        const jet::TableDef table = database_->TableDefs(name.toStdString());
        const bool tableSelected = ListSelected(ui_.Tables, t);
        for (int i = 0; i < static_cast<int>(table.indexes.size()); ++i) {
            AddListItem(ui_.Indexes, QString::fromStdString(table.indexes[i].name), 0);
            if (tableSelected)
                SetListSelected(ui_.Indexes, i, selection_.IsIndexSelected(t, i));
        }
    } catch (const jet::EngineError&) {
        // The table could not be read; its fields were left out the same way.
    }
}

void MainWindow::RememberFieldSelection() {
    const int f = ui_.Fields->currentRow();
    selection_.fields.Remember(ui_.Tables->currentRow(), f, ListSelected(ui_.Fields, f));
}

void MainWindow::RememberIndexSelection() {
    const int i = ui_.Indexes->currentRow();
    selection_.indexes.Remember(ui_.Tables->currentRow(), i, ListSelected(ui_.Indexes, i));
}

void MainWindow::Tables_Click() {
    FillFieldList();
    FillIndexList();
}

void MainWindow::Fields_Click() {
    if (focusWidget() == ui_.Fields)
        RememberFieldSelection();
}

void MainWindow::Indexes_Click() {
    if (focusWidget() == ui_.Indexes)
        RememberIndexSelection();
}

} // namespace shell
