#pragma once
// Packages that arrive through the message queue: at a superior, the
// packages its subordinates send upward reach queue "R_File" of its broker.
// The intake takes them as they arrive and enters each exactly as a package
// received over a connection (PackageEntry): the same name and size checks,
// the same folder, the same received-list row and warnings.
//
// A message is acknowledged only after its file and its row are stored, so
// a receiver that ends between the two gets it again at its next start and
// stores it again under the same name, replacing the same row: nothing is
// lost and nothing doubled. A message that is not a package (no file name, a
// name the receiver does not store under, not a ".rar", too large, or no
// readable package description) is moved to queue "R_File.dead" with a log
// line. When the database cannot take a row, the message goes back to its
// queue and the intake tries again later.
//
// It also answers the client's network transfer list (QueueAnswers): a
// received-list request on "S_Message" gets the list on "R_Message", and an
// import request on "S_Message_Import" imports each named package here, one
// after the other, with a log line for each import or refusal. A request is
// acknowledged once answered; one the database could not serve goes back to
// its queue.

#include "common/queue/MessageBroker.h"
#include "receiver/QueueAnswers.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

namespace QueueIntake {
inline const QString Queue = QStringLiteral("R_File");
inline const QString DeadLetterQueue = QStringLiteral("R_File.dead");
// Set (to anything) in a test, the receiver ends right after storing a
// package from the queue and before acknowledging it, as if it crashed.
inline constexpr const char* kStopBeforeAckVariable = "VARNEL_TEST_QUEUE_STOP_BEFORE_ACK";
} // namespace QueueIntake

class TQueueIntake : public QObject {
    Q_OBJECT
public:
    // storeRoot/接收信息 receives the packages; databaseConnection is the
    // Qt SQL connection (of this thread) the rows are entered on.
    TQueueIntake(TBrokerSettings broker, QString storeRoot, QString databaseConnection, qint64 maxFileSize,
                 std::function<void(const QString&)> log, QObject* parent = nullptr);
    ~TQueueIntake() override;

    // How imports asked for on the queue run (default: none can be read).
    void setImportSettings(TServiceImportSettings settings) { m_importSettings = std::move(settings); }

    // Connects and takes messages from now on, on this object's thread.
    void start();
    void stop();

    // Takes and stores every package and answers every request waiting now;
    // returns how many messages it took.
    // Throws EQueueError when the broker fails.
    int drain();

private:
    void tick();
    // One message: stored and acknowledged, moved to the dead-letter queue,
    // or given back. False when it was given back.
    bool handle(const TBrokerDelivery& delivery);
    void deadLetter(const TBrokerDelivery& delivery, const QString& reason);
    int answerRequests();
    void answerImport(const TBrokerDelivery& delivery);
    // After a database error: whether the connection still answers.
    bool databaseAnswers() const;
    void log(const QString& text) const;

    TBrokerSettings m_brokerSettings;
    QString m_storeRoot;
    QString m_databaseConnection;
    qint64 m_maxFileSize;
    std::function<void(const QString&)> m_log;
    std::unique_ptr<IMessageBroker> m_broker;
    QTimer m_timer;
    QString m_lastFailure;
    TServiceImportSettings m_importSettings;
};
