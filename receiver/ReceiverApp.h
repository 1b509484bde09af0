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

    enum class StartResult { Serving, NoDatabase, NoService };
    StartResult start(const std::function<bool()>& keepWaiting);
    void stop();

    TReceiverServer* server() const { return m_server.get(); }
    QString listening() const { return m_listening; }

private:
    // Throws EConfigError when the queue has no password.
    void startQueueIntake(const TReceiverSettings& settings);
    std::function<void(const QString&)> m_showMessage;
    std::unique_ptr<TReceiverServer> m_server;
    std::unique_ptr<TQueueIntake> m_queueIntake;
    QString m_listening;
};

inline constexpr const char* kReceiverTitle = "《Varnel》数据接收服务";
