/*
 * The Qt main window that implements MainView for RasMainForm. The constructor builds the widgets,
 * the two polling timers and the tray menu, and connects the buttons to the form's handlers.
 * FormCreate must follow construction; it starts the form and then the OnCheckTimer. Each MainView
 * method maps onto one widget or window call, and closeEvent leaves the decision to the form.
 */
#include "app/MainWindow.h"

#include "ui_RasMainForm.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

// Q_INIT_RESOURCE cannot be used inside a namespace, so it sits in this file-scope function.
static void InitResources() {
    Q_INIT_RESOURCE(tollgate);
}

namespace tollgate {

namespace {
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
} // namespace

// CustomizeWindowHint drops the default decorations, so the frame gets a title, a system menu,
// minimise and close buttons, and no maximise button.
MainWindow::MainWindow(WindowServices services, std::string programDirectory, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::RasMainForm>()),
      form_(MainServices{services.clock, services.ras, services.poster, services.pump, *this,
                         services.sound, services.gui, &passwordPrompt_}) {
    InitResources();
    ui->setupUi(this);
    setFixedSize(202, 171);
    // Stays hidden until ShowCountdownButton.
    ui->OffLineStop->hide();
    // UsageLog::BuildLogFilePath builds the log path from this directory.
    form_.ProgramDirectory = std::move(programDirectory);

    onCheckTimer_ = new QTimer(this);
    onCheckTimer_->setObjectName("OnCheckTimer");
    onCheckTimer_->setInterval(kOnCheckIntervalMs);
    connect(onCheckTimer_, &QTimer::timeout, this, &MainWindow::OnCheckTimerTimer);
    offCheckTimer_ = new QTimer(this);
    offCheckTimer_->setObjectName("OffCheckTimer");
    offCheckTimer_->setInterval(kOffCheckIntervalMs);
    connect(offCheckTimer_, &QTimer::timeout, this, &MainWindow::OffCheckTimerTimer);

    popupTrayMenu_ = new QMenu(this);
    popupTrayMenu_->setObjectName("PopupTrayMenu");
    QAction* popupEnd = popupTrayMenu_->addAction(QStringLiteral("Tollgate終了"));
    popupEnd->setObjectName("PopupEnd");
    connect(popupEnd, &QAction::triggered, this, &MainWindow::PopupEndClick);

    connect(ui->OnLineButton, &QToolButton::clicked, this, &MainWindow::OnLineButtonClick);
    connect(ui->OffLineButton, &QToolButton::clicked, this, &MainWindow::OffLineButtonClick);
    connect(ui->SetButton, &QToolButton::clicked, this, &MainWindow::SetButtonClick);
    connect(ui->OffLineStop, &QPushButton::clicked, this, &MainWindow::OffLineStopClick);
}

MainWindow::~MainWindow() = default;

void MainWindow::FormCreate() {
    form_.FormCreate();
    // Started only after form_.FormCreate, so the first tick finds the form set up.
    onCheckTimer_->start(); // enabled from the start, as the form has it
}

void MainWindow::RaiseFromOtherInstance() {
    // showNormal brings back a minimised window or one hidden to the tray before it is raised and
    // activated.
    if (isMinimized() || !isVisible())
        showNormal();
    raise();
    activateWindow();
}

// ---- handlers (the routines behind them come with the connection supervision) ----

void MainWindow::OnCheckTimerTimer() {
    form_.monitor.OnCheckTimerTimer();
}

void MainWindow::OffCheckTimerTimer() {
    form_.monitor.OffCheckTimerTimer();
}

void MainWindow::OnLineButtonClick() {
    form_.dialer.OnLineButtonClick();
}

void MainWindow::OffLineButtonClick() {
    form_.dialer.OffLineButtonClick();
}

void MainWindow::SetButtonClick() {
    // OpenSettingsDialog once the settings dialog exists.
}

void MainWindow::OffLineStopClick() {
    form_.forcedCut.OffLineStopClick();
}

void MainWindow::PopupEndClick() {
    form_.PopupEndClick();
}

// ---- MainView ----

void MainWindow::SetStatusTexts(const std::string& line1, const std::string& line2) {
    ui->RasStatusLabel1->setText(Q(line1));
    ui->RasStatusLabel2->setText(Q(line2));
}

void MainWindow::SetOnLineButtonHint(const std::string& hint) {
    ui->OnLineButton->setToolTip(Q(hint));
}

// findChildren searches by object name through all descendants, so a button and a tray action with
// the same name are switched together; a name that matches nothing is skipped.
void MainWindow::SetEnabledByName(std::initializer_list<const char*> names, bool on) {
    for (const char* name : names) {
        for (QWidget* w : findChildren<QWidget*>(name))
            w->setEnabled(on);
        for (QAction* a : findChildren<QAction*>(name))
            a->setEnabled(on);
    }
}

void MainWindow::EnableConnectCommands(bool on) {
    SetEnabledByName({"OnLineButton", "PopupConnect"}, on);
}

void MainWindow::EnableDisconnectCommands(bool on) {
    SetEnabledByName({"OffLineButton", "PopupDisconnect"}, on);
}

void MainWindow::EnableSettingCommands(bool on) {
    SetEnabledByName({"SetButton", "PopupSetting", "PopupDialChange"}, on);
}

void MainWindow::SetOnCheckTimerEnabled(bool on) {
    // start() on a running QTimer restarts it, so the next tick is a full interval after this
    // call.
    on ? onCheckTimer_->start() : onCheckTimer_->stop();
}

void MainWindow::SetOffCheckTimerEnabled(bool on) {
    on ? offCheckTimer_->start() : offCheckTimer_->stop();
}

void MainWindow::SetConnectTimeText(const std::string& text) {
    ui->OnLineTime->setText(Q(text));
}

void MainWindow::SetTelTimeText(const std::string& text) {
    ui->TelTimeLabel->setText(Q(text));
}

void MainWindow::SetMonthTotalText(const std::string& text) {
    ui->OnLineTimeSum->setText(Q(text));
}

void MainWindow::SetChargeText(const std::string& text) {
    ui->SumAmountLabel->setText(Q(text));
}

void MainWindow::ShowCountdownButton(const std::string& caption) {
    ui->OffLineStop->setText(Q(caption));
    ui->OffLineStop->show();
    ui->OffLineStop->raise();
}

void MainWindow::HideCountdownButton() {
    ui->OffLineStop->hide();
}

bool MainWindow::IsCountdownButtonVisible() const {
    // isHidden reports the button's own state, so it stays correct while the whole window is
    // hidden.
    return !ui->OffLineStop->isHidden();
}

bool MainWindow::IsWindowVisible() const {
    return isVisible();
}

void MainWindow::RestoreWindow() {
    showNormal();
}

void MainWindow::SetStaysOnTop(bool on) {
    // Changing the flag re-creates the window, so an unchanged flag returns early.
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on)
        return;
    const bool wasVisible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on); // re-creates the window, which hides it
    // A window that was hidden, for example in the tray, stays hidden.
    if (wasVisible)
        show();
}

void MainWindow::ShowMessageBox(const std::string& text, const std::string& caption) {
    QMessageBox::information(this, Q(caption), Q(text), QMessageBox::Ok);
}

bool MainWindow::AskYesNo(const std::string& text, const std::string& caption) {
    // Any answer other than Yes, including closing the box, gives false.
    return QMessageBox::question(this, Q(caption), Q(text), QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

void MainWindow::CloseWindow() {
    close();
}

int MainWindow::WindowLeft() const {
    return pos().x();
}

int MainWindow::WindowTop() const {
    return pos().y();
}

void MainWindow::MoveWindow(int left, int top) {
    move(left, top);
}

// An ignored event keeps the window open; an accepted one lets the close go ahead.
void MainWindow::closeEvent(QCloseEvent* e) {
    // FormCloseQuery always allows the close; FormClose may turn it into hiding.
    if (form_.FormClose())
        e->accept();
    else
        e->ignore();
}

} // namespace tollgate
