/*
 * Makes a TAmqpBroker the broker that every caller of CreateMessageBroker gets.
 */
#include "common/queue/MessageBroker.h"

#include "common/queue/AmqpBroker.h"

std::unique_ptr<IMessageBroker> CreateMessageBroker() { return std::make_unique<TAmqpBroker>(); }
