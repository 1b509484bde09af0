#pragma once
#include "common/config/DatabaseConfig.h"

#include <QMainWindow>

#include <functional>

class QPushButton;

// The main window: a launcher with the seven commands of the main menu
// (organizations, members, applicants, statistics, maintenance or report
// design, system administration, exit). Each command checks what it needs
// when it runs.
class TfrmFlashJacket : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmFlashJacket(QWidget* parent = nullptr);

    // Sets the caption for the installation kind; false when the window
    // cannot be shown.
    bool Start(TVersionType kind);

    // A command of the main menu; only the argument "show" is handled.
    void handleCommand(const QString& command, const QString& argument);

    // Where each command goes; the record modules install their windows here.
    using TCommandOpener = std::function<void(QWidget* owner)>;
    static void SetOpener(int command, TCommandOpener opener);

    // Asked before a command opens its window; false refuses it (the guard
    // says why). The rights module installs one for system administration.
    using TCommandGuard = std::function<bool(int command, QWidget* owner)>;
    static void SetCommandGuard(TCommandGuard guard);

    QPushButton* commandButton(int command) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void openManager(int command, const QString& caption);
    void startStatisticsProgram();
    TVersionType m_kind = TVersionType::vtSingle;
    bool m_passwordAsked = false;
    QList<QPushButton*> m_buttons;
};

// Whether any organization exists yet (commands 2 to 4 need one).
bool HasAnyOrganization();
