#pragma once
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class TQueueIntake;
struct TReceiverSettings;
class TReceiverServer;

// The receiver's start: settings, local database, database connection and
// the TCP service, and the intake of the message queue when it is enabled. Knows nothing of windows: messages go through showMessage
// and progress/log texts through the server's signals.
class TReceiverApp : public QObject {
    Q_OBJECT
public:
    explicit TReceiverApp(std::function<void(const QString&)> showMessage, QObject* parent = nullptr);
    ~TReceiverApp() override;

    // NotSetUp: the installation's settings do not let it connect (what to
    // run is said); the service is not restarted for that.
    enum class StartResult { Serving, NoDatabase, NoService, NotSetUp };
    // What the start does (setting up the installation), line by line.
    void setInfo(std::function<void(const QString&)> info) { m_info = std::move(info); }
    StartResult start(const std::function<bool()>& keepWaiting);
    void stop();

    TReceiverServer* server() const { return m_server.get(); }
    QString listening() const { return m_listening; }

private:
    // Throws EConfigError when the queue has no password.
    void startQueueIntake(const TReceiverSettings& settings);
    std::function<void(const QString&)> m_showMessage;
    std::function<void(const QString&)> m_info;
    std::unique_ptr<TReceiverServer> m_server;
    std::unique_ptr<TQueueIntake> m_queueIntake;
    QString m_listening;
};

// The exit code of a receiver whose installation is not set up to connect.
inline constexpr int kNotSetUpExitCode = 78;

inline constexpr const char* kReceiverTitle = "《Varnel》数据接收服务";
