/*
 * Starts the data module behind a progress window that the module drives through three callbacks.
 * Once the module is built, the window is closed and a failed start that carries a message is
 * shown to the user.
 */
#include "client/shell/ui/DataModuleStart.h"

#include "client/shell/ui/MessageBoxes.h"
#include "common/widgets/FmProgressBar.h"

std::unique_ptr<TDMComPty> StartDataModule()
{
    auto window = std::make_unique<TFmProgressBar>();
    window->setRange(0, TStartProgress::kGaugeEnd);
    window->setInfo(QStringLiteral("程序正在启动..."));
    window->showAndProcess();
    TStartProgress progress;
    // The callbacks capture window by reference, and window is destroyed right after the module's
    // constructor returns.
    progress.info = [&](const QString& text) { window->setInfo(text); };
    progress.add = [&](int step) { window->addProgress(step); };
    progress.set = [&](int value) { window->setProgress(value); };
    auto dataModule = std::make_unique<TDMComPty>(progress);
    window.reset();
    // A failed start without a message stays silent; the module is returned either way, connected
    // or not.
    if (!dataModule->connected() && !dataModule->failureMessage().isEmpty())
        ShowInfo(nullptr, dataModule->failureMessage(), QStringLiteral("提示"));
    return dataModule;
}
